// Three server processes on one store, clients racing purchases and credits across all of them,
// one server killed with SIGKILL mid-load: every acknowledged change is kept, no balance goes
// negative, no item is charged twice. Once on a shared SQLite file, once on PostgreSQL.

#include "PostgresCluster.h"
#include "ServerTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace sorvane::test {
namespace {

constexpr int kServers = 3;
constexpr int kMembers = 30;
constexpr int kClients = 24;
// Set by the build through a macro, so the load can be changed without touching the test.
constexpr int kRequestsPerClient = SORVANE_LEDGER_REQUESTS;
// The client loop draws from this table with a literal 8, so a change in its length has to be made
// there too.
constexpr int kTypes[] = {17, 111, 21, 28, 29, 40, 45, 47};
constexpr int kStartCoins = 300;

// What the clients know of one member: changes acknowledged, and credits whose fate is unknown
// (sent to the killed server without a reply).
struct Ledger {
    // Guards the fields below while the clients run.
    std::mutex mutex;
    long long acknowledgedCredits = 0;
    std::vector<int> unknownCredits;
    // A set, because buying an owned item again is also answered 1 and must not count as a second
    // charge.
    std::set<int> acknowledgedPurchases;
};

enum class Store { Sqlite, Postgres };

// GoogleTest finds this overload by the type of its argument and prints the store's name in
// failure messages.
void PrintTo(Store store, std::ostream* out) {
    *out << (store == Store::Sqlite ? "SQLite" : "PostgreSQL");
}

// Builds a fresh store and three servers for each test, all given the same store arguments. Only
// one of cluster and sharedData is set, depending on the parameter.
class ServerLedgerTest : public ::testing::TestWithParam<Store> {
protected:
    void SetUp() override {
        std::vector<std::string> shared;
        if (GetParam() == Store::Postgres) {
            cluster = std::make_unique<PostgresCluster>();
            ASSERT_TRUE(cluster->running()) << cluster->error();
            shared = {"--postgres", cluster->connection(), "--postgres-connections", "6"};
        } else {
            sharedData = std::make_unique<TempDir>("sorvane-ledger-");
            shared = {"--data", sharedData->path().string()};
        }
        for (int i = 0; i < kServers; ++i) {
            ReferenceServer::Options options;
            options.startCoins = kStartCoins;
            options.extraArgs = shared;
            servers.push_back(std::make_unique<ReferenceServer>(options));
            ASSERT_TRUE(servers.back()->running()) << servers.back()->error();
        }
    }

