// Our HTTP client against a plain libcurl loop on the same loopback server, callback to
// callback including the hop to the main thread, plus a burst of concurrent requests.
#include "LoopbackServer.h"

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

size_t discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

// Sequential POSTs on one reused easy handle: the floor for what any client can do.
double plainCurl(const std::string& url, int count, int* failures) {
    CURL* easy = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, kFormType);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, kBody);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        long code = 0;
        if (curl_easy_perform(easy) != CURLE_OK ||
            (curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code), code != 200))
            ++*failures;
    }
    const double ms = msSince(start);
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    return ms;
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

// Each callback sends the next request; the frame loop runs uncapped.
double oursSequential(const std::string& url, int count, int* failures) {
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
    const auto start = Clock::now();
    sendNext();
    while (done < count)
        se::MainThreadQueue::instance().runPending();
    return msSince(start);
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
        se::MainThreadQueue::instance().runPending();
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
    std::vector<double> curlMs, ourMs;
    int curlFailures = 0, ourFailures = 0;
    for (int r = 0; r < rounds; ++r) {
        curlMs.push_back(plainCurl(url, sequential, &curlFailures));
        ourMs.push_back(oursSequential(url, sequential, &ourFailures));
    }
    const double medianCurl = median(curlMs), medianOurs = median(ourMs);
    std::printf("http: %d sequential POSTs, plain libcurl easy loop: %.1f ms (%.1f us each), failures %d\n",
                sequential, medianCurl, 1000.0 * medianCurl / sequential, curlFailures);
    std::printf("http: %d sequential POSTs, se::HttpClient callback to callback: %.1f ms (%.1f us each), "
                "failures %d\n",
                sequential, medianOurs, 1000.0 * medianOurs / sequential, ourFailures);
    std::printf("http: overhead ratio %.2f (target <= 1.30), medians of %d alternating rounds\n",
                medianOurs / medianCurl, rounds);

    int completed = 0, succeeded = 0;
    const double burst = oursConcurrent(url, concurrent, &completed, &succeeded);
    std::printf("http: %d concurrent requests: %d completed, %d succeeded in %.1f ms\n", concurrent,
                completed, succeeded, burst);

    se::HttpClient::destroyInstance();
    se::MainThreadQueue::instance().runPending();
    curl_global_cleanup();
    const bool ok = warmFailures == 0 && curlFailures == 0 && ourFailures == 0 && succeeded == concurrent;
    return ok ? 0 : 1;
}
