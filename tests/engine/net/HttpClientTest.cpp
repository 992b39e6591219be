/*
 * Sends real requests to a server on the loopback interface and checks what arrives there and what
 * comes back. A request goes out through the client, its transfer runs in the background, and the
 * reply waits in the main-thread queue until the test pumps it; only then does the callback fill a
 * slot the test reads. The server is shared by the tests of a suite, while the client is destroyed
 * after each test, so timeouts and connections don't carry over. Several tests rely on the gap
 * between a finished transfer and its delivered reply.
 */
#include "LoopbackServer.h"
#include "MainThreadPump.h"

#include "se/base/Engine.h"
#include "se/base/RefPtr.h"
#include "se/core/MainThreadQueue.h"
#include "se/net/HttpClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using se::HttpClient;
using se::HttpRequest;
using se::HttpResponse;
using se::makeRef;
using se::RefPtr;

const char* const kFormType = "Content-Type: application/x-www-form-urlencoded; charset=utf-8";

// Runs main-thread work as it arrives until done() holds (bounded only against a reply that never comes).
bool pumpUntil(const std::function<bool()>& done) {
    return sorvane::test::deliverUntil(done);
}

// A copy of what the callback saw, for checks made after it has returned. The code starts at -1 so
// that a reply that never came differs from one without an HTTP status, which has code 0.
struct Reply {
    bool succeed = false;
    long code = -1;
    std::string data;
    std::string error;
    std::string tag;
    bool onMainThread = false;
    bool sameRequest = false;
};

// Sends a request whose callback stores what it saw into *slot.
RefPtr<HttpRequest> send(const std::string& url, HttpRequest::Type type,
                         std::shared_ptr<std::optional<Reply>> slot,
                         std::optional<std::string> data = std::nullopt,
                         std::vector<std::string> headers = {kFormType}) {
    RefPtr<HttpRequest> request = makeRef<HttpRequest>();
    request->setUrl(url);
    request->setRequestType(type);
    request->setHeaders(std::move(headers));
    // Skipped when there is no data, because a request without data and one with zero bytes of
    // data are different states.
    if (data)
        request->setRequestData(data->data(), data->size());
    // Taken on the sending thread, which is the test's main thread; the callback compares its own
    // thread with it.
    const auto mainId = std::this_thread::get_id();
    // A plain pointer on purpose: a RefPtr captured in the request's own callback would make the
    // request hold itself, and the tests that expect a reference count of 1 would fail. The slot
    // is shared by value instead, so it exists for as long as the callback does.
    HttpRequest* raw = request.get();
    request->setResponseCallback([slot, mainId, raw](HttpClient*, HttpResponse* response) {
        Reply r;
        r.succeed = response->isSucceed();
        r.code = response->getResponseCode();
        // Copied as a range and not as a C string, so zero bytes in the body survive.
        r.data.assign(response->getResponseData()->begin(), response->getResponseData()->end());
        r.error = response->getErrorBuffer();
        r.tag = response->getHttpRequest()->getTag();
        r.onMainThread = std::this_thread::get_id() == mainId;
        r.sameRequest = response->getHttpRequest() == raw;
        *slot = r;
    });
    HttpClient::getInstance()->sendImmediate(request.get());
    return request;
}

// The blocking form of send. If no reply comes, the failure is recorded and a default Reply with
// code -1 is returned, so the caller's checks fail without reading an empty slot.
Reply exchange(const std::string& url, HttpRequest::Type type, std::optional<std::string> data = std::nullopt,
               std::vector<std::string> headers = {kFormType}) {
    auto slot = std::make_shared<std::optional<Reply>>();
    auto request = send(url, type, slot, std::move(data), std::move(headers));
    EXPECT_TRUE(pumpUntil([&] { return slot->has_value(); })) << url;
    return slot->value_or(Reply{});
}

// Requests sent at once, the i-th made by make(i, its reply slot), and where their replies land.
struct Batch {
    // Entry i here belongs to entry i of requests.
    std::vector<std::shared_ptr<std::optional<Reply>>> slots;
    std::vector<RefPtr<HttpRequest>> requests;
};
// The requests go out in index order from the calling thread. No main-thread work is pumped in
// between, so no callback has run when the batch is returned.
template <typename Make> Batch sendAll(int count, Make make) {
    Batch batch;
    for (int i = 0; i < count; ++i) {
        batch.slots.push_back(std::make_shared<std::optional<Reply>>());
        batch.requests.push_back(make(i, batch.slots.back()));
    }
    return batch;
}

