// Our HTTP client against a plain libcurl loop on the same loopback server, callback to
// callback including the hop to the main thread, plus a burst of concurrent requests. The server
// runs in a process of its own, so that the process CPU time measured here is the client's alone.
#include "LoopbackServer.h"
#include "Results.h"

#include "base/RefPtr.h"
#include "core/MainThreadQueue.h"
#include "net/HttpClient.h"

#include <curl/curl.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
const char* const kBody = "MemberID=U2FtcGxlTWVtYmVy&Type=17";
const char* const kFormType = "Content-Type: application/x-www-form-urlencoded; charset=utf-8";

using se::bench::median;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double cpuMs(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return 1e3 * static_cast<double>(ts.tv_sec) + 1e-6 * static_cast<double>(ts.tv_nsec);
}

// The loopback server in a child process, forked before this process starts any thread. It
// serves until the pipe from this process closes (this process ending included).
class ServerProcess {
public:
    ServerProcess() {
        int toChild[2], fromChild[2];
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::close(toChild[1]);
            ::close(fromChild[0]);
            int port = 0;
            {
                se::test::LoopbackServer server(64);
                port = server.port();
                [[maybe_unused]] const ssize_t sent = ::write(fromChild[1], &port, sizeof port);
                char byte;
                while (::read(toChild[0], &byte, 1) > 0) {
                }
            }
            ::_exit(0);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        m_control = toChild[1];
        if (m_pid < 0 || ::read(fromChild[0], &m_port, sizeof m_port) != sizeof m_port)
            m_port = 0;
        ::close(fromChild[0]);
        if (m_pid > 0 && clock_getcpuclockid(m_pid, &m_clock) != 0)
            m_port = 0;
    }
    ~ServerProcess() {
        if (m_control >= 0)
            ::close(m_control);
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
    }
    int port() const { return m_port; }
    // CPU time of every thread of the server process so far.
    double cpuMs() const { return ::cpuMs(m_clock); }

private:
    pid_t m_pid = -1;
    int m_control = -1;
    int m_port = 0;
    clockid_t m_clock = CLOCK_PROCESS_CPUTIME_ID;
};

struct Cost {
    double wallMs = 0;
    double cpuMs = 0;       // this process: the client and the main loop
    double serverCpuMs = 0; // the server process
};

const ServerProcess* g_server = nullptr;

// Wall time, this process's CPU time and the server's of one run of `body`.
template <typename Body> Cost measure(Body&& body) {
    const auto start = Clock::now();
    const double cpu = cpuMs(CLOCK_PROCESS_CPUTIME_ID), serverCpu = g_server->cpuMs();
    body();
    return {msSince(start), cpuMs(CLOCK_PROCESS_CPUTIME_ID) - cpu, g_server->cpuMs() - serverCpu};
}

// The main loop as the app's frame loop runs it between frames: asleep until work is posted.
void runPostedWork() {
    se::MainThreadQueue::instance().waitForPending(std::chrono::milliseconds(100));
    se::MainThreadQueue::instance().runPending();
}

size_t discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

// Sequential POSTs on one reused easy handle: the floor for what any client can do.
Cost plainCurl(const std::string& url, int count, int* failures) {
    CURL* easy = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, kFormType);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, kBody);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    const Cost cost = measure([&] {
        for (int i = 0; i < count; ++i) {
            long code = 0;
            if (curl_easy_perform(easy) != CURLE_OK ||
                (curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code), code != 200))
                ++*failures;
        }
    });
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    return cost;
}

se::HttpRequest* newRequest(const std::string& url, se::HttpRequest::ResponseCallback callback) {
    auto* request = new se::HttpRequest();
    request->setUrl(url);
    request->setRequestType(se::HttpRequest::Type::POST);
    request->setHeaders({kFormType});
    request->setRequestData(kBody, std::strlen(kBody));
    request->setResponseCallback(std::move(callback));
    return request;
}

// Each callback sends the next request; the main loop sleeps until a reply is posted.
Cost oursSequential(const std::string& url, int count, int* failures) {
    int done = 0;
    std::function<void()> sendNext;
    sendNext = [&] {
        se::HttpRequest* request = newRequest(url, [&](se::HttpClient*, se::HttpResponse* response) {
            if (!response->isSucceed())
                ++*failures;
            if (++done < count)
                sendNext();
        });
        se::HttpClient::getInstance()->sendImmediate(request);
        request->release();
    };
    return measure([&] {
        sendNext();
        while (done < count)
            runPostedWork();
    });
}

// A token handed from the main loop to a thread asleep in poll() on an eventfd and back through
// the main-thread queue to the main loop asleep on it: the two wake-ups a request through the
// client costs beyond the libcurl loop, without any HTTP. No client with a worker thread does
// better per request.
Cost handOffs(int count) {
    const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    std::atomic<bool> stop{false};
    int done = 0;
    std::thread worker([&] {
        for (;;) {
            pollfd ready{fd, POLLIN, 0};
            ::poll(&ready, 1, -1);
            uint64_t n = 0;
            [[maybe_unused]] const ssize_t got = ::read(fd, &n, sizeof n);
            if (stop.load())
                return;
            se::MainThreadQueue::instance().post([&done] { ++done; });
        }
    });
    auto kick = [fd] {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t put = ::write(fd, &one, sizeof one);
    };
    const Cost cost = measure([&] {
        for (int i = 0; i < count; ++i) {
            kick();
            while (done <= i)
                runPostedWork();
        }
    });
    stop.store(true);
    kick();
    worker.join();
    ::close(fd);
    return cost;
}

