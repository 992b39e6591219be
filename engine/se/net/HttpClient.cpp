#include "se/net/HttpClient.h"

#include "se/base/Engine.h"
#include "se/base/Log.h"
#include "se/base/RefPtr.h"
#include "se/base/ThreadSafety.h"
#include "se/core/MainThreadQueue.h"
#include "se/net/CurlLibrary.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <string_view>
#include <strings.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace se {
// Named rather than anonymous: the client's private state below holds these types.
namespace http_detail {

// What the worker needs of a request, copied on the sending thread so that the worker
// never touches the request object itself.
struct Transfer {
    Transfer() = default;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    // A header list exists only once the worker has opened libcurl.
    ~Transfer() {
        if (headerList)
            curlLibrary()->slist_free_all(headerList);
    }

    RefPtr<HttpRequest> request;
    std::string key; // of the reply on the main-thread queue
    std::string url;
    std::string origin; // what the connection limit counts per: scheme, host and port
    uint64_t order = 0; // when the worker took it, for turns across origins
    HttpRequest::Type type = HttpRequest::Type::GET;
    std::vector<char> data;
    std::vector<std::string> headers;
    long connectTimeoutMs = 0;
    long totalTimeoutMs = 0;
    size_t maxBodyBytes = HttpRequest::kDefaultMaxResponseBytes;
    bool tooLarge = false;

    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    std::vector<char> body;
    char error[CURL_ERROR_SIZE] = {};
};

using Outcome = HttpExchange;

constexpr size_t kGrowInPlaceBytes = 256u << 10;
constexpr size_t kReserveWholeLimitBytes = 64u << 20;

// Returning less than it was given aborts the transfer (CURLE_WRITE_ERROR).
size_t appendBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (n > t->maxBodyBytes - t->body.size()) {
        t->tooLarge = true;
        return 0;
    }
    if (t->body.capacity() == 0) {
        // The announced length (already checked against the limit) sizes the buffer once;
        // the spare byte lets the reader terminate the text in place.
        curl_off_t announced = -1;
        curlLibrary()->easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (announced > 0 && static_cast<size_t>(announced) <= t->maxBodyBytes)
            t->body.reserve(static_cast<size_t>(announced) + 1);
    }
    if (t->body.size() + n >= t->body.capacity()) {
        // Small bodies grow as usual; a large one of unknown length takes the whole (modest)
        // limit at once: pages are only touched as bytes arrive, and no growing copy doubles
        // the peak.
        const size_t doubled = 2 * t->body.capacity() + n;
        const bool whole = doubled >= kGrowInPlaceBytes && t->maxBodyBytes <= kReserveWholeLimitBytes;
        t->body.reserve(std::min(t->maxBodyBytes, whole ? t->maxBodyBytes : doubled) + 1);
    }
    t->body.insert(t->body.end(), data, data + n);
    return n;
}

bool hasHeader(const std::vector<std::string>& headers, const char* name) {
    const size_t len = std::strlen(name);
    for (const auto& h : headers)
        if (h.size() >= len && strncasecmp(h.c_str(), name, len) == 0)
            return true;
    return false;
}

// The request's header lines as libcurl takes them.
curl_slist* headerListOf(const CurlLibrary& curl, const std::vector<std::string>& headers) {
    curl_slist* list = nullptr;
    for (const auto& h : headers)
        list = curl.slist_append(list, h.c_str());
    // Large bodies would otherwise wait for a 100-continue that some servers never send.
    if (!hasHeader(headers, "Expect:"))
        list = curl.slist_append(list, "Expect:");
    return list;
}

