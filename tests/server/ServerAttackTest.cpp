// The server under a hostile client on loopback: floods of headers and bodies, slow and idle
// connections, too many connections from one address, pipelining. Attackers and the probing
// client use different loopback addresses, as different machines would.

#include "Figures.h"
#include "RawHttp.h"
#include "ServerTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace sorvane::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr long long kAttackBytes = SORVANE_ATTACK_BYTES;
constexpr long long kMemoryAllowance = 64LL << 20;
constexpr auto kReplyBound = 10s;

// The resident memory of process `pid`, in bytes (0 when it cannot be read).
long long residentBytes(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atoll(line.c_str() + 6) * 1024;
    return 0;
}

// One health request (a catalogue endpoint, no store work) on a kept-alive connection from an
// address of its own; its latency, or none when it went unanswered.
class Prober {
public:
    explicit Prober(int port) : m_port(port) {}

    std::optional<Clock::duration> probe() {
        if (!m_connection || !m_connection->connected())
            m_connection = std::make_unique<RawConnection>(m_port, "127.0.0.2");
        const auto start = Clock::now();
        if (!m_connection->send(postRequest("/Apps/AppsNum.jsp", ""))) {
            m_connection.reset();
            return std::nullopt;
        }
        const auto replies = m_connection->responses(1, kReplyBound);
        if (replies.size() != 1 || replies[0].status != 200) {
            m_connection.reset();
            return std::nullopt;
        }
        return Clock::now() - start;
    }

private:
    int m_port;
    std::unique_ptr<RawConnection> m_connection;
};

// What the probes saw while an attack ran.
struct UnderAttack {
    std::vector<Clock::duration> latencies;
    int unanswered = 0;
    long long peakMemory = 0;

    Clock::duration p99() {
        if (latencies.empty())
            return Clock::duration::max();
        std::sort(latencies.begin(), latencies.end());
        return latencies[latencies.size() * 99 / 100];
    }
};

// Runs `attack` on threads of its own while probing the server from another address, until the
// attack is over and at least `minProbes` probes were made.
UnderAttack probeDuring(ReferenceServer& server, const std::function<void()>& attack, size_t minProbes = 50) {
    UnderAttack seen;
    std::atomic<bool> over{false};
    std::thread attacker([&] {
        attack();
        over = true;
    });
    Prober prober(server.port());
    while (!over || seen.latencies.size() + static_cast<size_t>(seen.unanswered) < minProbes) {
        if (const auto latency = prober.probe())
            seen.latencies.push_back(*latency);
        else
            ++seen.unanswered;
        seen.peakMemory = std::max(seen.peakMemory, residentBytes(server.pid()));
    }
    attacker.join();
    return seen;
}

class ServerAttackTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<ReferenceServer>(options());
        ASSERT_TRUE(server->running()) << server->error();
        // The baseline: a served request of each kind that allocates for good.
        ASSERT_EQ(memberInfo(*server, "baseline").result(), 1);
        ASSERT_EQ(postJson(*server, "Apps/AppsNum.jsp", "").result(), 1);
        Prober warm(server->port());
        ASSERT_TRUE(warm.probe());
        baseline = residentBytes(server->pid());
        ASSERT_GT(baseline, 0);
    }
    virtual ReferenceServer::Options options() { return {}; }

    // `figures` go with the probes' into the figures file of the attack (plain tree only).
    void expectServedWithin(UnderAttack& seen, const char* attack,
                            std::vector<std::pair<std::string, double>> figures = {}) {
        EXPECT_EQ(seen.unanswered, 0) << attack;
        ASSERT_FALSE(seen.latencies.empty()) << attack;
#if SORVANE_ATTACK_FIGURES
        // The p99 is a figure for the README, not a verdict: on a busy two-core machine it says
        // more about the machine than about the server.
        const auto p99 = std::chrono::duration_cast<std::chrono::microseconds>(seen.p99());
        EXPECT_LE(seen.peakMemory - baseline, kMemoryAllowance)
            << attack << ": peak " << (seen.peakMemory >> 20) << " MiB, baseline " << (baseline >> 20)
            << " MiB";
        std::printf("%s: %zu probes, p99 %lld us, memory +%lld KiB\n", attack, seen.latencies.size(),
                    static_cast<long long>(p99.count()), (seen.peakMemory - baseline) >> 10);
        figures.insert(figures.begin(), {{"probes", double(seen.latencies.size())},
                                         {"p99_us", double(p99.count())},
                                         { "memory_kib",
                                           double((seen.peakMemory - baseline) >> 10) }});
        std::string name = "attack-";
        for (const char* c = attack; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '-';
        sorvane::test::writeFigures(name, figures);
#else
        (void)figures;
#endif
    }

    std::unique_ptr<ReferenceServer> server;
    long long baseline = 0;
};

struct Flood {
    const char* name;
    std::string head;
    std::string filler; // repeated without end
    int status;         // the reply to a request flooded this way
    int result;
};

void PrintTo(const Flood& flood, std::ostream* out) {
    *out << flood.name;
}

