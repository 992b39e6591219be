/*
 * Runs the app's requests against a server that breaks the protocol or sends unusable replies, and
 * checks that each request reports one failure and changes none of the stored data. A table of
 * request kinds is crossed with a table of faults, and each pair becomes a test case. The fixture
 * points the app at the server and fills the stores with known values, so a text snapshot taken
 * before and after a request shows whether anything was written. Further tests cover cut-off
 * transfers, stalls, a long but acceptable list, and values too long to encode.
 */
#include "FaultServer.h"
#include "Figures.h"
#include "RequestReceiver.h"
#include "SceneTest.h"

#include "app/net/NetManager.h"
#include "app/net/Sp_Apps.h"
#include "app/net/Sp_AppsADS.h"
#include "app/net/Sp_AppsADSDialog.h"
#include "app/net/Sp_AppsNum.h"
#include "app/net/Sp_MemberInfo.h"
#include "app/net/Sp_Start.h"
#include "app/net/Sp_UpdateCoinPurchase.h"
#include "app/net/Sp_UpdateOfferCoin.h"
#include "app/net/Stores.h"
#include "protocol/ServerConfig.h"
#include "se/net/HttpClient.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using sorvane::test::FaultServer;
using Fault = FaultServer::Fault;

using apptest::Receiver;

// Starts one request of a kind with the given text value (member id or package name) and
// returns what destroys it.
using Start = std::function<std::function<void()>(Receiver&, const char* value)>;

// The delegate is set before execute() because a request can fail inside that call, as the
// overlong values do. The returned function owns the request object and must be called exactly
// once, while the receiver still exists.
template <typename Sp, typename... Args> std::function<void()> launch(Receiver& r, Args... args) {
    auto* sp = new Sp();
    sp->delegate = &r;
    sp->execute(args...);
    return [sp] { delete sp; };
}

struct Kind {
    const char* name;
    Start start;
    // Picks the kinds that OverlongValueTest runs.
    bool encodesValue; // the value goes out base64-encoded
};

// The table is built once and lives until the program ends, so test cases can keep pointers to its
// entries. Order matters: tests take AppsNum as entry 0 and Apps as entry 1. OfferCoinAmount puts
// the value in the second argument, so that the amount's encoding is tested as well as the
// member's.
const std::vector<Kind>& kinds() {
    static const std::vector<Kind> all = {
        {"AppsNum", [](Receiver& r, const char*) { return launch<Sp_AppsNum>(r); }, false},
        {"Apps", [](Receiver& r, const char* v) { return launch<Sp_Apps>(r, v); }, true},
        {"MemberInfo", [](Receiver& r, const char* v) { return launch<Sp_MemberInfo>(r, v, ""); }, true},
        {"Start", [](Receiver& r, const char* v) { return launch<Sp_Start>(r, v); }, false},
        {"AppsADS", [](Receiver& r, const char* v) { return launch<Sp_AppsADS>(r, v); }, true},
        {"AppsADSDialog", [](Receiver& r, const char* v) { return launch<Sp_AppsADSDialog>(r, v); }, true},
        {"Purchase", [](Receiver& r, const char* v) { return launch<Sp_UpdateCoinPurchase>(r, v, "17"); },
         true},
        {"OfferCoinMember", [](Receiver& r, const char* v) { return launch<Sp_UpdateOfferCoin>(r, v, "50"); },
         true},
        {"OfferCoinAmount",
         [](Receiver& r, const char* v) { return launch<Sp_UpdateOfferCoin>(r, "member-1", v); }, true},
    };
    return all;
}

// Everything the requests write, as one comparable text.
std::string storesSnapshot() {
    // Lists enter by their size only, so an entry changed in place does not show here. With lists
    // that start empty, fillStores() gives a text beginning "3/1/1/1/1234/".
    std::string s = std::to_string(AppsInfo::AppsNum) + "/" + std::to_string(AppsInfo::AppsList.size()) +
                    "/" + std::to_string(AppsADSInfo::ADSList.size()) + "/" +
                    std::to_string(AppsADSInfo::ADSDialogList.size()) + "/" +
                    std::to_string(MemberInfo::Coin) + "/";
    for (int type : {17, 111, 21, 28, 29, 40, 45, 47})
        s += *MemberInfo::lockFlagForType(type) ? '1' : '0';
    return s + "/" + std::to_string(StartInfo::IsShow) + std::to_string(StartInfo::IsUpdate) +
           std::to_string(StartInfo::IsMTShow) + StartInfo::NoticeText + "/" +
           std::to_string(StartInfo::AppVersion);
}

