// PostgreSQL taken away under load, again and again: a purchase or credit whose COMMIT went out
// when the database went is looked up once it is back, so every answer tells the truth. Each
// change answered 1 is in the store, each answered -500 is not; one answered -503 (the database
// took longer to come back than the server waits, which a slow machine can make happen) may be
// either, and is sorted out afterwards.

#include "PostgresCluster.h"
#include "ServerTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace sorvane::test {
namespace {

constexpr int kServers = 2;
constexpr int kClients = 8;
constexpr int kMembersPerClient = 4;
constexpr int kOutages = 8;
constexpr int kRequestsBetween = SORVANE_OUTAGE_REQUESTS; // answered between two outages
constexpr int kStartCoins = 1000000;                      // no purchase runs short
constexpr int kTypes[] = {17, 111, 21, 28, 29, 40, 45, 47};
const char* const kFlags[] = {"LockStatusType_1_7", "LockStatusType_1_11", "LockStatusType_2_1",
                              "LockStatusType_2_8", "LockStatusType_2_9",  "LockStatusType_4_0",
                              "LockStatusType_4_5", "LockStatusType_4_7"};

struct NamedCredit {
    std::string member, id;
    int amount;
    JsonReply reply;
};

// What one client sent and what it was answered.
struct ClientBook {
    std::vector<std::string> members;
    std::vector<NamedCredit> named;
    std::vector<long long> creditedOk;     // per member: credits without id answered 1
    std::vector<std::vector<int>> unknown; // per member: credits without id answered -503
    std::vector<std::vector<int>> bought;  // per member and type: the purchase's answer, 0 unsent
    int unexpected = 0;
    std::string firstUnexpected;
};

// The outages and the clients meet here: how many answers came, and whether the database is away.
struct Load {
    static constexpr auto kBound = std::chrono::seconds(120); // turns a hang into a failure

    std::mutex mutex;
    std::condition_variable changed;
    long long answered = 0;
    bool down = false;
    bool finished = false;

    void answeredOne() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++answered;
        }
        changed.notify_all();
    }
    // A client that was refused while the database is away waits for it before it sends again,
    // so that an outage costs each client a request or two rather than thousands.
    void waitWhileDown() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, kBound, [&] { return finished || !down; });
    }
    bool waitAnswered(long long count) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, kBound, [&] { return answered >= count; });
    }
    void set(bool& flag, bool value) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            flag = value;
        }
        changed.notify_all();
    }
    bool isFinished() {
        std::lock_guard<std::mutex> lock(mutex);
        return finished;
    }
};

bool isTruthful(const JsonReply& reply) {
    return (reply.status == 200 && reply.result() == 1) || (reply.status == 500 && reply.result() == -500) ||
           (reply.status == 503 && reply.result() == -503);
}

void runClient(int c, const std::vector<std::unique_ptr<ReferenceServer>>& servers, Load& load,
               ClientBook& book) {
    size_t nextPurchase = 0; // over members × types
    for (int i = 0;; ++i) {
        if (load.isFinished())
            return;
        const ReferenceServer& server = *servers[static_cast<size_t>(i % kServers)];
        const size_t m = static_cast<size_t>(i) % book.members.size();
        const std::string& member = book.members[m];
        JsonReply reply;
        const size_t purchases = book.members.size() * std::size(kTypes);
        if (i % 3 == 2 && nextPurchase < purchases) {
            const size_t pm = nextPurchase / std::size(kTypes), t = nextPurchase % std::size(kTypes);
            ++nextPurchase;
            reply = purchase(server, book.members[pm], kTypes[t]);
            book.bought[pm][t] = reply.result();
        } else if (i % 2 == 0) {
            const int amount = 1 + (i * 7 + c) % 50;
            // Appended, not "c" + std::string: GCC 12's -Wrestrict misreads that at -O2.
            std::string id = "c";
            id += std::to_string(c);
            id += '-';
            id += std::to_string(i);
            NamedCredit named{member, std::move(id), amount, {}};
            named.reply = namedCredit(server, member, amount, named.id);
            reply = named.reply;
            book.named.push_back(std::move(named));
        } else {
            const int amount = 1 + (i * 13 + c) % 50;
            reply = credit(server, member, amount);
            if (reply.result() == 1)
                book.creditedOk[m] += amount;
            else if (reply.result() == -503)
                book.unknown[m].push_back(amount);
        }
        if (!isTruthful(reply) && book.unexpected++ == 0)
            book.firstUnexpected =
                "status " + std::to_string(reply.status) + ", result " + std::to_string(reply.result());
        load.answeredOne();
        if (reply.result() != 1)
            load.waitWhileDown();
    }
}

