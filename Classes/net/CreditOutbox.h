#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <set>
#include <string>

struct sqlite3;

// One offer-wall credit the host reported, under the id that makes a resend of it harmless.
struct OfferCredit {
    std::string id; // 32 hex characters
    std::string memberID;
    int coin = 0;
    std::string message;
};

// The credits the host reported that the server has not yet definitely answered, in the order
// they came. Each is committed to an SQLite file before it is sent, so that a crash, a dead
// server or a lost reply leaves it for a later resend instead of losing it. Main thread only.
class CreditOutbox {
public:
    static constexpr const char* kFileName = "OfferCredits.sqlite";

    // The outbox in the app's writable folder.
    static std::string defaultPath();

    // A file that cannot be opened or is no outbox is reported once; the outbox then lives in
    // memory for this run.
    explicit CreditOutbox(const std::string& path);
    ~CreditOutbox();
    CreditOutbox(const CreditOutbox&) = delete;
    CreditOutbox& operator=(const CreditOutbox&) = delete;

    // Gives the credit a new id and commits it. A credit that could not be written (disk full)
    // is still kept, in memory, until this run ends.
    OfferCredit add(const std::string& memberID, int coin, const std::string& message);
    // The oldest credit still pending.
    std::optional<OfferCredit> first();
    // The member a credit goes to, once it is known (a credit reported before the host knew it).
    void setMember(const std::string& id, const std::string& memberID);
    // A credit the server has definitely answered.
    void remove(const std::string& id);
    size_t size();

    bool isPersistent() const { return m_persistent; }

    // 32 hex characters from the system's random source.
    static std::string newCreditID();

private:
    bool open(const std::string& file);
    void close();

    sqlite3* m_db = nullptr;
    bool m_persistent = false;
    std::deque<OfferCredit> m_unsaved; // credits the file could not take, after the saved ones
    std::set<std::string> m_answered;  // removed in this run (also when the file kept them)
};