// The values differ from those in the replies, such as 3 here against an AppsNum of 4 there, so a
// reply that is wrongly applied changes the snapshot, and so does a store that is cleared.
void fillStores() {
    AppsInfo::AppsNum = 3;
    AppsInfo::AppsList.pushBack(AppsInfoItem::create());
    AppsADSInfo::ADSList.pushBack(AppsADSInfoItem::create());
    AppsADSInfo::ADSDialogList.pushBack(AppsADSInfoItem::create());
    MemberInfo::Coin = 1234;
    MemberInfo::LockStatusType_2_8 = true;
    StartInfo::NoticeText = "before";
    StartInfo::AppVersion = 7;
}

class HostileFixture : public apptest::SceneTest {
protected:
    void SetUp() override {
        apptest::SceneTest::SetUp();
        ASSERT_TRUE(server.running());
        // The port is picked when the server starts, so the address can only be set once it runs.
        ASSERT_TRUE(ServerConfig::setBaseUrl(server.baseUrl()));
        fillStores();
    }
    void TearDown() override {
        se::HttpClient::destroyInstance();
        ServerConfig::resetToDefaults();
        apptest::SceneTest::TearDown();
    }
    // Runs one request of the kind to its callback.
    Receiver run(const Kind& kind, const char* value = "member-1") {
        // The request points at this local receiver, so it is destroyed before the receiver is
        // returned. The wait uses EXPECT because gtest's ASSERT macros need a function that
        // returns void.
        Receiver r;
        const std::function<void()> destroy = kind.start(r, value);
        EXPECT_TRUE(deliverUntil([&] { return r.done(); }));
        destroy();
        return r;
    }
    FaultServer server;
};

struct FaultCase {
    const char* name;
    FaultServer::Plan plan;
    int code; // the failure callback's code
};