// Leaving the port at zero lets the system pick a free one, and getsockname reads back which it
// was. The socket never listens and is closed before the return, so a connection to that port is
// refused.
int unusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    // The address holds the port in network byte order.
    return ntohs(addr.sin_port);
}

class HttpClientTest : public ::testing::Test {
protected:
    // Runs once for each suite, including those of the derived classes with parameters. Suites run
    // one after another, so the single static pointer is enough: each suite deletes its server
    // before the next makes its own.
    static void SetUpTestSuite() { s_server = new se::test::LoopbackServer(); }
    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
    }
    void TearDown() override {
        // The client goes first, then the queue is emptied: replies that were already waiting run
        // here without a client, and not in the middle of the next test.
        HttpClient::destroyInstance();
        se::Engine::current().mainQueue().runPending();
    }
    static se::test::LoopbackServer* s_server;
};
se::test::LoopbackServer* HttpClientTest::s_server = nullptr;

struct PostCase {
    const char* name;
    // No value means that no data is set on the request at all, while an empty string sets data of
    // length zero. Both must reach the server as an empty body.
    std::optional<std::string> body;
    // The test server caps form bodies at 8 KiB, so the large body goes as plain bytes.
    std::string contentType = "application/x-www-form-urlencoded; charset=utf-8";
};

class HttpClientPostTest : public HttpClientTest, public ::testing::WithParamInterface<PostCase> {};

TEST_P(HttpClientPostTest, BodyAndHeadersArriveByteForByteAndComeBackOnTheMainThread) {
    const PostCase& c = GetParam();
    const Reply r = exchange(s_server->url("/echo"), HttpRequest::Type::POST, c.body,
                             {"Content-Type: " + c.contentType, "X-Sorvane-Test: a=1; b=\"two\""});
    // Read after the reply has come, so the server has finished recording this exchange.
    const auto got = s_server->lastReceived();
    const std::string expected = c.body.value_or("");
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.body.size(), expected.size());
    // Compared inside EXPECT_TRUE, so a mismatch in the body of 300000 bytes doesn't print both
    // copies; the size check above gives the first hint.
    EXPECT_TRUE(got.body == expected);
    EXPECT_EQ(got.contentType, c.contentType);
    EXPECT_EQ(got.customHeader, "a=1; b=\"two\"");
    EXPECT_TRUE(r.succeed) << r.error;
    EXPECT_EQ(r.code, 200);
    EXPECT_TRUE(r.data == expected);
    EXPECT_TRUE(r.onMainThread);
    EXPECT_TRUE(r.sameRequest);
}

