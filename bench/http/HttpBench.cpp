// Our HTTP client against a plain libcurl loop on the same loopback server, callback to
// callback including the hop to the main thread, plus a burst of concurrent requests; beside
// them, the libcurl loop and a raw socket moved onto a worker thread, for what the thread's
// hand-offs cost any client. The server runs in a process of its own, so that the process CPU
// time measured here is the client's alone.
#include "LoopbackServer.h"
#include "RawHttp.h"
#include "Results.h"

#include "se/base/Engine.h"
#include "se/base/RefPtr.h"
#include "se/core/MainThreadQueue.h"
#include "se/net/HttpClient.h"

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
    se::Engine::current().mainQueue().waitForPending(std::chrono::milliseconds(100));
    se::Engine::current().mainQueue().runPending();
}

size_t discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

// One POST on a kept connection through one reused libcurl easy handle, its options set once:
// the floor for what any client built on libcurl can do per request.
class CurlEasy {
public:
    explicit CurlEasy(const std::string& url) : m_easy(curl_easy_init()) {
        m_headers = curl_slist_append(nullptr, kFormType);
        curl_easy_setopt(m_easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, m_headers);
        curl_easy_setopt(m_easy, CURLOPT_POSTFIELDS, kBody);
        curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, discard);
        curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
    }
    ~CurlEasy() {
        curl_easy_cleanup(m_easy);
        curl_slist_free_all(m_headers);
    }
    CurlEasy(const CurlEasy&) = delete;
    CurlEasy& operator=(const CurlEasy&) = delete;

    bool roundTrip() {
        long code = 0;
        return curl_easy_perform(m_easy) == CURLE_OK &&
               curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK && code == 200;
    }

private:
    CURL* m_easy;
    curl_slist* m_headers = nullptr;
};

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

// The app's POST written by hand on one kept-alive socket, with no HTTP library: the least any
// client can do per request, so that what a worker thread's two hand-offs cost shows on its own.
class RawExchange {
public:
    explicit RawExchange(int port)
        : m_connection(port), m_request(sorvane::test::postRequest("/echo", kBody)) {}

    // False for anything but one complete 200.
    bool roundTrip() {
        if (!m_connection.send(m_request))
            return false;
        const auto replies = m_connection.responses(1, std::chrono::seconds(10));
        return replies.size() == 1 && replies[0].status == 200;
    }

private:
    sorvane::test::RawConnection m_connection;
    std::string m_request;
};

// The exchanges one after the other in the loop itself.
template <typename Exchange> Cost inLoop(Exchange& exchange, int count, int* failures) {
    return measure([&] {
        for (int i = 0; i < count; ++i)
            if (!exchange.roundTrip())
                ++*failures;
    });
}