TEST(ServerOutageTest, EveryAnswerTellsWhatTheStoreKeptThroughEightOutages) {
    PostgresCluster cluster;
    ASSERT_TRUE(cluster.running()) << cluster.error();
    std::vector<std::unique_ptr<ReferenceServer>> servers;
    for (int s = 0; s < kServers; ++s) {
        ReferenceServer::Options options;
        options.startCoins = kStartCoins;
        options.extraArgs = {"--postgres", cluster.connection(), "--postgres-connections", "4"};
        servers.push_back(std::make_unique<ReferenceServer>(options));
        ASSERT_TRUE(servers.back()->running()) << servers.back()->error();
    }
    std::vector<ClientBook> books(kClients);
    for (int c = 0; c < kClients; ++c) {
        ClientBook& book = books[static_cast<size_t>(c)];
        for (int m = 0; m < kMembersPerClient; ++m) {
            book.members.push_back("outage-" + std::to_string(c) + "-" + std::to_string(m));
            ASSERT_EQ(memberInfo(*servers[0], book.members.back()).body["Coin"], kStartCoins);
        }
        book.creditedOk.assign(kMembersPerClient, 0);
        book.unknown.assign(kMembersPerClient, {});
        book.bought.assign(kMembersPerClient, std::vector<int>(std::size(kTypes), 0));
    }

    Load load;
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back(runClient, c, std::cref(servers), std::ref(load),
                             std::ref(books[static_cast<size_t>(c)]));
    bool outagesRan = true, loadRan = true;
    std::chrono::steady_clock::duration slowestStart{};
    for (int outage = 0; outage < kOutages && outagesRan && loadRan; ++outage) {
        loadRan = load.waitAnswered(static_cast<long long>(outage + 1) * kRequestsBetween);
        load.set(load.down, true);
        // Half of them as a crash, half as an administrator's stop.
        outagesRan = cluster.stop(outage % 2 == 0);
        // The length of the outage is the scenario, not a wait for anything.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const auto restart = std::chrono::steady_clock::now();
        outagesRan = cluster.start() && outagesRan;
        slowestStart = std::max(slowestStart, std::chrono::steady_clock::now() - restart);
        load.set(load.down, false);
    }
    loadRan = loadRan && load.waitAnswered(static_cast<long long>(kOutages + 1) * kRequestsBetween);
    load.set(load.finished, true);
    for (auto& client : clients)
        client.join();
    ASSERT_TRUE(outagesRan) << cluster.error();
    ASSERT_TRUE(loadRan) << "the clients stalled";

    int refused = 0, unknown = 0;
    for (const ClientBook& book : books) {
        EXPECT_EQ(book.unexpected, 0) << "first: " << book.firstUnexpected;
        // A named credit sent again: one answered 1 is there and answers as then; one answered
        // -500 is not, and is made now.
        std::vector<long long> named(book.members.size(), 0);
        for (const NamedCredit& credit : book.named) {
            const JsonReply again = namedCredit(*servers[1], credit.member, credit.amount, credit.id);
            ASSERT_EQ(again.result(), 1) << credit.id;
            if (credit.reply.result() == 1) {
                EXPECT_EQ(again.body["Coin"], credit.reply.body["Coin"]) << credit.id;
            }
            refused += credit.reply.result() == -500;
            unknown += credit.reply.result() == -503;
            for (size_t m = 0; m < book.members.size(); ++m)
                if (book.members[m] == credit.member)
                    named[m] += credit.amount;
        }
        for (size_t m = 0; m < book.members.size(); ++m) {
            const JsonReply info = memberInfo(*servers[0], book.members[m]);
            ASSERT_EQ(info.result(), 1);
            long long expected = kStartCoins + named[m] + book.creditedOk[m];
            for (size_t t = 0; t < std::size(kTypes); ++t) {
                const int answer = book.bought[m][t];
                const bool owned = info.body[kFlags[t]].asInt() == 1;
                refused += answer == -500;
                unknown += answer == -503;
                if (answer == 1 || (answer == -503 && owned))
                    expected -= 100;
                if (answer == 1 || answer == -500) {
                    EXPECT_EQ(info.body[kFlags[t]].asInt(), answer == 1 ? 1 : 0)
                        << book.members[m] << " bought " << kTypes[t] << ", answered " << answer;
                }
            }
            unknown += static_cast<int>(book.unknown[m].size());
            EXPECT_TRUE(subsetSums(book.unknown[m]).count(info.body["Coin"].asInt64() - expected))
                << book.members[m] << ": balance " << info.body["Coin"].asInt64() << ", expected " << expected
                << " from the credits and purchases answered 1, and only those, with "
                << book.unknown[m].size() << " credits answered -503";
        }
    }
    std::printf(
        "%lld requests; %d named credits and purchases answered -500, %d changes -503; slowest restart %lld "
        "ms\n",
        load.answered, refused, unknown,
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(slowestStart).count()));
}

} // namespace
} // namespace sorvane::test