double oursConcurrent(const std::string& url, int count, int* completed, int* succeeded) {
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        se::HttpRequest* request = newRequest(url, [&](se::HttpClient*, se::HttpResponse* response) {
            ++*completed;
            if (response->isSucceed())
                ++*succeeded;
        });
        se::HttpClient::getInstance()->sendImmediate(request);
        request->release();
    }
    const auto deadline = start + std::chrono::seconds(120);
    while (*completed < count && Clock::now() < deadline)
        runPostedWork();
    return msSince(start);
}

} // namespace

int main() {
    const ServerProcess server; // first: forks while this process has one thread
    if (server.port() == 0) {
        std::fprintf(stderr, "http: the server process did not start\n");
        return 1;
    }
    g_server = &server;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/echo";
    constexpr int sequential = 1000, concurrent = 500, rounds = 9;

    int warmFailures = 0;
    plainCurl(url, 50, &warmFailures);
    oursSequential(url, 50, &warmFailures);

    // Alternate the three and compare medians, so that none pays for a cold start or a noisy moment.
    std::vector<double> curlMs, ourMs, curlCpu, ourCpu, curlServerCpu, ourServerCpu, handOffMs, handOffCpu;
    int curlFailures = 0, ourFailures = 0;
    for (int r = 0; r < rounds; ++r) {
        const Cost c = plainCurl(url, sequential, &curlFailures);
        const Cost o = oursSequential(url, sequential, &ourFailures);
        curlMs.push_back(c.wallMs);
        curlCpu.push_back(c.cpuMs);
        curlServerCpu.push_back(c.serverCpuMs);
        ourMs.push_back(o.wallMs);
        ourCpu.push_back(o.cpuMs);
        ourServerCpu.push_back(o.serverCpuMs);
        const Cost h = handOffs(sequential);
        handOffMs.push_back(h.wallMs);
        handOffCpu.push_back(h.cpuMs);
    }
    constexpr double kTarget = 1.30;
    const double wallRatio = median(ourMs) / median(curlMs), cpuRatio = median(ourCpu) / median(curlCpu);
    auto spread = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return std::make_pair(v.front(), v.back());
    };
    auto perPost = [&](const std::vector<double>& runs) { return 1000.0 * median(runs) / sequential; };
    auto row = [&](const char* what, const std::vector<double>& wall, const std::vector<double>& cpu,
                   const std::vector<double>& serverCpu, int failures) {
        const auto [wLo, wHi] = spread(wall);
        const auto [cLo, cHi] = spread(cpu);
        std::printf(
            "http: %d sequential POSTs, %s: wall %.1f ms (%.1f us each, %.1f-%.1f), client process CPU "
            "%.1f ms (%.1f us each, %.1f-%.1f), server process CPU %.1f us each, failures %d\n",
            sequential, what, median(wall), perPost(wall), wLo, wHi, median(cpu), perPost(cpu), cLo, cHi,
            perPost(serverCpu), failures);
    };
    row("plain libcurl easy loop", curlMs, curlCpu, curlServerCpu, curlFailures);
    row("se::HttpClient callback to callback", ourMs, ourCpu, ourServerCpu, ourFailures);
    std::printf(
        "http: %d hand-offs main loop -> thread in poll() -> main loop, no HTTP: wall %.1f us each, CPU "
        "%.1f us each; the client beyond the libcurl loop: wall %.1f us, CPU %.1f us each\n",
        sequential, perPost(handOffMs), perPost(handOffCpu), perPost(ourMs) - perPost(curlMs),
        perPost(ourCpu) - perPost(curlCpu));
    // CPU per request is what a busy wait anywhere (worker or main loop) would inflate.
    std::printf(
        "http: wall ratio %.2f, client CPU ratio %.2f (targets <= %.2f each), medians of %d alternating "
        "rounds\n",
        wallRatio, cpuRatio, kTarget, rounds);

    int completed = 0, succeeded = 0;
    const double burst = oursConcurrent(url, concurrent, &completed, &succeeded);
    std::printf("http: %d concurrent requests: %d completed, %d succeeded in %.1f ms\n", concurrent,
                completed, succeeded, burst);

    se::HttpClient::destroyInstance();
    se::MainThreadQueue::instance().runPending();
    curl_global_cleanup();
    se::bench::Results results("bench_http");
    results.add("1,000 sequential POSTs, wall", median(ourMs), "ms")
        .baseline("plain libcurl loop", median(curlMs))
        .ratioAtMost(kTarget)
        .spreadOf(ourMs)
        .cpuMs(median(ourCpu));
    results.add("1,000 sequential POSTs, client process CPU", median(ourCpu), "ms")
        .baseline("plain libcurl loop", median(curlCpu))
        .ratioAtMost(kTarget)
        .spreadOf(ourCpu);
    results.add("1,000 sequential POSTs, server process CPU", median(ourServerCpu), "ms")
        .baseline("plain libcurl loop", median(curlServerCpu))
        .spreadOf(ourServerCpu);
    results.add("1,000 thread hand-offs (main loop, thread in poll, back), wall", median(handOffMs), "ms")
        .spreadOf(handOffMs)
        .cpuMs(median(handOffCpu));
    results.add("500 concurrent requests, succeeded", succeeded, "requests")
        .target("all " + std::to_string(concurrent), succeeded == concurrent);
    results.add("500 concurrent requests, time", burst, "ms");
    results.add("failed requests", warmFailures + curlFailures + ourFailures, "requests").atMost(0);
    return results.finish();
}