// "scheme://host:port" of a URL, lower-cased, the default port left out, the user name dropped:
// transfers with the same origin share one host's connections.
std::string originOf(const std::string& url) {
    const size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos)
        return url;
    const size_t hostStart = schemeEnd + 3;
    const size_t hostEnd = std::min(url.find_first_of("/?#", hostStart), url.size());
    const size_t at = url.rfind('@', hostEnd - 1);
    const size_t from = at != std::string::npos && at >= hostStart ? at + 1 : hostStart;
    std::string origin = url.substr(0, hostStart) + url.substr(from, hostEnd - from);
    std::transform(origin.begin(), origin.end(), origin.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    struct DefaultPort {
        std::string_view scheme, port;
    };
    for (const DefaultPort& d : {DefaultPort{"http://", ":80"}, DefaultPort{"https://", ":443"}}) {
        const std::string_view o = origin;
        if (o.size() > d.scheme.size() + d.port.size() && o.substr(0, d.scheme.size()) == d.scheme &&
            o.substr(o.size() - d.port.size()) == d.port)
            origin.resize(origin.size() - d.port.size());
    }
    return origin;
}

// Beyond these, transfers wait in the client, in the order they were sent, for one to end. The
// client keeps the count itself rather than leave it to libcurl, whose own queue of waiting
// transfers can miss a wake-up and leave them idle until its next timer.
constexpr int kMaxPerOrigin = 16;
constexpr size_t kMaxActive = 64;

} // namespace http_detail

using namespace http_detail;

struct HttpClient::Impl {
    HttpClient* owner = nullptr;
    // Its engine's queue, which outlives the worker.
    MainThreadQueue* mainQueue = nullptr;
    // Set by openCurl(): on the worker, or before it starts when libcurl's wake-up is needed.
    const CurlLibrary* curl = nullptr;
    CURLM* multi = nullptr;
    std::thread worker;
    std::atomic<int> connectTimeout{10};
    std::atomic<int> readTimeout{30};
    std::atomic<size_t> inFlight{0};
    HttpTap* tap = nullptr; // main thread
    // Cleared when the client goes; replies already queued for the main thread check it.
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);

    Mutex mutex;
    std::vector<std::unique_ptr<Transfer>> incoming SE_GUARDED_BY(mutex);
    bool stopping SE_GUARDED_BY(mutex) = false;
    // Why no transfer can be made (libcurl missing): every send fails with it from then on.
    std::string unavailable SE_GUARDED_BY(mutex);

    // The worker's wake-up: an eventfd among the descriptors of its curl_multi_poll (one write
    // and one read, where curl_multi_wakeup's socket pair costs a send and two reads). `asleep`
    // is set just before the worker looks at the queue a last time and polls: a sender writes
    // only when it is set, so a send that finds the worker still busy costs no system call.
    int wakeFd = -1;
    std::atomic<bool> asleep{false};
    void wakeWorker();
    void wakeWorkerNow();

    // Worker-owned.
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> active;
    // Per origin: its transfers under way and those waiting for room, in the order sent.
    struct Origin {
        int active = 0;
        std::deque<std::unique_ptr<Transfer>> waiting;
    };
    std::unordered_map<std::string, Origin> origins;
    size_t waitingCount = 0;
    uint64_t sent = 0;
    std::vector<CURL*> spareHandles;

    void run();
    bool openCurl();
    void refuse(std::unique_ptr<Transfer> t, const std::string& why);
    void queue(std::unique_ptr<Transfer> t);
    void startWaiting();
    void start(std::unique_ptr<Transfer> t);
    void finish(CURL* easy, CURLcode result);
    void deliver(std::unique_ptr<Transfer> t, CURLcode result);
    void releaseHandle(Transfer& t);
    void post(RefPtr<HttpRequest> request, Outcome out, const std::string& key);
};

void HttpClient::Impl::queue(std::unique_ptr<Transfer> t) {
    t->origin = originOf(t->url);
    t->order = sent++;
    origins[t->origin].waiting.push_back(std::move(t));
    ++waitingCount;
}

void HttpClient::Impl::startWaiting() {
    // The longest-waiting transfer whose origin has room goes first; there are only ever a few
    // origins, so a look at each is cheap.
    while (waitingCount > 0 && active.size() < kMaxActive) {
        Origin* next = nullptr;
        for (auto& [name, origin] : origins)
            if (!origin.waiting.empty() && origin.active < kMaxPerOrigin &&
                (!next || origin.waiting.front()->order < next->waiting.front()->order))
                next = &origin;
        if (!next)
            return;
        std::unique_ptr<Transfer> t = std::move(next->waiting.front());
        next->waiting.pop_front();
        --waitingCount;
        ++next->active;
        start(std::move(t));
    }
}

