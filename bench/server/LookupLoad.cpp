/*
 * Measures how a server answers look-ups from several concurrent clients. The requests are built
 * up front and shared read-only by the client threads, which loop until told to stop and report
 * only through two atomic counters. The calling thread sleeps through the warm-up, then samples
 * the reply counter, the server's cost and the clock at each window's edge and stores the
 * differences.
 */
#include "LookupLoad.h"

#include "RawHttp.h"
#include "ServerTestHelpers.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace sorvane::bench {

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kMembers = 200;

// The reply's "result" is 1 (jsoncpp writes it compactly); parsing every reply would add the
// client's cost to the server's on a shared machine.
bool succeeded(const test::RawConnection::Response& reply) {
    // The searched text is 10 characters long, so at + 10 is the character behind the 1. It must
    // end the value: "result":1, passes while "result":10 does not.
    const size_t at = reply.body.find("\"result\":1");
    const size_t after = at + 10;
    return reply.status == 200 && at != std::string::npos && after < reply.body.size() &&
           (reply.body[after] == ',' || reply.body[after] == '}');
}

} // namespace

LookupRun runLookups(test::ReferenceServer& server, int clients, int windows,
                     std::chrono::milliseconds window, std::chrono::milliseconds warmUp) {
    // Known members only: their look-ups are read from the last commit and wait for no writer.
    std::vector<std::string> requests;
    for (int m = 0; m < kMembers; ++m) {
        const std::string id = "reader-" + std::to_string(m);
        test::memberInfo(server, id);
        requests.push_back(
            test::postRequest("/Sorvane/SorvaneMemberInfo.jsp", "MemberID=" + test::enc(id) + "&Version=1"));
    }
    std::atomic<bool> stop{false};
    std::atomic<long long> answered{0}, failures{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            auto connection = std::make_unique<test::RawConnection>(server.port());
            // Each client starts at its own index and wraps around, so client 3 of 200 members
            // asks for 3, 4, up to 199, then 0.
            for (size_t next = static_cast<size_t>(c); !stop; ++next) {
                connection->send(requests[next % requests.size()]);
                const auto replies = connection->responses(1, std::chrono::seconds(10));
                if (replies.size() != 1) {
                    ++failures;
                    // A late reply on the old connection would otherwise be taken for the answer
                    // to the next request.
                    connection = std::make_unique<test::RawConnection>(server.port());
                    continue;
                }
                if (!succeeded(replies[0]))
                    ++failures;
                ++answered;
            }
        });
    }
    std::this_thread::sleep_for(warmUp);
    LookupRun run;
    // The baseline is taken in the same order as each later sample, so the small delays between
    // the three readings largely cancel out.
    long long count = answered;
    ProcessCost cost = processCost(server.pid());
    auto at = Clock::now();
    for (int w = 0; w < windows; ++w) {
        std::this_thread::sleep_for(window);
        const long long nowCount = answered;
        const ProcessCost nowCost = processCost(server.pid());
        const auto now = Clock::now();
        run.windows.push_back({nowCount - count,
                               std::chrono::duration<double>(now - at).count(),
                               {nowCost.cpuUs - cost.cpuUs, nowCost.switches - cost.switches}});
        count = nowCount;
        cost = nowCost;
        at = now;
    }
    stop = true;
    for (auto& thread : threads)
        thread.join();
    // Read after the joins, so it also covers the warm-up and the requests still open when the
    // last window closed.
    run.failures = failures;
    return run;
}

} // namespace sorvane::bench