    std::unique_ptr<PostgresCluster> cluster;
    std::unique_ptr<TempDir> sharedData;
    // Declared last and so destroyed first: the servers are gone before the database or directory
    // they work on.
    std::vector<std::unique_ptr<ReferenceServer>> servers;
};

TEST_P(ServerLedgerTest, RacesAcrossServersKeepEveryAcknowledgedChangeThroughAKill) {
    std::vector<std::string> members;
    for (int m = 0; m < kMembers; ++m) {
        members.push_back("ledger-" + std::to_string(m));
        // Members are first asked for on each server in turn, while the load later reaches them
        // through any server.
        ASSERT_EQ(memberInfo(*servers[static_cast<size_t>(m % kServers)], members.back()).body["Coin"],
                  kStartCoins);
    }
    // A mutex can be neither copied nor moved, so the vector is built at its full size and must
    // not grow.
    std::vector<Ledger> ledgers(kMembers);

    // Any server but 0 would do, since the final balances are read from that one.
    constexpr int kVictim = 1;
    std::atomic<bool> victimDead{false};
    std::atomic<int> done{0}, negative{0}, unexpected{0};
    std::mutex killMutex;
    std::condition_variable killNow;

    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            // Fixed seeds make each client draw the same members, amounts and types on every run.
            // The unsigned product may wrap, which is well defined.
            std::mt19937 random(static_cast<unsigned>(c) * 2654435761u + 17u);
            for (int r = 0; r < kRequestsPerClient; ++r) {
                const int m = static_cast<int>(random() % kMembers);
                int s = static_cast<int>(random() % kServers);
                const bool toVictim = s == kVictim;
                // Once the victim is known to be dead its share goes to server 2. As s no longer
                // equals kVictim, a missing reply from there counts as unexpected.
                if (toVictim && victimDead)
                    s = (s + 1) % kServers;
                const ReferenceServer& server = *servers[static_cast<size_t>(s)];
                Ledger& ledger = ledgers[static_cast<size_t>(m)];
                if (random() % 2 == 0) {
                    const int amount = 1 + static_cast<int>(random() % 97);
                    const JsonReply reply = credit(server, members[static_cast<size_t>(m)], amount);
                    // Locked only after the reply is in. Held across the request, it would line up
                    // the credits for one member and take away the race.
                    std::lock_guard<std::mutex> lock(ledger.mutex);
                    // Status 0 from the victim means no reply, so the credit may or may not be
                    // stored and its amount is kept for later. A -500 is accepted but entered
                    // nowhere, so the final sum fails if such a credit was made after all.
                    if (reply.result() == 1)
                        ledger.acknowledgedCredits += amount;
                    else if (reply.status == 0 && s == kVictim)
                        ledger.unknownCredits.push_back(amount);
                    else if (reply.result() != -500)
                        ++unexpected;
                } else {
                    const int type = kTypes[random() % 8];
                    const JsonReply reply = purchase(server, members[static_cast<size_t>(m)], type);
                    if (reply.result() == 1 || reply.result() == -100) {
                        if (reply.body["Coin"].asInt() < 0)
                            ++negative;
                    } else if (!(reply.status == 0 && s == kVictim) && reply.result() != -500) {
                        ++unexpected;
                    }
                    // Purchases without a reply need no record, as the flags show at the end
                    // whether they went through.
                    if (reply.result() == 1) {
                        std::lock_guard<std::mutex> lock(ledger.mutex);
                        ledger.acknowledgedPurchases.insert(type);
                    }
                }
                if (++done == kClients * kRequestsPerClient / 3)
                    killNow.notify_all();
            }
        });
    }
    {
        // A third of the load is through: the victim is in the middle of it.
        std::unique_lock<std::mutex> lock(killMutex);
        killNow.wait(lock, [&] { return done >= kClients * kRequestsPerClient / 3; });
    }
    servers[kVictim]->kill();
    // Set after the kill, so clients may still pick the victim while it goes down; those requests
    // are the ones left without a reply.
    victimDead = true;
    for (auto& client : clients)
        client.join();

    EXPECT_EQ(negative.load(), 0);
    EXPECT_EQ(unexpected.load(), 0);
    size_t unanswered = 0;
    // The clients are joined, so the ledgers can be read without their mutexes.
    for (const Ledger& ledger : ledgers)
        unanswered += ledger.unknownCredits.size();
    std::printf("%d requests, %zu credits unanswered by the killed server\n", done.load(), unanswered);
    for (int m = 0; m < kMembers; ++m) {
        const JsonReply info = memberInfo(*servers[0], members[static_cast<size_t>(m)]);
        ASSERT_EQ(info.result(), 1);
        Ledger& ledger = ledgers[static_cast<size_t>(m)];
        const long long coin = info.body["Coin"].asInt64();
        EXPECT_GE(coin, 0);
        int unlocked = 0;
        for (int type : kTypes) {
            // Splits off the last digit, so 21 gives "2_1" and 47 gives "4_7". 111 needs its own
            // case, because the same split would give "11_1".
            const std::string key =
                std::string("LockStatusType_") +
                (type == 17    ? "1_7"
                 : type == 111 ? "1_11"
                               : std::to_string(type / 10) + "_" + std::to_string(type % 10));
            const bool owned = info.body[key].asInt() == 1;
            unlocked += owned;
            // Checked in one direction only: an item may be owned without an acknowledgement if
            // the victim stored the purchase and died before it answered.
            if (ledger.acknowledgedPurchases.count(type)) {
                EXPECT_TRUE(owned) << members[static_cast<size_t>(m)] << " lost the acknowledged purchase "
                                   << type;
            }
        }
        // What the credits must have brought, each charge counted once.
        const long long credited = coin - kStartCoins + 100LL * unlocked;
        // With a balance of 450 and 3 items, credits brought 450 - 300 + 300 = 450. If 400 were
        // acknowledged, the other 50 must be a sum of some unanswered amounts, such as 20 + 30. A
        // lost credit or a double charge shifts this number.
        const long long unknown = credited - ledger.acknowledgedCredits;
        EXPECT_TRUE(subsetSums(ledger.unknownCredits).count(unknown))
            << members[static_cast<size_t>(m)] << ": balance " << coin << ", " << unlocked << " items, "
            << ledger.acknowledgedCredits << " acknowledged credits, " << ledger.unknownCredits.size()
            << " unanswered";
    }
}

