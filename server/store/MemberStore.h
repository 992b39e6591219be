#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sorvane::server {

// Members, their coin balances and unlocked items. Each change is acknowledged (its callback
// runs) only once it is durable; a purchase never takes a balance below zero or charges an item
// twice, also when several server processes share the store. Every applied change leaves its id
// in the store, in its own transaction, so that a change whose commit went unanswered can be
// looked up once the store is back, and a credit the client names is applied at most once.
class MemberStore {
public:
    static constexpr int kPurchasePrice = 100;
    static constexpr int kMaxBalance = 2147483647;

    // Failed: known not to be applied. Unknown: the commit went out and its answer never came
    // back, and the store did not come back in time to tell.
    enum class Outcome { Ok, UnknownMember, NotEnoughCoins, BalanceLimit, Failed, Unknown };

    struct Result {
        Outcome outcome = Outcome::Failed;
        int coin = 0;
        std::vector<int> unlocked; // filled by fetchOrCreate only, ascending
    };

    static Result answer(Outcome outcome, long long coin) {
        Result result;
        result.outcome = outcome;
        result.coin = static_cast<int>(coin);
        return result;
    }

    // Runs on a store thread, or at once on the caller's for a look-up answered from the last
    // commit; must not block.
    using Done = std::function<void(Result)>;

    struct Settings {
        std::string dataDir;  // SQLite: "sorvane.db" in this folder
        std::string postgres; // non-empty: a libpq connection string, and PostgreSQL instead
        int startCoins = 300;
        int connections = 16; // PostgreSQL: connections (and threads) of this process
    };

    // The configured store, ready; null with `error` set when it cannot be opened.
    static std::unique_ptr<MemberStore> open(const Settings& settings, std::string* error);
    virtual ~MemberStore() = default;

    // The member's balance and unlocked type codes; a new member starts with the starting balance.
    virtual void fetchOrCreate(std::string memberId, Done done) = 0;
    // Spends kPurchasePrice on `type` unless the member owns it already (then Ok, no charge).
    virtual void purchase(std::string memberId, int type, Done done) = 0;
    // Adds a positive amount. With a `creditId` (see isCreditId), a credit of that id already
    // made for the member is not made again: the result is the one it had (Ok or BalanceLimit).
    virtual void credit(std::string memberId, int amount, std::string creditId, Done done) = 0;

    // 1 to 64 characters of [0-9A-Za-z_-]: an id a client may give its credit.
    static bool isCreditId(const std::string& id);
    // A fresh id for a change the client gave none; never a valid credit id, so the two never meet.
    static std::string newChangeId();
    // How a recorded change's outcome is kept in the store, and back; Failed for an unknown name.
    static const char* outcomeName(Outcome outcome);
    static Outcome outcomeNamed(const std::string& name);
};

} // namespace sorvane::server