std::string repeated(const std::string& unit, size_t bytes) {
    std::string out;
    while (out.size() < bytes)
        out += unit;
    return out;
}

const Flood kFloods[] = {
    {"HeaderLines", "POST /Apps/AppsNum.jsp HTTP/1.1\r\nHost: 127.0.0.1\r\n",
     repeated("X-Flood: 0123456789abcdef\r\n", 64 * 1024), 431, -1},
    {"OneEndlessHeader",
     "POST /Apps/AppsNum.jsp HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Flood: ", std::string(64 * 1024, 'a'), 431, -1},
    {"ChunkedBody",
     "POST /Apps/AppsNum.jsp HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n",
     "1000\r\n" + std::string(0x1000, 'a') + "\r\n", 413, -413},
    {"BodyWithoutLength", "POST /Apps/AppsNum.jsp HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
     std::string(64 * 1024, 'a'), 411, -1},
    {"HugeContentLength",
     "POST /Apps/AppsNum.jsp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1073741824\r\n\r\n",
     std::string(64 * 1024, 'a'), 413, -413},
};

class ServerFloodTest : public ServerAttackTest, public ::testing::WithParamInterface<Flood> {};
class ServerFloodLoadTest : public ServerFloodTest {};

// A flooded request is answered with JSON saying why, and the connection is closed.
TEST_P(ServerFloodTest, IsRefusedWithItsReason) {
    const Flood& f = GetParam();
    RawConnection attacker(server->port());
    ASSERT_TRUE(attacker.connected());
    attacker.send(f.head + repeated(f.filler, 64 * 1024)); // the server may stop reading before the end
    const auto replies = attacker.responses(1, kReplyBound);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].status, f.status);
    Json::Value body;
    ASSERT_TRUE(parseJson(replies[0].body, &body)) << replies[0].body;
    EXPECT_EQ(body["result"], f.result);
    EXPECT_TRUE(attacker.closedWithin(kReplyBound));
}

// Attackers stream kAttackBytes in all, reconnecting whenever the server ends a connection; each
// connection must be ended long before its flood does, and other clients stay served.
TEST_P(ServerFloodLoadTest, LeavesMemoryAndOtherClientsAlone) {
    const Flood& f = GetParam();
    constexpr long long kPerConnectionBound = 64LL << 20;
    std::atomic<long long> offered{0}, longest{0};
    std::atomic<int> connections{0}, neverEnded{0};
    const auto attack = [&] {
        std::vector<std::thread> attackers;
        for (int t = 0; t < 2; ++t) {
            attackers.emplace_back([&] {
                while (offered < kAttackBytes) {
                    RawConnection c(server->port());
                    if (!c.connected())
                        continue;
                    ++connections;
                    long long mine = static_cast<long long>(f.head.size());
                    bool open = c.send(f.head);
                    while (open && mine < kPerConnectionBound && offered < kAttackBytes) {
                        open = c.send(f.filler);
                        mine += static_cast<long long>(f.filler.size());
                        offered += static_cast<long long>(f.filler.size());
                    }
                    if (open && mine >= kPerConnectionBound)
                        ++neverEnded;
                    long long seen = longest;
                    while (mine > seen && !longest.compare_exchange_weak(seen, mine)) {
                    }
                }
            });
        }
        for (auto& a : attackers)
            a.join();
    };
    UnderAttack seen = probeDuring(*server, attack);
    EXPECT_GE(offered.load(), kAttackBytes);
    EXPECT_EQ(neverEnded.load(), 0) << "longest connection took " << (longest.load() >> 10) << " KiB";
    expectServedWithin(
        seen, f.name,
        {{"connections", double(connections.load())}, {"longest_kib", double(longest.load() >> 10)}});
    std::printf("%s: %lld MiB offered over %d connections, longest %lld KiB\n", f.name, offered.load() >> 20,
                connections.load(), longest.load() >> 10);
    EXPECT_EQ(memberInfo(*server, "baseline").result(), 1);
}