void HttpClient::Impl::start(std::unique_ptr<Transfer> t) {
    CURL* easy = nullptr;
    if (!spareHandles.empty()) {
        easy = spareHandles.back();
        spareHandles.pop_back();
    } else if ((easy = curl->easy_init())) {
        // What every transfer shares is set once per handle; everything below it is set for
        // each transfer, so nothing of the handle's last transfer carries over.
        curl->easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl->easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl->easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl->easy_setopt(easy, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
        curl->easy_setopt(easy, CURLOPT_WRITEFUNCTION, appendBody);
    }
    if (!easy) {
        deliver(std::move(t), CURLE_OUT_OF_MEMORY);
        return;
    }
    t->easy = easy;
    curl->easy_setopt(easy, CURLOPT_URL, t->url.c_str());
    curl->easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, t->connectTimeoutMs);
    curl->easy_setopt(easy, CURLOPT_TIMEOUT_MS, t->totalTimeoutMs);
    curl->easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
    // An announced length beyond the limit fails before any of the body is read (0: no limit).
    const bool limitFits = t->maxBodyBytes < static_cast<size_t>(std::numeric_limits<curl_off_t>::max());
    curl->easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                      limitFits ? static_cast<curl_off_t>(t->maxBodyBytes) : curl_off_t{0});
    curl->easy_setopt(easy, CURLOPT_ERRORBUFFER, t->error);
    curl->easy_setopt(easy, CURLOPT_PRIVATE, t.get());

    t->headerList = headerListOf(*curl, t->headers);
    curl->easy_setopt(easy, CURLOPT_HTTPHEADER, t->headerList);

    if (t->type == HttpRequest::Type::POST) {
        static const char empty[] = "";
        curl->easy_setopt(easy, CURLOPT_POST, 1L);
        curl->easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->data.size()));
        curl->easy_setopt(easy, CURLOPT_POSTFIELDS, t->data.empty() ? empty : t->data.data());
    } else {
        // The last transfer's body (freed since) must not stay set; HTTPGET then undoes the POST.
        curl->easy_setopt(easy, CURLOPT_POSTFIELDS, nullptr);
        curl->easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{-1});
        curl->easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }

    Transfer* raw = t.get();
    active.emplace(easy, std::move(t));
    const CURLMcode added = curl->multi_add_handle(multi, easy);
    if (added != CURLM_OK) {
        std::snprintf(raw->error, sizeof raw->error, "%s", curl->multi_strerror(added));
        finish(easy, CURLE_FAILED_INIT);
    }
}

void HttpClient::Impl::releaseHandle(Transfer& t) {
    if (t.easy) {
        curl->multi_remove_handle(multi, t.easy);
        spareHandles.push_back(t.easy);
        t.easy = nullptr;
    }
    curl->slist_free_all(t.headerList);
    t.headerList = nullptr;
}

void HttpClient::Impl::finish(CURL* easy, CURLcode result) {
    auto it = active.find(easy);
    if (it == active.end())
        return;
    std::unique_ptr<Transfer> t = std::move(it->second);
    active.erase(it);
    deliver(std::move(t), result);
}

void HttpClient::Impl::deliver(std::unique_ptr<Transfer> t, CURLcode result) {
    const auto origin = origins.find(t->origin);
    if (origin != origins.end() && --origin->second.active <= 0 && origin->second.waiting.empty())
        origins.erase(origin);
    Outcome out;
    if (t->easy)
        curl->easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &out.code);
    out.succeed = result == CURLE_OK && out.code >= 200 && out.code < 300;
    out.tooLarge = t->tooLarge || result == CURLE_FILESIZE_EXCEEDED;
    if (out.tooLarge) {
        out.error = "reply longer than " + std::to_string(t->maxBodyBytes) + " bytes";
        // What was read of it is of no use to anyone.
        t->body = {};
    } else if (result != CURLE_OK)
        out.error = t->error[0] ? t->error : curl->easy_strerror(result);
    else if (!out.succeed)
        out.error = "HTTP status " + std::to_string(out.code);
    out.body = std::move(t->body);

    // Posted before the handle is put back, so that the main thread wakes while the worker
    // tidies up.
    post(std::move(t->request), std::move(out), t->key);
    releaseHandle(*t);
}

