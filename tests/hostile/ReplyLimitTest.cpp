/*
 * Checks the HTTP client's limit on the size of a reply, from both ends of the connection. fetch()
 * sends one request and copies what the callback reports, while the server records how much it
 * could send and whether the client left early. The cases cover a body right at the limit, one
 * byte above it, a huge announced length and a stream without a length. A last test does the same
 * with the limit a request has by default.
 */
#include "FaultServer.h"
#include "MainThreadPump.h"

#include "se/base/RefPtr.h"
#include "se/net/HttpClient.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace {

using sorvane::test::FaultServer;

constexpr size_t kLimit = 1u << 20;

struct Outcome {
    bool succeed = false;
    bool tooLarge = false;
    size_t bodySize = 0;
    std::string error;
};

// Sends one GET with the test's limit and runs main-thread work until its reply is delivered.
std::optional<Outcome> fetch(const std::string& url, size_t limit = kLimit) {
    // Stays empty if no reply is delivered in time, which callers check before reading it. The
    // callback copies plain values, so nothing here refers to the response afterwards.
    std::optional<Outcome> outcome;
    se::RefPtr<se::HttpRequest> request = se::makeRef<se::HttpRequest>();
    request->setUrl(url);
    request->setMaxResponseBytes(limit);
    request->setResponseCallback([&outcome](se::HttpClient*, se::HttpResponse* response) {
        outcome = Outcome{response->isSucceed(), response->isTooLarge(), response->getResponseData()->size(),
                          response->getErrorBuffer()};
    });
    se::HttpClient::getInstance()->sendImmediate(request.get());
    sorvane::test::deliverUntil([&outcome] { return outcome.has_value(); });
    return outcome;
}

struct LimitCase {
    const char* name;
    FaultServer::Fault fault;
    // Zero for the two streaming faults, whose size comes from the plan's streamBytes.
    size_t bodySize; // of a planned Reply
    bool fits;
};

class ReplyLimitTest : public ::testing::TestWithParam<LimitCase> {
protected:
    // Runs before the server member is destroyed, so the client goes first, and the next test
    // starts with a new one.
    void TearDown() override { se::HttpClient::destroyInstance(); }
    FaultServer server;
};

TEST_P(ReplyLimitTest, ReplyBeyondTheLimitFailsAndItsTransferIsCutShort) {
    const LimitCase& c = GetParam();
    ASSERT_TRUE(server.running());
    FaultServer::Plan plan;
    plan.fault = c.fault;
    plan.body = std::string(c.bodySize, 'b');
    server.setPlan(plan);

    const std::optional<Outcome> outcome = fetch(server.baseUrl() + "reply");
    ASSERT_TRUE(outcome.has_value());
    // The server records an exchange after closing its connection, which can be later than the
    // client's callback, so the list is read only after this wait.
    ASSERT_TRUE(server.waitForExchanges(1));
    const FaultServer::Exchange ex = server.exchanges().at(0);
    // The limit is inclusive: 1048576 bytes pass and 1048577 fail. For the one-byte case only the
    // client's side is checked, as the socket buffers may take the whole body before the client
    // leaves.
    if (c.fits) {
        EXPECT_TRUE(outcome->succeed) << outcome->error;
        EXPECT_FALSE(outcome->tooLarge);
        EXPECT_EQ(outcome->bodySize, c.bodySize);
        return;
    }
    EXPECT_FALSE(outcome->succeed);
    EXPECT_TRUE(outcome->tooLarge) << outcome->error;
    EXPECT_EQ(outcome->bodySize, 0u); // nothing of it is handed on
    EXPECT_NE(outcome->error.find("longer than"), std::string::npos) << outcome->error;
    if (c.fault == FaultServer::Fault::AnnouncedHuge) {
        // Refused on its announced length: the client left without waiting for any of the body.
        EXPECT_TRUE(ex.peerLeftEarly);
        EXPECT_EQ(ex.bodyBytesSent, 0u);
    }
    if (c.fault == FaultServer::Fault::Endless) {
        EXPECT_TRUE(ex.peerLeftEarly);
        EXPECT_LT(ex.bodyBytesSent, plan.streamBytes);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ReplyLimitTest,
    ::testing::Values(LimitCase{"ExactlyTheLimit", FaultServer::Fault::Reply, kLimit, true},
                      LimitCase{"OneByteOver", FaultServer::Fault::Reply, kLimit + 1, false},
                      LimitCase{"AnnouncedTwoHundredMegabytes", FaultServer::Fault::AnnouncedHuge, 0, false},
                      LimitCase{"TwoHundredMegabytesWithoutLength", FaultServer::Fault::Endless, 0, false}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// A stream without a length passes the bound only as bytes arrive, so this also shows that the
// default lies below 200 MiB.
TEST(ReplyLimitDefaultTest, DownloadsHaveABoundWithoutBeingToldOne) {
    EXPECT_EQ(se::HttpRequest().getMaxResponseBytes(), se::HttpRequest::kDefaultMaxResponseBytes);
    FaultServer server;
    ASSERT_TRUE(server.running());
    FaultServer::Plan plan;
    plan.fault = FaultServer::Fault::Endless;
    server.setPlan(plan);
    const std::optional<Outcome> outcome =
        fetch(server.baseUrl() + "image.png", se::HttpRequest().getMaxResponseBytes());
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->tooLarge);
    ASSERT_TRUE(server.waitForExchanges(1));
    EXPECT_TRUE(server.exchanges().at(0).peerLeftEarly);
    // There is no fixture here, so the client is destroyed by hand, before the local server goes
    // out of scope.
    se::HttpClient::destroyInstance();
}

} // namespace
