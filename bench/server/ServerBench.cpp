// First 1, 10 and 50 clients sending member look-ups one after the other: requests per second
// and what each costs the server (CPU time, context switches). Then 50 clients, each on a
// kept-alive connection, send a mix of member look-ups, credits and purchases over 200 shared
// members for a fixed time; requests per second and latency, then the ledger of every member
// checked against what was acknowledged. Once on SQLite, once on a throwaway PostgreSQL cluster.

#include "LookupLoad.h"
#include "PostgresCluster.h"
#include "RawHttp.h"
#include "Results.h"
#include "ServerTestHelpers.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using namespace sorvane::test;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kClients = 50;
constexpr int kMembers = 200;
// Given to the server as its starting balance and used again as the base of the ledger check in
// runLoad, so both must come from this one constant.
constexpr int kStartCoins = 300;
constexpr auto kWarmUp = std::chrono::seconds(1);
constexpr auto kMeasure = std::chrono::seconds(5);
// runLoad picks an entry with random() % 8, so the table's length and that modulus have to change
// together.
constexpr int kTypes[] = {17, 111, 21, 28, 29, 40, 45, 47};
// The ledger check counts each of these flags that is set as 100 coins spent. A purchase type
// whose flag is not listed here would make the expected balance too high.
const char* const kFlags[] = {"LockStatusType_1_7", "LockStatusType_1_11", "LockStatusType_2_1",
                              "LockStatusType_2_8", "LockStatusType_2_9",  "LockStatusType_4_0",
                              "LockStatusType_4_5", "LockStatusType_4_7"};

// The atomic makes a Member neither copyable nor movable, so the vector holding them is created at
// its full size and never grows.
struct Member {
    std::string id;
    std::string field; // "MemberID=<encoded>"
    // Coins from acknowledged credits only; many client threads may add to the same member at
    // once.
    std::atomic<long long> credited{0};
};

// The client's own cost stays small beside the server's: one reader per thread.
bool parseReply(const std::string& text, Json::Value* root) {
    thread_local const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    std::string errors;
    // The callers look up fields by name, which jsoncpp allows on an object but not on, say, an
    // array or a number, so valid JSON of another kind counts as unparsable.
    return reader->parse(text.data(), text.data() + text.size(), root, &errors) && root->isObject();
}

// The latencies stay 0 when nothing was measured. The three counts must all be 0 for main to
// accept the run.
struct Outcome {
    double requestsPerSecond = 0;
    double p50Ms = 0, p99Ms = 0;
    long long failures = 0, negative = 0, ledgerErrors = 0;
};

