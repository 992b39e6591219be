// Our HTTP client against a plain libcurl loop on the same loopback server, callback to
// callback including the hop to the main thread, plus a burst of concurrent requests.
#include "LoopbackServer.h"
#include "Results.h"

#include "base/RefPtr.h"
#include "core/MainThreadQueue.h"
#include "net/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <time.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
const char* const kBody = "MemberID=U2FtcGxlTWVtYmVy&Type=17";
const char* const kFormType = "Content-Type: application/x-www-form-urlencoded; charset=utf-8";

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// CPU time of the whole process (every thread: the client's, the server's, the main loop's).
double processCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return 1e3 * static_cast<double>(ts.tv_sec) + 1e-6 * static_cast<double>(ts.tv_nsec);
}

struct Cost {
    double wallMs = 0;
    double cpuMs = 0;
};

// Wall and process CPU time of one run of `body`.
template <typename Body> Cost measure(Body&& body) {
    const auto start = Clock::now();
    const double cpu = processCpuMs();
    body();
    return {msSince(start), processCpuMs() - cpu};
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
    curl_global_init(CURL_GLOBAL_DEFAULT);
    se::test::LoopbackServer server(64);
    const std::string url = server.url("/echo");
    constexpr int sequential = 1000, concurrent = 500, rounds = 5;

    int warmFailures = 0;
    plainCurl(url, 50, &warmFailures);
    oursSequential(url, 50, &warmFailures);

    // Alternate the two and compare medians, so that neither pays for a cold start or a noisy moment.
    std::vector<double> curlMs, ourMs, curlCpu, ourCpu;
    int curlFailures = 0, ourFailures = 0;
    for (int r = 0; r < rounds; ++r) {
        const Cost c = plainCurl(url, sequential, &curlFailures);
        const Cost o = oursSequential(url, sequential, &ourFailures);
        curlMs.push_back(c.wallMs);
        curlCpu.push_back(c.cpuMs);
        ourMs.push_back(o.wallMs);
        ourCpu.push_back(o.cpuMs);
    }
    constexpr double kTarget = 1.30;
    const double wallRatio = median(ourMs) / median(curlMs), cpuRatio = median(ourCpu) / median(curlCpu);
    auto spread = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return std::make_pair(v.front(), v.back());
    };
    auto row = [&](const char* what, const std::vector<double>& wall, const std::vector<double>& cpu,
                   int failures) {
        const auto [wLo, wHi] = spread(wall);
        const auto [cLo, cHi] = spread(cpu);
        std::printf(
            "http: %d sequential POSTs, %s: wall %.1f ms (%.1f us each, %.1f-%.1f), process CPU %.1f ms "
            "(%.1f us each, %.1f-%.1f), failures %d\n",
            sequential, what, median(wall), 1000.0 * median(wall) / sequential, wLo, wHi, median(cpu),
            1000.0 * median(cpu) / sequential, cLo, cHi, failures);
    };
    row("plain libcurl easy loop", curlMs, curlCpu, curlFailures);
    row("se::HttpClient callback to callback", ourMs, ourCpu, ourFailures);
    std::printf(
        "http: wall ratio %.2f, CPU ratio %.2f (targets <= %.2f each), medians of %d alternating rounds\n",
        wallRatio, cpuRatio, kTarget, rounds);
    // CPU per request is what a busy wait anywhere (worker or main loop) would inflate.
    const bool cpuWithinTarget = cpuRatio <= kTarget;
    const bool wallWithinTarget = wallRatio <= kTarget;
    if (!cpuWithinTarget)
        std::printf("http: MISSED: CPU time per request %.1f us against %.1f us of the libcurl loop\n",
                    1000.0 * median(ourCpu) / sequential, 1000.0 * median(curlCpu) / sequential);
    if (!wallWithinTarget)
        std::printf("http: MISSED: wall time ratio %.2f\n", wallRatio);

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
    results.add("1,000 sequential POSTs, process CPU", median(ourCpu), "ms")
        .baseline("plain libcurl loop", median(curlCpu))
        .ratioAtMost(kTarget)
        .spreadOf(ourCpu);
    results.add("500 concurrent requests, succeeded", succeeded, "requests")
        .target("all " + std::to_string(concurrent), succeeded == concurrent);
    results.add("500 concurrent requests, time", burst, "ms");
    results.add("failed requests", warmFailures + curlFailures + ourFailures, "requests").atMost(0);
    return results.finish();
}