// The body with zero bytes is built with its length, 4, since the constructor without a length
// would stop after the "a".
INSTANTIATE_TEST_SUITE_P(Bodies, HttpClientPostTest,
                         ::testing::Values(PostCase{"NoData", std::nullopt}, PostCase{"Empty", std::string()},
                                           PostCase{"Form", std::string("MemberID=aB+/c==&Type=17")},
                                           PostCase{"Utf8", std::string("Name=\xec\x98\xa4\xeb\xa5\x98")},
                                           PostCase{"ZeroByte", std::string("a\0b\0", 4)},
                                           PostCase{"Large", std::string(300000, 'x'),
                                                    "application/octet-stream"}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(HttpClientTest, GetOfABinaryFileKeepsEveryByte) {
    const Reply r = exchange(s_server->url("/binary"), HttpRequest::Type::GET);
    EXPECT_TRUE(r.succeed) << r.error;
    EXPECT_EQ(r.code, 200);
    EXPECT_EQ(r.data, se::test::LoopbackServer::binaryBody());
}

TEST_F(HttpClientTest, ResponseBodyWithAZeroByteKeepsIt) {
    const Reply r = exchange(s_server->url("/zero"), HttpRequest::Type::GET);
    EXPECT_TRUE(r.succeed);
    // The length 3 keeps the zero byte and the "b" in the expected string as well.
    EXPECT_EQ(r.data, std::string("a\0b", 3));
}

struct FailureCase {
    const char* name;
    // A function and not a string, because the table is built before the suite has started its
    // server, when the port isn't known yet.
    std::function<std::string(se::test::LoopbackServer&)> url;
    // Zero where no HTTP status was received, as after a refused connection or a timeout.
    long code;
};

class HttpClientFailureTest : public HttpClientTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(HttpClientFailureTest, ReportsNoSuccess) {
    // Short limits, so the server that never answers costs this test little time. They are set on
    // the client that TearDown destroys, so later tests get the defaults again.
    HttpClient::getInstance()->setTimeoutForConnect(1);
    HttpClient::getInstance()->setTimeoutForRead(1);
    const Reply r = exchange(GetParam().url(*s_server), HttpRequest::Type::GET);
    EXPECT_FALSE(r.succeed);
    EXPECT_EQ(r.code, GetParam().code);
    // A reason is expected in each case, also when the server did answer, as with 404 and 302.
    EXPECT_FALSE(r.error.empty());
    EXPECT_TRUE(r.onMainThread);
}

// The redirect is reported with its own status, 302, which shows that the client didn't go on to
// the target. The file URL gives code 0 because the client doesn't fetch from anything but HTTP.
INSTANTIATE_TEST_SUITE_P(
    Cases, HttpClientFailureTest,
    ::testing::Values(FailureCase{"NotFound", [](auto& s) { return s.url("/missing"); }, 404},
                      FailureCase{"RedirectNotFollowed", [](auto& s) { return s.url("/redirect"); }, 302},
                      FailureCase{
                          "ConnectionRefused",
                          [](auto&) { return "http://127.0.0.1:" + std::to_string(unusedPort()) + "/"; }, 0},
                      FailureCase{"ServerNeverAnswers", [](auto& s) { return s.url("/hang"); }, 0},
                      FailureCase{"NotHttp", [](auto&) { return std::string("file:///etc/hostname"); }, 0}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// Detached before the transfer ends, and after it ended but before the main thread ran the reply.
class HttpClientDetachTest : public HttpClientTest, public ::testing::WithParamInterface<bool> {};

TEST_P(HttpClientDetachTest, DetachedRequestNeverReachesItsCallback) {
    const bool waitForReply = GetParam();
    auto slot = std::make_shared<std::optional<Reply>>();
    auto request = send(s_server->url("/echo"), HttpRequest::Type::POST, slot, std::string("x"));
    if (waitForReply) {
        // Waits until the reply is in the queue but doesn't run it. The transfer is then over
        // while the callback hasn't been called, which is the later of the two moments tested.
        ASSERT_TRUE(se::Engine::current().mainQueue().waitForPending(std::chrono::seconds(60)));
    }
    request->setResponseCallback(nullptr);
    // The count falls to zero although nobody listens any more: a detached request still has to be
    // finished on the client's side. Pumping runs the queued reply, which must find the callback
    // gone.
    EXPECT_TRUE(pumpUntil([] { return HttpClient::getInstance()->getInFlightCount() == 0; }));
    EXPECT_FALSE(slot->has_value());
    EXPECT_EQ(request->getReferenceCount(), 1); // the client let go of it
}

INSTANTIATE_TEST_SUITE_P(When, HttpClientDetachTest, ::testing::Values(false, true),
                         [](const auto& caseInfo) { return caseInfo.param ? "AfterTransfer" : "InFlight"; });

TEST_F(HttpClientTest, ManyConcurrentRequestsAllCompleteWithTheirOwnReplies) {
    constexpr int count = 200;
    const auto [slots, requests] = sendAll(count, [](int i, auto slot) {
        return send(s_server->url("/echo"), HttpRequest::Type::POST, slot, "n=" + std::to_string(i));
    });
    // Requests still waiting for their turn count as in flight too, and so do finished ones whose
    // reply hasn't been run on the main thread. Nothing has been pumped yet, so the count is the
    // full 200.
    EXPECT_EQ(HttpClient::getInstance()->getInFlightCount(), static_cast<size_t>(count));
    ASSERT_TRUE(pumpUntil([&] { return HttpClient::getInstance()->getInFlightCount() == 0; }));
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(slots[i]->has_value()) << i;
        EXPECT_TRUE((*slots[i])->succeed) << (*slots[i])->error;
        // Each body carries its index, so replies swapped between requests would show.
        EXPECT_EQ((*slots[i])->data, "n=" + std::to_string(i));
    }
}

// One host gets 16 exchanges at once; its other requests wait in the client for their turn while
// those to another host go on.
TEST_F(HttpClientTest, AHostGetsSixteenExchangesAtOnceWhileAnotherHostGoesOn) {
    // Four more than the limit of 16, so some have to wait in the client.
    constexpr int count = 20;
    const auto [slots, requests] = sendAll(
        count, [](int, auto slot) { return send(s_server->url("/hold"), HttpRequest::Type::GET, slot); });
    ASSERT_TRUE(s_server->waitUntilHeld(16));
    // The same server by another name is another host to the client.
    const Reply other = exchange("http://localhost:" + std::to_string(s_server->port()) + "/echo",
                                 HttpRequest::Type::POST, "x");
    EXPECT_TRUE(other.succeed) << other.error;
    EXPECT_EQ(other.data, "x");
    // The last four still haven't reached the server, although the exchange with the other name
    // was completed in the meantime.
    EXPECT_EQ(s_server->held(), 16);

    // Lets the held exchanges finish, which makes room for the four waiting ones.
    s_server->release();
    ASSERT_TRUE(pumpUntil([&] { return HttpClient::getInstance()->getInFlightCount() == 0; }));
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(slots[i]->has_value()) << i;
        EXPECT_TRUE((*slots[i])->succeed) << (*slots[i])->error;
        EXPECT_EQ((*slots[i])->data, "held");
    }
    // The highest number held at any moment, so it also covers the time after the release, when
    // the waiting requests moved up.
    EXPECT_EQ(s_server->mostHeld(), 16);
}

TEST_F(HttpClientTest, DestroyWithTransfersInFlightRunsNoCallbackAndReleasesEveryRequest) {
    // Even indexes go to /echo and odd ones to /hang, 20 of each, so the client is destroyed with
    // both finished and unfinished transfers.
    const auto [slots, requests] = sendAll(40, [](int i, auto slot) {
        return send(s_server->url(i % 2 ? "/hang" : "/echo"), HttpRequest::Type::POST, slot,
                    std::string("y"));
    });
    // At least one reply has reached the main-thread queue, not run yet; the hanging ones are in flight.
    ASSERT_TRUE(se::Engine::current().mainQueue().waitForPending(std::chrono::seconds(60)));
    HttpClient::destroyInstance();
    // Runs the replies that were queued before the client went. They must neither call back nor
    // touch the destroyed client.
    se::Engine::current().mainQueue().runPending();
    for (size_t i = 0; i < requests.size(); ++i) {
        EXPECT_FALSE(slots[i]->has_value()) << i;
        // Only the batch's own reference is left, so neither the client nor a queued reply still
        // holds the request.
        EXPECT_EQ(requests[i]->getReferenceCount(), 1) << i;
    }
    // A new client works after the old one has gone.
    const Reply r = exchange(s_server->url("/binary"), HttpRequest::Type::GET);
    EXPECT_TRUE(r.succeed);
}

// One request after another on one client, so each takes the easy handle the previous one gave
// back: nothing of a request (its headers, method, body, limit) or of how it ended (cut off,
// refused, an error status) may reach the next.
struct ReuseStep {
    // The defaults describe a plain GET that succeeds with 200, so a step names only what differs.
    // The steps use designated initializers, which must follow the order in which the members are
    // declared.
    const char* what;
    std::string path; // empty: a port nobody listens on
    HttpRequest::Type type = HttpRequest::Type::GET;
    std::vector<std::string> headers = {};
    std::optional<std::string> body = {};
    size_t maxBytes = HttpRequest::kDefaultMaxResponseBytes;
    long code = 200; // 0: no status at all
    bool tooLarge = false;
    // What the server saw of an exchange with /echo; no method: not an exchange with /echo.
    std::string seenMethod = {}, seenHeader = {}, seenBody = {}, seenType = {};
};

// The order of the steps is the test: each one that sets or breaks something is followed by one
// that would show a leftover. After the post with header "first" and body "a=1", for example, the
// bare GET must reach the server with no custom header, no body and no content type.
TEST_F(HttpClientTest, ReusedHandleCarriesNothingOverFromTheRequestBefore) {
    const std::string form = "application/x-www-form-urlencoded; charset=utf-8";
    const auto post = HttpRequest::Type::POST;
    const ReuseStep bareGet{.what = "bare get", .path = "/echo", .seenMethod = "GET"};
    // The step with a limit of 100 bytes is followed by a whole download under the default limit,
    // and the refused post by one that must send "b=2" and not "c=3". The second bare GET looks
    // for the header "second" of the step that got 404.
    const std::vector<ReuseStep> steps = {
        {.what = "post with a header",
         .path = "/echo",
         .type = post,
         .headers = {kFormType, "X-Sorvane-Test: first"},
         .body = "a=1",
         .seenMethod = "POST",
         .seenHeader = "first",
         .seenBody = "a=1",
         .seenType = form},
        bareGet,
        {.what = "cut off in the body", .path = "/stream", .maxBytes = 100, .tooLarge = true},
        {.what = "whole body after the cut", .path = "/binary"},
        {.what = "refused", .path = "", .type = post, .headers = {kFormType}, .body = "c=3", .code = 0},
        {.what = "post after the refusal",
         .path = "/echo",
         .type = post,
         .headers = {kFormType},
         .body = "b=2",
         .seenMethod = "POST",
         .seenBody = "b=2",
         .seenType = form},
        {.what = "error status", .path = "/missing", .headers = {"X-Sorvane-Test: second"}, .code = 404},
        bareGet,
    };
    for (const ReuseStep& step : steps) {
        SCOPED_TRACE(step.what);
        const std::string url = step.path.empty() ? "http://127.0.0.1:" + std::to_string(unusedPort()) + "/"
                                                  : s_server->url(step.path);
        RefPtr<HttpRequest> request = makeRef<HttpRequest>();
        request->setUrl(url);
        request->setRequestType(step.type);
        request->setHeaders(step.headers);
        if (step.body)
            request->setRequestData(step.body->data(), step.body->size());
        request->setMaxResponseBytes(step.maxBytes);
        std::optional<Reply> reply;
        bool tooLarge = false;
        request->setResponseCallback([&](HttpClient*, HttpResponse* response) {
            Reply r;
            r.succeed = response->isSucceed();
            r.code = response->getResponseCode();
            r.data.assign(response->getResponseData()->begin(), response->getResponseData()->end());
            r.error = response->getErrorBuffer();
            tooLarge = response->isTooLarge();
            reply = r;
        });
        HttpClient::getInstance()->sendImmediate(request.get());
        ASSERT_TRUE(pumpUntil([&] { return reply.has_value(); }));
        EXPECT_EQ(reply->code, step.code);
        // The status alone doesn't decide success: the response that was cut off has code 200 and
        // still counts as failed.
        EXPECT_EQ(reply->succeed, step.code == 200 && !step.tooLarge) << reply->error;
        EXPECT_EQ(tooLarge, step.tooLarge);
        if (step.path == "/binary") {
            EXPECT_EQ(reply->data, se::test::LoopbackServer::binaryBody());
        }
        if (step.tooLarge) {
            // The part received before the limit was hit isn't handed over.
            EXPECT_TRUE(reply->data.empty());
        }
        if (!step.seenMethod.empty()) {
            const auto seen = s_server->lastReceived();
            EXPECT_EQ(seen.method, step.seenMethod);
            EXPECT_EQ(seen.customHeader, step.seenHeader);
            EXPECT_EQ(seen.body, step.seenBody);
            EXPECT_EQ(seen.contentType, step.seenType);
            // The server echoes the body, so the reply to a GET must be empty; anything else would
            // be left from an earlier post.
            EXPECT_EQ(reply->data, step.type == HttpRequest::Type::POST ? step.seenBody : "");
        }
    }
}

TEST(HttpRequestTest, NoDataDiffersFromZeroLengthData) {
    RefPtr<HttpRequest> request = makeRef<HttpRequest>();
    EXPECT_FALSE(request->hasRequestData());
    // Zero bytes of data still count as data: the flag is set although the buffer is empty.
    request->setRequestData("", 0);
    EXPECT_TRUE(request->hasRequestData());
    EXPECT_TRUE(request->getRequestData().empty());
    // The length is passed along, so the zero byte in the middle doesn't end the data, and the
    // earlier empty data is replaced.
    request->setRequestData("a\0b", 3);
    EXPECT_EQ(std::string(request->getRequestData().begin(), request->getRequestData().end()),
              std::string("a\0b", 3));
    // Goes back to having no data at all, not to data of length zero.
    request->clearRequestData();
    EXPECT_FALSE(request->hasRequestData());
}

} // namespace