// The brackets balance, so the text is well-formed and only its depth can get it refused: depth 2
// gives {"result":1,"List":[[]]}.
std::string nestingBomb(size_t depth) {
    return "{\"result\":1,\"List\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

// The fault stays at Reply, so the body goes out whole and with its right length.
FaultServer::Plan reply(std::string body, int status = 200, std::string headers = "") {
    FaultServer::Plan plan;
    plan.body = std::move(body);
    plan.status = status;
    plan.headers = std::move(headers);
    return plan;
}
// The default body is valid and would change the stores if it were accepted. It has 33 bytes:
// Truncated announces 66 and sends 33, while ShortLength announces 16, which end inside the
// "AppsNum" key.
FaultServer::Plan fault(Fault f, std::string body = "{\"result\":1,\"AppsNum\":4,\"Coin\":9}") {
    FaultServer::Plan plan = reply(std::move(body));
    plan.fault = f;
    return plan;
}

// A reply that cannot be used gives -999, while a well-formed refusal passes on its own negative
// result. In EmbeddedZeroInARefusal the explicit length of 14 keeps what follows the zero byte,
// and the literal is split so that "\0" and "5" are not read as one octal escape. The zero is
// expected to be skipped, giving -5.
const FaultCase kFaults[] = {
    {"AnnouncedTwoHundredMegabytes", fault(Fault::AnnouncedHuge), -999},
    {"TwoHundredMegabytesUnannounced", fault(Fault::Endless), -999},
    {"BodyJustOverTheLimit",
     reply("{\"result\":1,\"x\":\"" + std::string(NetManager::kMaxReplyBytes, 'x') + "\"}"), -999},
    {"NestingBomb", reply(nestingBomb(100000)), -999},
    {"ObjectNestingBomb", reply([] {
         std::string s = "{\"result\":1,\"a\":";
         for (int i = 0; i < 50000; ++i)
             s += "{\"a\":";
         // The outer object and the 50000 inner ones are all open here, hence 50001 closing
         // braces.
         return s + "1" + std::string(50001, '}');
     }()),
     -999},
    {"Truncated", fault(Fault::Truncated), -999},
    {"LengthShorterThanTheBody", fault(Fault::ShortLength), -999},
    {"Reset", fault(Fault::Reset), -999},
    {"Status500", reply("{\"result\":1,\"AppsNum\":4}", 500), -999},
    {"Status302", reply("{\"result\":1}", 302, "Location: /elsewhere\r\n"), -999},
    {"Status204", reply("", 204), -999},
    {"Status404", reply("{\"result\":1}", 404), -999},
    {"InvalidUtf8Junk", reply("\xff\xfe\xfd\x80{"), -999},
    {"InvalidUtf8InARefusal", reply("{\"result\":-2,\"NoticeText\":\"\xc3\x28\xff\"}"), -2},
    {"ResultAsText", reply("{\"result\":\"1\"}"), -999},
    {"ResultAsArray", reply("{\"result\":[1]}"), -999},
    {"ResultAsObject", reply("{\"result\":{\"v\":1}}"), -999},
    {"NotAnObject", reply("[1,2,3]"), -999},
    {"Refusal", reply("{\"result\":-2}"), -2},
    {"EmbeddedZeroInARefusal",
     reply(std::string("{\"result\":-\0"
                       "5}",
                       14)),
     -5},
};

struct HostileCase {
    const FaultCase* fault;
    const Kind* kind;
};

// Twenty faults times the eight remaining kinds give 160 cases. The name is compared as a
// std::string because comparing two char pointers would compare addresses.
std::vector<HostileCase> hostileCases() {
    std::vector<HostileCase> cases;
    for (const FaultCase& f : kFaults)
        for (const Kind& k : kinds())
            if (std::string(k.name) != "OfferCoinAmount") // same request as OfferCoinMember
                cases.push_back({&f, &k});
    return cases;
}

class HostileServerTest : public HostileFixture, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileServerTest, FailsWithItsCodeAndLeavesTheStoresAlone) {
    const HostileCase& c = GetParam();
    server.setPlan(c.fault->plan);
    const std::string before = storesSnapshot();
    const Receiver r = run(*c.kind);
    EXPECT_EQ(r.successes, 0);
    EXPECT_EQ(r.failures, 1);
    EXPECT_EQ(r.lastFail, c.fault->code);
    EXPECT_EQ(storesSnapshot(), before);
    // Shows that the request reached the server, so the failure did not come from a step before
    // sending.
    ASSERT_TRUE(server.waitForExchanges(1));
}

INSTANTIATE_TEST_SUITE_P(Faults, HostileServerTest, ::testing::ValuesIn(hostileCases()),
                         [](const auto& caseInfo) {
                             return std::string(caseInfo.param.fault->name) + "_" + caseInfo.param.kind->name;
                         });

// The reply has no length, so the client can only notice the excess by counting what arrives.
// VmHWM is the peak since the process started, so earlier tests in the same process count towards
// it.
TEST_F(HostileFixture, OversizedReplyIsCutOffBeforeTheServerHasSentIt) {
    server.setPlan(fault(Fault::Endless));
    const long baselineKiB = sorvane::test::processStatusKiB("VmRSS:");
    const Receiver r = run(kinds().at(0));
    // What an endless reply without a length costs the process at its peak (the README quotes it).
    sorvane::test::writeFigures("reply-memory",
                                {{"baseline_kib", double(baselineKiB)},
                                 {"peak_kib", double(sorvane::test::processStatusKiB("VmHWM:"))}});
    EXPECT_EQ(r.lastFail, -999);
    ASSERT_TRUE(server.waitForExchanges(1));
    const FaultServer::Exchange ex = server.exchanges().at(0);
    EXPECT_TRUE(ex.peerLeftEarly);
    // The server counts bytes as sent once the socket takes them, including some the client never
    // read, so the check asks only for less than the full 200 MiB.
    EXPECT_LT(ex.bodyBytesSent, 200u << 20);
}