// Every credit sent to all three servers at once, several times each: made once, and every
// answer is that one's.
TEST_P(ServerLedgerTest, NamedCreditSentToEveryServerAtOnceIsMadeOnce) {
    constexpr int kCredits = 20, kRepeats = 3;
    const std::string earner = "named-" + std::to_string(static_cast<int>(GetParam()));
    ASSERT_EQ(memberInfo(*servers[0], earner).result(), 1);
    struct Sent {
        JsonReply replies[kServers * kRepeats];
    };
    // Each thread fills one slot in every entry, for example slot 7 for server 2 and repeat 1, so
    // the nine threads need no lock.
    std::vector<Sent> sent(kCredits);
    std::vector<std::thread> threads;
    for (int s = 0; s < kServers; ++s) {
        for (int r = 0; r < kRepeats; ++r) {
            threads.emplace_back([&, s, r] {
                for (int c = 0; c < kCredits; ++c)
                    sent[static_cast<size_t>(c)].replies[s * kRepeats + r] =
                        namedCredit(*servers[static_cast<size_t>(s)], earner, 1 << (c % 8),
                                    "credit-" + std::to_string(c));
            });
        }
    }
    for (auto& thread : threads)
        thread.join();
    long long expected = kStartCoins;
    std::set<int> balances;
    for (int c = 0; c < kCredits; ++c) {
        // Amounts run from 1 to 128 and start over every eight credits: 255 + 255 + 15 = 525,
        // which makes 825 at the end.
        expected += 1 << (c % 8);
        const JsonReply& first = sent[static_cast<size_t>(c)].replies[0];
        ASSERT_EQ(first.result(), 1) << "credit " << c;
        // Every credit is positive, so the balance rises with each one made and no two credits can
        // share an answer. A repeated balance would mean that one server overwrote another's
        // credit.
        balances.insert(first.body["Coin"].asInt());
        for (const JsonReply& reply : sent[static_cast<size_t>(c)].replies) {
            EXPECT_EQ(reply.result(), 1) << "credit " << c;
            EXPECT_EQ(reply.body["Coin"], first.body["Coin"]) << "credit " << c;
        }
    }
    EXPECT_EQ(balances.size(), static_cast<size_t>(kCredits)) << "each credit answered its own balance";
    // Asked of a different server than at the start, so the total has to come from the shared
    // store.
    EXPECT_EQ(memberInfo(*servers[2], earner).body["Coin"].asInt64(), expected);
}

INSTANTIATE_TEST_SUITE_P(Stores, ServerLedgerTest, ::testing::Values(Store::Sqlite, Store::Postgres),
                         [](const auto& caseInfo) {
                             return caseInfo.param == Store::Sqlite ? "Sqlite" : "Postgres";
                         });

} // namespace
} // namespace sorvane::test