INSTANTIATE_TEST_SUITE_P(Floods, ServerFloodTest, ::testing::ValuesIn(kFloods),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });
// The header flood and both unbounded body framings; the other two cost the same as these.
INSTANTIATE_TEST_SUITE_P(Floods, ServerFloodLoadTest, ::testing::Values(kFloods[0], kFloods[2], kFloods[3]),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// Short deadlines, so that the test sees them end connections.
class ServerSlowClientTest : public ServerAttackTest {
protected:
    ReferenceServer::Options options() override {
        ReferenceServer::Options o;
        o.extraArgs = {"--idle-timeout", "3000", "--request-timeout", "4000"};
        return o;
    }
};

TEST_F(ServerSlowClientTest, SlowAndIdleConnectionsStarveNobodyAndEndAtTheirDeadlines) {
    constexpr int kEach = 100;
    std::vector<std::unique_ptr<RawConnection>> idle, slow;
    for (int i = 0; i < kEach; ++i) {
        idle.push_back(std::make_unique<RawConnection>(server->port()));
        slow.push_back(std::make_unique<RawConnection>(server->port()));
        ASSERT_TRUE(idle.back()->connected() && slow.back()->connected());
        // A request that never completes: the headers stop half-way.
        ASSERT_TRUE(slow.back()->send("POST /Apps/AppsNum.jsp HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: "));
    }
    // One client trickles a byte at a time; every byte it sends must not extend its deadline.
    const std::string trickle = postRequest("/Apps/AppsNum.jsp", "");
    RawConnection trickler(server->port());
    ASSERT_TRUE(trickler.connected());
    std::atomic<size_t> trickled{0};
    std::atomic<bool> cut{false};
    std::thread trickling([&] {
        for (size_t i = 0; i < trickle.size() && !cut; ++i) {
            if (!trickler.send(trickle.substr(i, 1)) || !trickler.receive(50ms)) {
                cut = true;
                break;
            }
            trickled = i + 1;
        }
    });

    UnderAttack seen = probeDuring(
        *server, [] {}, 200);
    expectServedWithin(seen, "200 slow and idle connections");

    // Every one of them ends at its deadline, without the server's help from the client.
    for (auto* group : {&idle, &slow})
        for (auto& c : *group)
            EXPECT_TRUE(c->closedWithin(20s));
    trickling.join();
    EXPECT_TRUE(cut.load()) << "the trickle was never cut";
    EXPECT_LT(trickled.load(), trickle.size()) << "the request deadline restarted with each byte";
    EXPECT_EQ(memberInfo(*server, "baseline").result(), 1);
}

class ServerConnectionLimitTest : public ServerAttackTest {
protected:
    ReferenceServer::Options options() override {
        ReferenceServer::Options o;
        o.extraArgs = {"--max-per-address", "4"};
        return o;
    }
};

TEST_F(ServerConnectionLimitTest, OneAddressGetsItsShareAndOthersStayServed) {
    std::vector<std::unique_ptr<RawConnection>> admitted;
    for (int i = 0; i < 4; ++i)
        admitted.push_back(std::make_unique<RawConnection>(server->port(), "127.0.0.3"));
    RawConnection extra(server->port(), "127.0.0.3");
    ASSERT_TRUE(extra.connected()); // the kernel accepts; the server then closes it at once
    std::string received;
    EXPECT_TRUE(extra.closedWithin(kReplyBound, &received));
    EXPECT_EQ(received, "");
    for (auto& c : admitted) {
        ASSERT_TRUE(c->send(postRequest("/Apps/AppsNum.jsp", "")));
        const auto replies = c->responses(1, kReplyBound);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].status, 200);
    }
    Prober other(server->port());
    EXPECT_TRUE(other.probe());
}

// Every endpoint answers GET and POST only; a HEAD gets its 404 with a body, so the
// connection must end after it rather than be read on.
TEST_F(ServerAttackTest, HeadIsAnsweredAndEndsTheConnection) {
    RawConnection c(server->port());
    ASSERT_TRUE(c.connected());
    ASSERT_TRUE(c.send("HEAD /Apps/AppsNum.jsp HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" +
                       postRequest("/Apps/AppsNum.jsp", "")));
    const auto replies = c.responses(2, kReplyBound);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].status, 404);
    EXPECT_TRUE(c.closedWithin(kReplyBound));
}

// Requests sent together on one connection: every one answered, in order, each applied once.
TEST_F(ServerAttackTest, PipelinedRequestsAreAllAnsweredInOrderAndAppliedOnce) {
    const std::string member = "pipeline-member";
    ASSERT_EQ(memberInfo(*server, member).body["Coin"], 300);
    const std::string id = "MemberID=" + enc(member);
    const auto creditOf = [&](int amount) {
        return postRequest("/Sorvane/SorvaneUpdateCoin.jsp", id + "&Coin=" + enc(std::to_string(amount)));
    };
    RawConnection c(server->port());
    ASSERT_TRUE(c.connected());
    ASSERT_TRUE(c.send(creditOf(10) + postRequest("/Apps/AppsNum.jsp", "") + creditOf(20) +
                       postRequest("/Sorvane/UpdateCoinPurchase.jsp", id + "&Type=17") + creditOf(30) +
                       postRequest("/Sorvane/SorvaneMemberInfo.jsp", id + "&Version=1") +
                       "NOT HTTP\r\n\r\n"));
    const auto replies = c.responses(7, kReplyBound);
    ASSERT_EQ(replies.size(), 7u);
    const int expectedCoin[] = {310, -1, 330, 230, 260, 260};
    for (size_t i = 0; i < 6; ++i) {
        Json::Value body;
        ASSERT_TRUE(parseJson(replies[i].body, &body)) << i;
        EXPECT_EQ(body["result"], 1) << i;
        if (expectedCoin[i] >= 0) {
            EXPECT_EQ(body["Coin"], expectedCoin[i]) << i;
        }
    }
    EXPECT_EQ(replies[6].status, 400);
    EXPECT_TRUE(c.closedWithin(kReplyBound));
    const JsonReply after = memberInfo(*server, member);
    EXPECT_EQ(after.body["Coin"], 260);
    EXPECT_EQ(after.body["LockStatusType_1_7"], 1);
}

} // namespace
} // namespace sorvane::test
