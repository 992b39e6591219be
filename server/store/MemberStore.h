#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sorvane::server {

// Members, their coin balances and unlocked items. Each change is acknowledged (its callback
// runs) only once it is durable; a purchase never takes a balance below zero or charges an item
// twice, also when several server processes share the store.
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
    // Adds a positive amount.
    virtual void credit(std::string memberId, int amount, Done done) = 0;
};

} // namespace sorvane::server