// The request moves into the posted function, so it is released on the main thread (or wherever
// the queue drops it), never on the worker.
void HttpClient::Impl::post(RefPtr<HttpRequest> request, Outcome out, const std::string& key) {
    mainQueue->post(
        [alive = alive, owner = owner, request = std::move(request), out = std::move(out), key]() mutable {
            if (!alive->load())
                return;
            owner->m_impl->inFlight.fetch_sub(1);
            if (HttpTap* watching = owner->m_impl->tap)
                watching->replied(key, *request, out);
            auto* response = new HttpResponse(request.get());
            response->setSucceed(out.succeed);
            response->setTooLarge(out.tooLarge);
            response->setResponseCode(out.code);
            response->setResponseData(std::move(out.body));
            response->setErrorBuffer(std::move(out.error));
            // Read now, not at send time: replacing it before delivery detaches the request.
            const HttpRequest::ResponseCallback callback = request->getResponseCallback();
            if (callback) {
                try {
                    callback(owner, response);
                } catch (const std::exception& e) {
                    SE_ERROR("http: reply handler for %s threw: %s", request->getUrl().c_str(), e.what());
                } catch (...) {
                    SE_ERROR("http: reply handler for %s threw", request->getUrl().c_str());
                }
            }
            response->release();
        },
        key);
}

void HttpClient::Impl::wakeWorker() {
    if (asleep.exchange(false))
        wakeWorkerNow();
}

void HttpClient::Impl::wakeWorkerNow() {
    if (wakeFd < 0) {
        if (multi) // no eventfd to be had: libcurl's own wake-up (no libcurl: the worker has ended)
            curl->multi_wakeup(multi);
        return;
    }
    const uint64_t one = 1;
    // Cannot fail short of a counter at its maximum, which still leaves the descriptor readable.
    [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);
}

bool HttpClient::Impl::openCurl() {
    if (multi)
        return true;
    std::string why;
    curl = curlLibrary(&why);
    if (curl && !(multi = curl->multi_init()))
        why = "curl_multi_init failed";
    if (multi)
        return true;
    std::vector<std::unique_ptr<Transfer>> waiting;
    {
        Lock lock(mutex);
        unavailable = "no HTTP: " + why;
        waiting.swap(incoming);
        why = unavailable;
    }
    SE_ERROR("http: %s", why.c_str());
    for (auto& t : waiting)
        refuse(std::move(t), why);
    return false;
}

void HttpClient::Impl::refuse(std::unique_ptr<Transfer> t, const std::string& why) {
    Outcome out;
    out.error = why;
    post(std::move(t->request), std::move(out), t->key);
}

void HttpClient::Impl::run() {
    // libcurl is read here rather than by the thread that made the client, which may be drawing
    // its first frame.
    if (!openCurl())
        return;
    std::vector<std::unique_ptr<Transfer>> batch;
    for (;;) {
        {
            Lock lock(mutex);
            if (stopping)
                break;
            batch.swap(incoming);
        }
        for (auto& t : batch)
            queue(std::move(t));
        batch.clear();

        // A new transfer's first step (sending the request on a kept connection) runs at once,
        // and so does that of one a finished transfer has made room for.
        for (bool roomMade = true; roomMade;) {
            startWaiting();
            int running = 0;
            curl->multi_perform(multi, &running);
            roomMade = false;
            int queued = 0;
            while (CURLMsg* msg = curl->multi_info_read(multi, &queued)) {
                if (msg->msg == CURLMSG_DONE) {
                    finish(msg->easy_handle, msg->data.result);
                    roomMade = waitingCount > 0;
                }
            }
        }

        // From here on a send writes the eventfd; one queued before it is taken now instead.
        asleep.store(true);
        {
            Lock lock(mutex);
            if (stopping || !incoming.empty()) {
                asleep.store(false);
                continue;
            }
        }
        // Sleeps until a socket is ready, a timer of libcurl's is due or a send wakes it; a
        // wake-up written before the poll is not lost, it ends the poll at once. The timeout
        // only bounds how late a stop is noticed if its wake-up were lost.
        curl_waitfd wake{wakeFd, CURL_WAIT_POLLIN, 0};
        curl->multi_poll(multi, &wake, wakeFd >= 0 ? 1 : 0, 1000, nullptr);
        asleep.store(false);
        if (wake.revents) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t got = ::read(wakeFd, &count, sizeof count);
        }
    }
}

