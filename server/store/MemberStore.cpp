/*
 * Chooses the database behind the MemberStore interface and holds the helpers both kinds of change
 * id and the recorded outcomes rely on. A non-empty `postgres` setting decides for PostgreSQL, and
 * dataDir then goes unused.
 */
#include "MemberStore.h"

#include "PostgresMemberStore.h"
#include "SqliteMemberStore.h"

#include <random>

namespace sorvane::server {

std::unique_ptr<MemberStore> MemberStore::open(const Settings& settings, std::string* error) {
    if (!settings.postgres.empty())
        return openPostgresMemberStore(settings.postgres, settings.startCoins, settings.connections, error);
    return openSqliteMemberStore(settings.dataDir, settings.startCoins, error);
}

bool MemberStore::isCreditId(const std::string& id) {
    if (id.empty() || id.size() > 64)
        return false;
    // Plain ASCII ranges, so the locale has no say and each byte of a multi-byte UTF-8 character
    // is refused.
    for (char c : id) {
        const bool allowed = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                             c == '_' || c == '-';
        if (!allowed)
            return false;
    }
    return true;
}

std::string MemberStore::newChangeId() {
    // 128 random bits per id: servers sharing a store make theirs without asking each other.
    thread_local std::mt19937_64 random = [] {
        // One generator per thread, seeded on its first call, needs no lock.
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }();
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id = "~"; // outside the credit ids' characters
    for (int half = 0; half < 2; ++half) {
        const unsigned long long bits = random();
        // Highest four bits first: 16 digits per half, 33 characters with the "~".
        for (int shift = 60; shift >= 0; shift -= 4)
            id += kHex[(bits >> shift) & 0xF];
    }
    return id;
}

const char* MemberStore::outcomeName(Outcome outcome) {
    // Outcomes other than these two share "failed", so UnknownMember would read back as Failed.
    return outcome == Outcome::Ok ? "ok" : outcome == Outcome::BalanceLimit ? "balance-limit" : "failed";
}

MemberStore::Outcome MemberStore::outcomeNamed(const std::string& name) {
    return name == "ok" ? Outcome::Ok : name == "balance-limit" ? Outcome::BalanceLimit : Outcome::Failed;
}

} // namespace sorvane::server