// Runs the mixed load against one server and then audits it. The calling thread only switches the
// phases through two flags: warm-up, measuring, stop. Clients keep sending in all phases, but only
// replies that arrive while measuring is set enter the throughput and the latencies, whereas
// failures, negative balances and credits are recorded throughout, because the final ledger must
// account for the whole run.
Outcome runLoad(ReferenceServer& server) {
    std::vector<Member> members(kMembers);
    for (int m = 0; m < kMembers; ++m) {
        members[m].id = "bench-" + std::to_string(m);
        members[m].field = "MemberID=" + enc(members[m].id);
        memberInfo(server, members[m].id);
    }
    std::atomic<bool> measuring{false}, stop{false};
    std::atomic<long long> counted{0}, failures{0}, negative{0};
    std::mutex latencyMutex;
    std::vector<double> latencies;

    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            // The fixed seed per client, 1 to 50, gives each thread the same sequence of members
            // and request kinds in every run; only how far it gets differs.
            std::mt19937 random(static_cast<unsigned>(c) + 1u);
            std::vector<double> mine;
            auto connection = std::make_unique<RawConnection>(server.port());
            while (!stop) {
                Member& member = members[random() % kMembers];
                // 0 to 3 is a look-up, 4 to 6 a credit and 7 to 9 a purchase, which gives the 40,
                // 30 and 30 percent that main prints. The amount stays 0 except for credits, where
                // it is 1 to 120.
                const unsigned kind = random() % 10;
                int amount = 0;
                std::string request;
                if (kind < 4) {
                    request = postRequest("/Sorvane/SorvaneMemberInfo.jsp", member.field + "&Version=1");
                } else if (kind < 7) {
                    amount = 1 + static_cast<int>(random() % 120);
                    request = postRequest("/Sorvane/SorvaneUpdateCoin.jsp",
                                          member.field + "&Coin=" + enc(std::to_string(amount)));
                } else {
                    request = postRequest("/Sorvane/UpdateCoinPurchase.jsp",
                                          member.field + "&Type=" + std::to_string(kTypes[random() % 8]));
                }
                // The request is already built and the reply is parsed after the second reading,
                // so the latency holds sending and waiting but not the client's own JSON work.
                const auto start = Clock::now();
                connection->send(request);
                const auto replies = connection->responses(1, std::chrono::seconds(10));
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                Json::Value body;
                if (replies.size() != 1 || !parseReply(replies[0].body, &body)) {
                    ++failures;
                    // The old connection may still deliver the missing reply, which would then be
                    // matched to the wrong request.
                    connection = std::make_unique<RawConnection>(server.port());
                    continue;
                }
                const int result = body["result"].asInt();
                // For a purchase, -100 is an accepted answer as well; for a look-up or a credit it
                // counts as a failure.
                if (result != 1 && !(kind >= 7 && result == -100))
                    ++failures;
                if (body["Coin"].asInt() < 0)
                    ++negative;
                // Added during warm-up too, since those coins are in the balance that the ledger
                // check reads at the end.
                if (amount > 0 && result == 1)
                    member.credited += amount;
                if (measuring) {
                    ++counted;
                    mine.push_back(ms);
                }
            }
            // Each thread collects its latencies privately and merges them once after its loop, so
            // the lock costs nothing between requests.
            std::lock_guard<std::mutex> lock(latencyMutex);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        });
    }
    std::this_thread::sleep_for(kWarmUp);
    measuring = true;
    const auto begin = Clock::now();
    std::this_thread::sleep_for(kMeasure);
    measuring = false;
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    stop = true;
    // After the joins no client request is in progress, so the vector can be read without the lock
    // and the balances no longer move under the ledger check.
    for (auto& client : clients)
        client.join();

    Outcome out;
    out.requestsPerSecond = static_cast<double>(counted.load()) / seconds;
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        // With 1000 samples these are the sorted entries 500 and 990. The index for p99 stays
        // below the size for any non-empty vector; a single sample gives entry 0 for both.
        out.p50Ms = latencies[latencies.size() / 2];
        out.p99Ms = latencies[latencies.size() * 99 / 100];
    }
    out.failures = failures;
    out.negative = negative;
    for (Member& member : members) {
        const JsonReply info = memberInfo(server, member.id);
        int unlocked = 0;
        for (const char* flag : kFlags)
            unlocked += info.body[flag].asInt();
        // A member credited with 250 coins in total and showing three flags must hold 300 + 250 -
        // 300 = 250. A credit that was acknowledged but lost, or a purchase charged twice, breaks
        // the equation.
        const long long expected = kStartCoins + member.credited.load() - 100LL * unlocked;
        if (info.result() != 1 || info.body["Coin"].asInt64() != expected)
            ++out.ledgerErrors;
    }
    return out;
}

constexpr int kLookupClients[] = {1, 10, 50};
constexpr int kLookupWindows = 3;
constexpr auto kLookupWindow = std::chrono::milliseconds(1000);
constexpr auto kLookupWarmUp = std::chrono::milliseconds(500);