// The same exchanges made by a thread that sleeps in poll() on an eventfd until the main loop
// hands it one, and posts the outcome to the main-thread queue the main loop sleeps on: the shape
// of se::HttpClient around any exchange. What this costs beyond inLoop is the price of the two
// hand-offs, which no client with a worker thread avoids.
template <typename Exchange> Cost onWorker(Exchange& exchange, int count, int* failures) {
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
            const bool ok = exchange.roundTrip();
            se::Engine::current().mainQueue().post([&done, ok, failures] {
                ++done;
                if (!ok)
                    ++*failures;
            });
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

// The rounds of one way of making the requests.
struct Runs {
    std::vector<double> wallMs, cpuMs, serverCpuMs;
    int failures = 0;
    void add(const Cost& cost) {
        wallMs.push_back(cost.wallMs);
        cpuMs.push_back(cost.cpuMs);
        serverCpuMs.push_back(cost.serverCpuMs);
    }
};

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
    {
        CurlEasy warm(url);
        inLoop(warm, 50, &warmFailures);
    }
    oursSequential(url, 50, &warmFailures);

    // Alternate them all and compare medians, so that none pays for a cold start or a noisy moment.
    Runs curlLoop, ours, curlWorker, rawLoop, rawWorker;
    RawExchange raw(server.port());
    for (int r = 0; r < rounds; ++r) {
        {
            CurlEasy easy(url);
            curlLoop.add(inLoop(easy, sequential, &curlLoop.failures));
        }
        ours.add(oursSequential(url, sequential, &ours.failures));
        {
            CurlEasy easy(url);
            curlWorker.add(onWorker(easy, sequential, &curlWorker.failures));
        }
        rawLoop.add(inLoop(raw, sequential, &rawLoop.failures));
        rawWorker.add(onWorker(raw, sequential, &rawWorker.failures));
    }
    constexpr double kTarget = 1.25; // × the libcurl loop on a worker thread
    auto perPost = [&](const std::vector<double>& runs) { return 1000.0 * median(runs) / sequential; };
    auto row = [&](const char* what, const Runs& runs) {
        const auto [wLo, wHi] = std::minmax_element(runs.wallMs.begin(), runs.wallMs.end());
        const auto [cLo, cHi] = std::minmax_element(runs.cpuMs.begin(), runs.cpuMs.end());
        std::printf(
            "http: %d sequential POSTs, %s: wall %.1f ms (%.1f us each, %.1f-%.1f), client process CPU "
            "%.1f ms (%.1f us each, %.1f-%.1f), server process CPU %.1f us each, failures %d\n",
            sequential, what, median(runs.wallMs), perPost(runs.wallMs), *wLo, *wHi, median(runs.cpuMs),
            perPost(runs.cpuMs), *cLo, *cHi, perPost(runs.serverCpuMs), runs.failures);
    };
    row("plain libcurl easy loop", curlLoop);
    row("se::HttpClient callback to callback", ours);
    row("the libcurl easy loop on a worker thread", curlWorker);
    row("raw socket, no HTTP library, in the loop", rawLoop);
    row("raw socket, no HTTP library, on a worker thread", rawWorker);
    auto ratios = [&](const char* what, const Runs& runs, const Runs& base) {
        std::printf("http: %s: wall ratio %.2f, client CPU ratio %.2f\n", what,
                    median(runs.wallMs) / median(base.wallMs), median(runs.cpuMs) / median(base.cpuMs));
    };
    // CPU per request is what a busy wait anywhere (worker or main loop) would inflate.
    ratios("se::HttpClient against the libcurl loop", ours, curlLoop);
    ratios("the libcurl loop on a worker thread against the libcurl loop", curlWorker, curlLoop);
    ratios("se::HttpClient against the libcurl loop on a worker thread (targets <= 1.25 each)", ours,
           curlWorker);
    ratios("raw socket on a worker thread against raw socket in the loop", rawWorker, rawLoop);

    int completed = 0, succeeded = 0;
    const double burst = oursConcurrent(url, concurrent, &completed, &succeeded);
    std::printf("http: %d concurrent requests: %d completed, %d succeeded in %.1f ms\n", concurrent,
                completed, succeeded, burst);

    se::HttpClient::destroyInstance();
    se::Engine::current().mainQueue().runPending();
    curl_global_cleanup();
    se::bench::Results results("bench_http");
    // The target: what a client with a worker thread can reach, the libcurl loop moved onto one
    // (its two hand-offs and two more sleeps a request), measured in this run.
    results
        .add("1,000 sequential POSTs, wall, against the libcurl loop on a worker thread", median(ours.wallMs),
             "ms")
        .baseline("the libcurl loop on a worker thread", median(curlWorker.wallMs))
        .ratioAtMost(kTarget)
        .spreadOf(ours.wallMs)
        .cpuMs(median(ours.cpuMs));
    results
        .add("1,000 sequential POSTs, client process CPU, against the libcurl loop on a worker thread",
             median(ours.cpuMs), "ms")
        .baseline("the libcurl loop on a worker thread", median(curlWorker.cpuMs))
        .ratioAtMost(kTarget)
        .spreadOf(ours.cpuMs);
    // Against the plain loop, which has no worker thread: reported.
    results.add("1,000 sequential POSTs, wall", median(ours.wallMs), "ms")
        .baseline("plain libcurl loop", median(curlLoop.wallMs))
        .spreadOf(ours.wallMs)
        .cpuMs(median(ours.cpuMs));
    results.add("1,000 sequential POSTs, client process CPU", median(ours.cpuMs), "ms")
        .baseline("plain libcurl loop", median(curlLoop.cpuMs))
        .spreadOf(ours.cpuMs);
    results.add("1,000 sequential POSTs, server process CPU", median(ours.serverCpuMs), "ms")
        .baseline("plain libcurl loop", median(curlLoop.serverCpuMs))
        .spreadOf(ours.serverCpuMs);
    // What the worker thread costs any client, whatever it does on it.
    auto onItsWorker = [&](const char* wall, const char* cpu, const Runs& worker, const Runs& loop,
                           const char* loopName) {
        results.add(wall, median(worker.wallMs), "ms")
            .baseline(loopName, median(loop.wallMs))
            .spreadOf(worker.wallMs)
            .cpuMs(median(worker.cpuMs));
        results.add(cpu, median(worker.cpuMs), "ms")
            .baseline(loopName, median(loop.cpuMs))
            .spreadOf(worker.cpuMs);
    };
    onItsWorker("the libcurl loop on a worker thread, wall",
                "the libcurl loop on a worker thread, client CPU", curlWorker, curlLoop,
                "plain libcurl loop");
    onItsWorker("raw socket on a worker thread, wall", "raw socket on a worker thread, client CPU", rawWorker,
                rawLoop, "raw socket in the loop");
    results.add("500 concurrent requests, succeeded", succeeded, "requests")
        .target("all " + std::to_string(concurrent), succeeded == concurrent);
    results.add("500 concurrent requests, time", burst, "ms");
    const int failures = warmFailures + curlLoop.failures + ours.failures + curlWorker.failures +
                         rawLoop.failures + rawWorker.failures;
    results.add("failed requests", failures, "requests").atMost(0);
    return results.finish();
}
