#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace sorvane::server {

// Members, their coin balances and unlocked items in one SQLite file (WAL mode). Every change
// runs in one BEGIN IMMEDIATE transaction and is committed before the call returns, so two
// servers on the same file, or two racing requests, never spend the same coins twice.
class MemberStore {
public:
    static constexpr int kPurchasePrice = 100;
    static constexpr int kMaxBalance = 2147483647;

    enum class Outcome { Ok, UnknownMember, NotEnoughCoins, BalanceLimit, Failed };

    struct Result {
        Outcome outcome = Outcome::Failed;
        int coin = 0;
        std::vector<int> unlocked; // filled by fetchOrCreate only, ascending
    };

    // Opens (creating when needed) "sorvane.db" in `directory`; null with `error` set on failure.
    static std::unique_ptr<MemberStore> open(const std::string& directory, int startCoins,
                                             std::string* error);
    ~MemberStore();

    // The member's balance and unlocked type codes; a new member starts with the starting balance.
    Result fetchOrCreate(const std::string& memberId);
    // Spends kPurchasePrice on `type` unless the member owns it already (then Ok, no charge).
    Result purchase(const std::string& memberId, int type);
    // Adds a positive amount.
    Result credit(const std::string& memberId, int amount);

    MemberStore(const MemberStore&) = delete;
    MemberStore& operator=(const MemberStore&) = delete;

private:
    MemberStore(sqlite3* db, int startCoins) : m_db(db), m_startCoins(startCoins) {}
    class Transaction;
    class Statement;

    // Inside a transaction: the balance, or none for an unknown member (or a failure).
    std::optional<long long> balance(const std::string& memberId, bool* failed);
    // The same for purchase and credit: none (with result saying why) unless the member is known.
    std::optional<long long> knownBalance(const std::string& memberId, Result& result);

    std::mutex m_mutex; // one connection, used by one handler thread at a time
    sqlite3* m_db;
    int m_startCoins;
};

} // namespace sorvane::server