HttpClient::HttpClient(Engine& engine) : m_impl(std::make_unique<Impl>()) {
    m_impl->owner = this;
    m_impl->mainQueue = &engine.mainQueue();
    m_impl->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_impl->wakeFd < 0)
        m_impl->openCurl(); // libcurl's own wake-up needs the multi handle before anyone sends
    m_impl->worker = std::thread([impl = m_impl.get()] { impl->run(); });
}

HttpClient::~HttpClient() {
    m_impl->alive->store(false);
    {
        Lock lock(m_impl->mutex);
        m_impl->stopping = true;
    }
    m_impl->wakeWorkerNow();
    m_impl->worker.join();
    // The worker has ended: what it left is cleaned up here, on the destroying thread.
    for (auto& [easy, t] : m_impl->active)
        m_impl->releaseHandle(*t);
    m_impl->active.clear();
    m_impl->origins.clear();
    {
        Lock lock(m_impl->mutex);
        m_impl->incoming.clear();
    }
    for (CURL* easy : m_impl->spareHandles)
        m_impl->curl->easy_cleanup(easy);
    if (m_impl->multi)
        m_impl->curl->multi_cleanup(m_impl->multi);
    if (m_impl->wakeFd >= 0)
        ::close(m_impl->wakeFd);
}

HttpClient& Engine::http() {
    return service<HttpClient>(Slot::Http, [this] { return new HttpClient(*this); });
}

HttpClient* HttpClient::getInstance() {
    return &Engine::current().http();
}

void HttpClient::destroyInstance() {
    Engine::current().drop(Engine::Slot::Http);
}

void HttpClient::sendImmediate(HttpRequest* request) {
    SE_ASSERT_MAIN_THREAD();
    if (!request)
        return;
    std::string key = m_impl->mainQueue->newKey();
    if (HttpTap* tap = m_impl->tap) {
        tap->sent(key, *request);
        Outcome answered;
        if (tap->answer(key, *request, answered)) {
            m_impl->inFlight.fetch_add(1);
            m_impl->post(RefPtr<HttpRequest>(request), std::move(answered), key);
            return;
        }
    }
    auto t = std::make_unique<Transfer>();
    t->request = request;
    t->key = std::move(key);
    t->url = request->getUrl();
    t->type = request->getRequestType();
    t->headers = request->getHeaders();
    t->data = request->getRequestData();
    t->maxBodyBytes = request->getMaxResponseBytes();
    t->connectTimeoutMs = 1000L * m_impl->connectTimeout.load();
    t->totalTimeoutMs = 1000L * m_impl->readTimeout.load();
    m_impl->inFlight.fetch_add(1);
    std::string unavailable;
    {
        Lock lock(m_impl->mutex);
        if (m_impl->unavailable.empty())
            m_impl->incoming.push_back(std::move(t));
        else
            unavailable = m_impl->unavailable;
    }
    if (t)
        m_impl->refuse(std::move(t), unavailable);
    else
        m_impl->wakeWorker();
}

void HttpClient::setTimeoutForConnect(int seconds) {
    m_impl->connectTimeout.store(seconds);
}
int HttpClient::getTimeoutForConnect() const {
    return m_impl->connectTimeout.load();
}
void HttpClient::setTimeoutForRead(int seconds) {
    m_impl->readTimeout.store(seconds);
}
int HttpClient::getTimeoutForRead() const {
    return m_impl->readTimeout.load();
}
void HttpClient::setTap(HttpTap* tap) {
    SE_ASSERT_MAIN_THREAD();
    m_impl->tap = tap;
}

size_t HttpClient::getInFlightCount() const {
    return m_impl->inFlight.load();
}

} // namespace se