// The server sends 12 body bytes, announces 112 and then waits for the client to leave. Only the
// client's read time-out can end the exchange, so it is set before the first request.
TEST_F(HostileFixture, StallPastTheReadTimeOutFails) {
    se::HttpClient::getInstance()->setTimeoutForRead(1);
    server.setPlan(fault(Fault::Stall, "{\"result\":1,"));
    for (const char* name : {"AppsNum", "Purchase"}) {
        const std::string before = storesSnapshot();
        const auto& all = kinds();
        // Both names are in the table, so the search result is used without comparing it to end().
        const Kind& kind =
            *std::find_if(all.begin(), all.end(), [&](const Kind& k) { return name == std::string(k.name); });
        const Receiver r = run(kind);
        EXPECT_EQ(r.failures, 1) << name;
        EXPECT_EQ(r.lastFail, -999) << name;
        EXPECT_EQ(storesSnapshot(), before) << name;
    }
    ASSERT_TRUE(server.waitForExchanges(2));
    EXPECT_TRUE(server.exchanges().at(0).peerLeftEarly);
}

// Each entry takes 16 bytes plus a comma, so the body comes to 1700021 bytes. The list must hold
// exactly 100000 entries afterwards, which also shows that the one from fillStores() was replaced,
// not added to. Entry 99999 is named "a9" because 99999 % 10 is 9.
TEST_F(HostileFixture, HundredThousandEntryListIsWithinTheLimit) {
    std::string body = "{\"result\":1,\"List\":[";
    for (int i = 0; i < 100000; ++i)
        body += (i ? ",{\"AppName\":\"a" : "{\"AppName\":\"a") + std::to_string(i % 10) + "\"}";
    body += "]}";
    ASSERT_LT(body.size(), NetManager::kMaxReplyBytes);
    server.setPlan(reply(body));
    const Receiver r = run(kinds().at(1));
    EXPECT_EQ(r.successes, 1);
    ASSERT_EQ(AppsInfo::AppsList.size(), 100000u);
    EXPECT_EQ(AppsInfo::AppsList.at(99999)->AppName, "a9");
}

// A value that cannot be encoded whole must not go out cut short (or empty).
class OverlongValueTest : public HostileFixture, public ::testing::WithParamInterface<const Kind*> {};

TEST_P(OverlongValueTest, FailsAtOnceAndSendsNothing) {
    const std::string before = storesSnapshot();
    for (size_t length : {765u, 766u, 800u, 4000u}) {
        const std::string value(length, 'm');
        Receiver r;
        const std::function<void()> destroy = GetParam()->start(r, value.c_str());
        // No main-thread work runs between the start and this check, so the failure must be
        // reported from within the start call itself.
        EXPECT_EQ(r.failures, 1) << length; // before anything could have been sent
        EXPECT_EQ(r.lastFail, -999) << length;
        destroy();
    }
    EXPECT_EQ(storesSnapshot(), before);
    // The next request is the first the server sees.
    server.setPlan(reply("{\"result\":1,\"AppsNum\":4}"));
    EXPECT_EQ(run(kinds().at(0)).successes, 1);
    ASSERT_TRUE(server.waitForExchanges(1));
    const auto seen = server.exchanges();
    // The server takes connections one at a time and records each, so anything sent for an
    // overlong value would be counted here as well.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].head.find("Apps/AppsNum.jsp"), std::string::npos) << seen[0].head;
}

// Unlike hostileCases(), this keeps OfferCoinAmount, because the two offer coin kinds encode the
// long value in different arguments.
std::vector<const Kind*> encodingKinds() {
    std::vector<const Kind*> out;
    for (const Kind& k : kinds())
        if (k.encodesValue)
            out.push_back(&k);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Requests, OverlongValueTest, ::testing::ValuesIn(encodingKinds()),
                         [](const auto& caseInfo) { return std::string(caseInfo.param->name); });

} // namespace