// Per client count: the medians over the windows of throughput, wall time per request (the
// window over its requests, so the latency for one client), and the server's CPU time and
// context switches per request.
bool reportLookups(se::bench::Results& results) {
    ReferenceServer::Options options;
    options.control = false;
    ReferenceServer server(options);
    if (!server.running()) {
        std::fprintf(stderr, "%s\n", server.error().c_str());
        return false;
    }
    std::printf("Look-ups of known members, each client on one kept-alive connection waiting for every "
                "reply (SQLite), medians of %d windows of %lld ms\n",
                kLookupWindows, static_cast<long long>(kLookupWindow.count()));
    std::printf("| clients | requests/s | wall per request | server CPU per request | context switches per "
                "request | failed |\n|---|---|---|---|---|---|\n");
    bool ok = true;
    for (const int clients : kLookupClients) {
        // The same server serves all client counts in turn; runLookups joins its threads before
        // returning, so the loads never overlap.
        const auto run =
            sorvane::bench::runLookups(server, clients, kLookupWindows, kLookupWindow, kLookupWarmUp);
        std::vector<double> perSecond, wallUs, cpuUs, switches;
        for (const auto& w : run.windows) {
            // Nothing can be divided by zero replies. The skipped window leaves perSecond shorter
            // than run.windows, which the check after the loop turns into a failed result.
            if (w.requests <= 0)
                continue;
            const double n = static_cast<double>(w.requests);
            perSecond.push_back(n / w.seconds);
            // With several clients this is not what one of them waits: 20000 replies to 10 clients
            // in one second give 50 µs here, while each client waits about 500 µs per reply.
            wallUs.push_back(w.seconds * 1e6 / n);
            cpuUs.push_back(w.cost.cpuUs / n);
            switches.push_back(static_cast<double>(w.cost.switches) / n);
        }
        if (perSecond.size() != run.windows.size() || run.failures > 0)
            ok = false;
        // Without a usable window there is no median to take, so the row is left out; ok is
        // already false by then.
        if (perSecond.empty())
            continue;
        const std::string name =
            std::to_string(clients) + (clients == 1 ? " client" : " clients") + ", look-ups: ";
        std::printf("| %d | %.0f | %.1f µs | %.1f µs | %.2f | %lld |\n", clients,
                    se::bench::median(perSecond), se::bench::median(wallUs), se::bench::median(cpuUs),
                    se::bench::median(switches), run.failures);
        std::fflush(stdout);
        results.add(name + "requests/s", se::bench::median(perSecond), "requests/s").spreadOf(perSecond);
        // The CPU column beside the wall time: the server's CPU per request, in ms as that column is.
        results.add(name + "wall per request", se::bench::median(wallUs), "µs")
            .spreadOf(wallUs)
            .cpuMs(se::bench::median(cpuUs) / 1000);
        results.add(name + "server CPU per request", se::bench::median(cpuUs), "µs").spreadOf(cpuUs);
        results.add(name + "server context switches per request", se::bench::median(switches), "")
            .spreadOf(switches);
        results.add(name + "failed", static_cast<double>(run.failures), "").atMost(0);
    }
    return ok;
}

} // namespace

// A failing stage sets status but does not end the program, so the remaining measurements are
// still taken and reported. The results object receives the overall verdict last and supplies the
// exit code.
int main() {
    int status = 0;
    se::bench::Results results("bench_server");
    if (!reportLookups(results))
        status = 1;
    // Started only after the look-ups, so that the cluster does not compete with them for the
    // machine, and kept until main returns because the PostgreSQL server in the loop below
    // connects to it.
    PostgresCluster cluster;
    if (!cluster.running())
        std::fprintf(stderr, "PostgreSQL: %s\n", cluster.error().c_str());
    std::printf(
        "%d clients, kept-alive connections, 40%% look-ups, 30%% credits, 30%% purchases over %d members, "
        "%lld s measured\n",
        kClients, kMembers, static_cast<long long>(kMeasure.count()));
    std::printf("| store | requests/s | p50 | p99 | failed | negative | ledger errors "
                "|\n|---|---|---|---|---|---|---|\n");
    // SQLite goes first and needs no cluster, so its row appears even when PostgreSQL could not be
    // started.
    for (const bool postgres : {false, true}) {
        if (postgres && !cluster.running()) {
            status = 1;
            continue;
        }
        ReferenceServer::Options options;
        options.startCoins = kStartCoins;
        options.control = false;
        if (postgres)
            options.extraArgs = {"--postgres", cluster.connection(), "--postgres-connections", "32"};
        // Local to one pass: the SQLite server object is destroyed before the one for PostgreSQL
        // is created.
        ReferenceServer server(options);
        if (!server.running()) {
            std::fprintf(stderr, "%s\n", server.error().c_str());
            status = 1;
            continue;
        }
        const Outcome o = runLoad(server);
        std::printf("| %s | %.0f | %.2f ms | %.2f ms | %lld | %lld | %lld |\n",
                    postgres ? "PostgreSQL" : "SQLite", o.requestsPerSecond, o.p50Ms, o.p99Ms, o.failures,
                    o.negative, o.ledgerErrors);
        std::fflush(stdout);
        const std::string store = postgres ? "PostgreSQL" : "SQLite";
        results.add(store + ": coin traffic of 50 clients", o.requestsPerSecond, "requests/s");
        results.add(store + ": latency p50", o.p50Ms, "ms");
        results.add(store + ": latency p99", o.p99Ms, "ms");
        results
            .add(store + ": failed, negative or wrong balances",
                 static_cast<double>(o.failures + o.negative + o.ledgerErrors), "")
            .atMost(0);
        if (o.failures || o.negative || o.ledgerErrors)
            status = 1;
    }
    return results.finish(status == 0);
}
