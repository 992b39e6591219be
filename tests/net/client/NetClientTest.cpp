/*
 * Drives the app's request classes over HTTP against a recording server, then checks both what was
 * sent and what each reply did to the static stores. execute starts a request, and its reply is
 * delivered as main-thread work, so a test has to pump until its receiver has been called. The run
 * helper wraps that cycle for one request and hands back the receiver. Tests that expect silence
 * wait until no request is in flight, and teardown does the same so that a late reply cannot reach
 * the next test. The last tests use NetManager directly to pin body building, size limits,
 * detaching and exceptions.
 */
#include "MainThreadPump.h"
#include "RecordingHost.h"
#include "RecordingServer.h"
#include "RequestReceiver.h"
#include "SceneTest.h"

#include "app/net/NetManager.h"
#include "app/net/OfferWallCoinUpdate.h"
#include "app/net/Sp_Apps.h"
#include "app/net/Sp_AppsADS.h"
#include "app/net/Sp_AppsADSDialog.h"
#include "app/net/Sp_AppsNum.h"
#include "app/net/Sp_MemberInfo.h"
#include "app/net/Sp_Start.h"
#include "app/net/Sp_UpdateCoinPurchase.h"
#include "app/net/Sp_UpdateOfferCoin.h"
#include "app/net/Stores.h"
#include "app/shell/QKEnvironment.h"
#include "protocol/QKBase64.h"
#include "protocol/ServerConfig.h"
#include "se/core/MainThreadQueue.h"
#include "se/net/HttpClient.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <tuple>

namespace {

// Runs main-thread work as it arrives until pred holds (bounded only against a reply that never comes).
bool pumpUntil(const std::function<bool()>& pred) {
    return sorvane::test::deliverUntil(pred);
}

// Every reply sent for so far has been delivered (or dropped, for a detached request): the positive
// event that a check of "nothing happened" waits for.
bool allRepliesDelivered() {
    return pumpUntil([] { return se::HttpClient::getInstance()->getInFlightCount() == 0; });
}

using apptest::Receiver;

class NetClientTest : public ::testing::Test {
protected:
    // Requests take their host and port from ServerConfig, so it must point at the recording
    // server before a test sends anything.
    void SetUp() override { ASSERT_TRUE(ServerConfig::setBaseUrl(server.baseUrl())); }
    // A reply still in flight would otherwise be delivered while a later test pumps, and could
    // change the stores that test is checking.
    void TearDown() override { EXPECT_TRUE(allRepliesDelivered()); }

public:
    // Sends one request of each kind through the real transport and waits for its callback.
    template <typename Sp, typename... Args> Receiver run(const std::string& reply, Args... args) {
        // The reply has to be in place before execute, since the server may answer at once.
        server.setReply(reply);
        Receiver r;
        auto* sp = new Sp();
        sp->delegate = &r;
        sp->execute(args...);
        // EXPECT rather than ASSERT lets the function go on to delete the request and return the
        // receiver even if no callback came.
        EXPECT_TRUE(pumpUntil([&] { return r.done(); }));
        // The request goes first because its delegate still points at the local receiver.
        delete sp;
        return r;
    }

protected:
    // Started on first use, so that listing the tests starts no server.
    static RecordingServer& recordingServer() {
        static RecordingServer instance;
        return instance;
    }
    // One server is shared by the tests of this process, so those that count requests call clear()
    // first.
    RecordingServer& server = recordingServer();
};

std::string enc(const std::string& text) {
    // Expected bodies use the same encoder as the app, so these tests show which fields are
    // encoded, not whether the encoding itself is right.
    return QKBase64::getInstance()->Base64Encode(text.c_str());
}

// A member id whose encoding holds '+', '/' and '=', so the body must carry them unescaped.
std::string awkwardMemberId() {
    // With the standard alphabet the search ends at i = 3. "ab?" encodes to "YWI/", the digit 3
    // followed by the first byte of the Korean text yields a '+', and the 10 UTF-8 bytes leave
    // "==" as padding.
    for (int i = 0; i < 100000; ++i) {
        const std::string id = "ab?" + std::to_string(i) + "멤버";
        const std::string e = enc(id);
        if (e.find('+') != std::string::npos && e.find('/') != std::string::npos &&
            e.find('=') != std::string::npos)
            return id;
    }
    // An empty result means that no candidate fitted, which the caller must check before using it.
    return "";
}

TEST_F(NetClientTest, EachRequestPostsItsExactPathHeaderAndBody) {
    const std::string member = awkwardMemberId();
    ASSERT_FALSE(member.empty());
    const std::string pkg = "org.sorvane.app";
    struct Case {
        std::string name;
        // Returns the request as an owner of unknown type: shared_ptr<void> remembers the right
        // deleter, so one table can hold differing request classes.
        std::function<std::shared_ptr<void>(Receiver&)> send;
        std::string path, body;
    };
    // The encoding differs by endpoint and is pinned field by field. Start sends the package name
    // plain where Apps and both ADS requests encode it, and the purchase sends its Type plain
    // while the offer request encodes its Coin.
    const Case cases[] = {
        {"AppsNum",
         [](Receiver& r) {
             auto s = std::make_shared<Sp_AppsNum>();
             s->delegate = &r;
             s->execute();
             return std::shared_ptr<void>(s);
         },
         "/Apps/AppsNum.jsp", ""},
        {"Apps",
         [&](Receiver& r) {
             auto s = std::make_shared<Sp_Apps>();
             s->delegate = &r;
             s->execute(pkg.c_str());
             return std::shared_ptr<void>(s);
         },
         "/Apps/Apps.jsp", "PackageName=" + enc(pkg)},
        {"Start",
         [&](Receiver& r) {
             auto s = std::make_shared<Sp_Start>();
             s->delegate = &r;
             s->execute(pkg.c_str());
             return std::shared_ptr<void>(s);
         },
         "/Start/Start.jsp", "PackageName=" + pkg},
        {"AppsADS",
         [&](Receiver& r) {
             auto s = std::make_shared<Sp_AppsADS>();
             s->delegate = &r;
             s->execute(pkg.c_str());
             return std::shared_ptr<void>(s);
         },
         "/AppsADS/AppsADS.jsp", "PackageName=" + enc(pkg)},
        {"AppsADSDialog",
         [&](Receiver& r) {
             auto s = std::make_shared<Sp_AppsADSDialog>();
             s->delegate = &r;
             s->execute(pkg.c_str());
             return std::shared_ptr<void>(s);
         },
         "/AppsADS/AppsADSDialog.jsp", "PackageName=" + enc(pkg)},
        {"Purchase",
         [&](Receiver& r) {
             auto s = std::make_shared<Sp_UpdateCoinPurchase>();
             s->delegate = &r;
             s->execute(member.c_str(), "111");
             return std::shared_ptr<void>(s);
         },
         "/Sorvane/UpdateCoinPurchase.jsp", "MemberID=" + enc(member) + "&Type=111"},
        {"OfferCoin",
         [&](Receiver& r) {
             auto s = std::make_shared<Sp_UpdateOfferCoin>();
             s->delegate = &r;
             s->execute(member.c_str(), "30");
             return std::shared_ptr<void>(s);
         },
         "/Sorvane/SorvaneUpdateCoin.jsp", "MemberID=" + enc(member) + "&Coin=" + enc("30")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the previous case's request, so the count of one below refers to this case alone.
        server.clear();
        server.setReply("{\"result\":1}");
        Receiver r;
        // The owner must be held until the callback, because destroying a request drops its reply.
        // Being declared after the receiver, it is also destroyed before it.
        auto request = c.send(r);
        ASSERT_TRUE(pumpUntil([&] { return r.done(); }));
        const auto seen = server.seen();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].method, "POST");
        EXPECT_EQ(seen[0].path, c.path);
        EXPECT_EQ(seen[0].body, c.body);
        // A count of exactly one also rules out the header being sent twice.
        EXPECT_EQ(seen[0].headers.count("Content-Type"), 1u);
        EXPECT_EQ(seen[0].headers.find("Content-Type")->second,
                  "application/x-www-form-urlencoded; charset=utf-8");
    }
}

TEST_F(NetClientTest, MemberInfoSendsEncodedIdThenPlainVersion) {
    apptest::RecordingHost host;
    // The version comes from the host, so a scripted answer makes the expected body predictable.
    host.answer("JniGetVersion", std::string("12"));
    hostcall::setHost(&host);
    // Discards any environment object built earlier, so the next getInstance starts afresh and
    // asks this host for the version.
    QKEnvironment::releaseInstance();
    server.clear();
    // Kept in a std::string so that the pointer passed to run stays valid for the whole request.
    const std::string version = QKEnvironment::getInstance()->getVersion();
    EXPECT_EQ(run<Sp_MemberInfo>("{\"result\":1}", "user+1", version.c_str()).successes, 1);
    // The host is a local object, so it must be unregistered before the test returns. Releasing
    // the environment as well keeps version 12 from reaching later tests.
    hostcall::setHost(nullptr);
    QKEnvironment::releaseInstance();
    const auto seen = server.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/Sorvane/SorvaneMemberInfo.jsp");
    EXPECT_EQ(seen[0].body, "MemberID=" + enc("user+1") + "&Version=12");
    EXPECT_EQ(host.count("JniGetVersion"), 1u);
}

struct ScalarCase {
    const char* name;
    const char* reply;
    bool ok;
    // Compared only when ok is false; the success rows just fill it with 0.
    int failCode;
    // The stored count expected afterwards, whether the reply succeeded or failed.
    int appsNum;
};

class AppsNumReplies : public NetClientTest, public ::testing::WithParamInterface<ScalarCase> {};

TEST_P(AppsNumReplies, StoreAndCallbackFollowTheReply) {
    // No reply in the table carries a 7, so finding it afterwards proves that the store was not
    // written.
    AppsInfo::AppsNum = 7;
    const ScalarCase& c = GetParam();
    Receiver r = run<Sp_AppsNum>(c.reply);
    if (c.ok) {
        EXPECT_EQ(r.successes, 1);
    } else {
        EXPECT_EQ(r.failures, 1);
        EXPECT_EQ(r.lastFail, c.failCode);
    }
    EXPECT_EQ(AppsInfo::AppsNum, c.appsNum);
}

// Any integer result other than 1 comes through as the failure code itself. A reply that cannot be
// read, has no result, or has a member of the wrong type gives -999, even when its result is 1 as
// in wrongType. A missing count is no error and is stored as 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppsNumReplies,
    ::testing::Values(ScalarCase{"success", R"({"result":1,"AppsNum":5})", true, 0, 5},
                      ScalarCase{"missingCountIsZero", R"({"result":1})", true, 0, 0},
                      ScalarCase{"resultZero", R"({"result":0,"AppsNum":5})", false, 0, 7},
                      ScalarCase{"resultTwo", R"({"result":2})", false, 2, 7},
                      ScalarCase{"notJson", "not json", false, -999, 7},
                      ScalarCase{"emptyBody", "", false, -999, 7},
                      ScalarCase{"missingResult", R"({"AppsNum":5})", false, -999, 7},
                      ScalarCase{"wrongType", R"({"result":1,"AppsNum":"five"})", false, -999, 7},
                      ScalarCase{"topLevelArray", "[1,2,3]", false, -999, 7},
                      ScalarCase{"topLevelNumber", "1", false, -999, 7}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// Every request kind against the replies that carry no data for it: the failure code comes
// through and no store changes.
struct RequestKind {
    const char* name;
    std::function<Receiver(NetClientTest&, const std::string&)> send;
};

struct UnusableReply {
    const char* name;
    const char* body;
    int failCode;
};

class UnusableReplies : public NetClientTest,
                        public ::testing::WithParamInterface<std::tuple<RequestKind, UnusableReply>> {};

// A fingerprint of every store, to see that none changed.
std::string storesFingerprint() {
    // Lists enter by size alone, so a list replaced by another of equal length would not show
    // here.
    std::string f = std::to_string(AppsInfo::AppsNum) + "/" + std::to_string(AppsInfo::AppsList.size()) +
                    "/" + std::to_string(AppsADSInfo::ADSList.size()) + "/" +
                    std::to_string(AppsADSInfo::ADSDialogList.size()) + "/" +
                    std::to_string(MemberInfo::Coin) + "/";
    // Each number is a type that has its own lock flag; the purchase test shows 111 paired with
    // LockStatusType_1_11. The pointer is used unchecked, so a type without a flag must not be
    // added here.
    for (int type : {17, 111, 21, 28, 29, 40, 45, 47})
        f += *MemberInfo::lockFlagForType(type) ? '1' : '0';
    f += "/" + std::to_string(StartInfo::IsShow) + std::to_string(StartInfo::IsUpdate) +
         std::to_string(StartInfo::IsMTShow) + StartInfo::NoticeText + std::to_string(StartInfo::AppVersion);
    return f;
}

TEST_P(UnusableReplies, FailWithTheirCodeAndLeaveEveryStoreAlone) {
    const auto& [kind, reply] = GetParam();
    // The stores are filled with values that are not defaults, so that clearing them would show up
    // just as overwriting them would.
    AppsInfo::AppsNum = 4;
    AppsInfo::AppsList.pushBack(AppsInfoItem::create());
    AppsADSInfo::ADSList.pushBack(AppsADSInfoItem::create());
    AppsADSInfo::ADSDialogList.pushBack(AppsADSInfoItem::create());
    MemberInfo::Coin = 250;
    MemberInfo::LockStatusType_2_8 = true;
    StartInfo::IsShow = true;
    StartInfo::NoticeText = "공지";
    StartInfo::AppVersion = 3;
    // Taken after the setup, so the comparison does not depend on what earlier tests left in the
    // lists.
    const std::string before = storesFingerprint();

    const Receiver r = kind.send(*this, reply.body);
    EXPECT_EQ(r.successes, 0);
    EXPECT_EQ(r.failures, 1);
    EXPECT_EQ(r.lastFail, reply.failCode);
    EXPECT_EQ(storesFingerprint(), before);
}

// The lambdas call run from outside the fixture, which is why it is public there. The arguments
// are fillers, since the outcome depends on the canned reply alone.
const RequestKind kRequestKinds[] = {
    {"AppsNum", [](NetClientTest& t, const std::string& b) { return t.run<Sp_AppsNum>(b); }},
    {"Apps", [](NetClientTest& t, const std::string& b) { return t.run<Sp_Apps>(b, "p"); }},
    {"MemberInfo", [](NetClientTest& t, const std::string& b) { return t.run<Sp_MemberInfo>(b, "m", ""); }},
    {"Start", [](NetClientTest& t, const std::string& b) { return t.run<Sp_Start>(b, "p"); }},
    {"AppsADS", [](NetClientTest& t, const std::string& b) { return t.run<Sp_AppsADS>(b, "p"); }},
    {"AppsADSDialog", [](NetClientTest& t, const std::string& b) { return t.run<Sp_AppsADSDialog>(b, "p"); }},
    {"Purchase",
     [](NetClientTest& t, const std::string& b) { return t.run<Sp_UpdateCoinPurchase>(b, "m", "17"); }},
    {"OfferCoin",
     [](NetClientTest& t, const std::string& b) { return t.run<Sp_UpdateOfferCoin>(b, "m", "30"); }},
};

// The first reply carries data on purpose. Its 9s differ from the stored 4 and 250, and its List
// is empty, so a handler that stored anything before checking result would alter the fingerprint.
const UnusableReply kUnusableReplies[] = {
    {"resultZero", R"({"result":0,"Coin":9,"AppsNum":9,"List":[]})", 0},
    {"resultTwo", R"({"result":2})", 2},
    {"notEnoughCoins", R"({"result":-100,"Coin":0})", -100},
    {"notJson", "<html>busy</html>", -999},
    {"missingResult", R"({"Coin":9})", -999},
    {"resultAsText", R"({"result":"1"})", -999},
    {"topLevelArray", R"([{"result":1}])", -999},
    {"topLevelString", R"("result")", -999},
};

// Combine pairs each of the 8 request kinds with each of the 8 replies, which gives 64 tests.
INSTANTIATE_TEST_SUITE_P(EveryRequest, UnusableReplies,
                         ::testing::Combine(::testing::ValuesIn(kRequestKinds),
                                            ::testing::ValuesIn(kUnusableReplies)),
                         [](const auto& caseInfo) {
                             // Joins both names, as in "AppsNum_resultZero", because either one
                             // alone would repeat.
                             return std::string(std::get<0>(caseInfo.param).name) + "_" +
                                    std::get<1>(caseInfo.param).name;
                         });

TEST_F(NetClientTest, MemberInfoStoresCoinAndEveryFlag) {
    // Set beforehand so that the false expected below must come from the reply handling and not
    // from the initial value.
    MemberInfo::LockStatusType_2_9 = true;
    Receiver r = run<Sp_MemberInfo>(R"({"result":1})", "m", "");
    EXPECT_EQ(r.successes, 1);
    EXPECT_EQ(MemberInfo::Coin, 0);
    EXPECT_FALSE(MemberInfo::LockStatusType_2_9); // a missing key makes the flag false

    // A flag is true for an integer other than zero, so 2 sets it and 0 clears it.
    r = run<Sp_MemberInfo>(R"({"result":1,"Coin":250,"LockStatusType_1_11":2,"LockStatusType_4_7":0})", "m",
                           "");
    EXPECT_EQ(r.successes, 1);
    EXPECT_EQ(MemberInfo::Coin, 250);
    EXPECT_TRUE(MemberInfo::LockStatusType_1_11);
    EXPECT_FALSE(MemberInfo::LockStatusType_4_7);

    // With result 0 the Coin of 999 is ignored and the 250 from the previous reply stays.
    r = run<Sp_MemberInfo>(R"({"result":0,"Coin":999})", "m", "");
    EXPECT_EQ(r.lastFail, 0);
    EXPECT_EQ(MemberInfo::Coin, 250);

    // A bad member fails the reply but keeps what was read before it.
    r = run<Sp_MemberInfo>(R"({"result":1,"Coin":40,"LockStatusType_1_7":"yes"})", "m", "");
    EXPECT_EQ(r.lastFail, -999);
    EXPECT_EQ(MemberInfo::Coin, 40);
    // Still true from the second reply. The key is missing here and would have cleared the flag,
    // so reading stopped at the bad member before reaching it.
    EXPECT_TRUE(MemberInfo::LockStatusType_1_11);
}

TEST_F(NetClientTest, StartFlagsOnlyEverBecomeTrue) {
    // Only the integer 1 raises a flag; true and 1.0 are accepted without error but leave it as it
    // was.
    Receiver r = run<Sp_Start>(
        R"({"result":1,"IsShow":1,"NoticeText":"공지\n둘째 줄","IsUpdate":true,"AppVersion":12,"IsMTShow":1.0})",
        "p");
    EXPECT_EQ(r.successes, 1);
    EXPECT_TRUE(StartInfo::IsShow);
    EXPECT_EQ(StartInfo::NoticeText, "공지\n둘째 줄");
    EXPECT_FALSE(StartInfo::IsUpdate); // JSON true is not the integer 1
    EXPECT_EQ(StartInfo::AppVersion, 12);
    EXPECT_FALSE(StartInfo::IsMTShow); // neither is 1.0

    r = run<Sp_Start>(R"({"result":1,"IsShow":0,"IsUpdate":1,"IsMTShow":1})", "p");
    EXPECT_TRUE(StartInfo::IsShow); // not cleared by a later 0
    EXPECT_TRUE(StartInfo::IsUpdate);
    EXPECT_TRUE(StartInfo::IsMTShow);
    // Unlike the flags, the text and the version are replaced by each successful reply, and a
    // missing key resets them to empty and 0.
    EXPECT_EQ(StartInfo::NoticeText, "");
    EXPECT_EQ(StartInfo::AppVersion, 0);

    // Text where a number belongs is not treated as "not 1" but fails the whole reply, and so does
    // a number in place of the text.
    r = run<Sp_Start>(R"({"result":1,"IsShow":"1"})", "p");
    EXPECT_EQ(r.lastFail, -999);
    r = run<Sp_Start>(R"({"result":1,"NoticeText":12})", "p");
    EXPECT_EQ(r.lastFail, -999);
}

TEST_F(NetClientTest, ListRepliesReplaceTheListInOrder) {
    Receiver r = run<Sp_Apps>(
        R"({"result":1,"List":[{"PackageName":"a","AppName":"가","AppContent":"c","AppIconUrl":"http://x/i/a.png","LinkUrl":"l"},
                                {"PackageName":"b"},{"PackageName":"c","AppName":true}]})",
        "p");
    EXPECT_EQ(r.successes, 1);
    ASSERT_EQ(AppsInfo::AppsList.size(), 3u);
    EXPECT_EQ(AppsInfo::AppsList.at(0)->AppName, "가");
    EXPECT_EQ(AppsInfo::AppsList.at(0)->AppIconUrl, "http://x/i/a.png");
    EXPECT_EQ(AppsInfo::AppsList.at(1)->AppName, "");
    // A boolean in a text field is accepted and turned into its JSON spelling.
    EXPECT_EQ(AppsInfo::AppsList.at(2)->AppName, "true");
    EXPECT_EQ(AppsInfo::AppsList.at(0)->posX, 0.f);

    // A failed result leaves the three items alone, even though the reply brings an empty List.
    r = run<Sp_Apps>(R"({"result":2,"List":[]})", "p");
    EXPECT_EQ(r.lastFail, 2);
    EXPECT_EQ(AppsInfo::AppsList.size(), 3u);

    r = run<Sp_Apps>(R"({"result":1,"List":[{"PackageName":"z"}]})", "p");
    ASSERT_EQ(AppsInfo::AppsList.size(), 1u);
    EXPECT_EQ(AppsInfo::AppsList.at(0)->PackageName, "z");

    // Success without a List key still empties the list, so a missing list and an empty one end
    // the same way.
    r = run<Sp_Apps>(R"({"result":1})", "p");
    EXPECT_EQ(r.successes, 1);
    EXPECT_TRUE(AppsInfo::AppsList.empty());
}

TEST_F(NetClientTest, MalformedListsFailWithTheListAsReached) {
    struct Case {
        const char* reply;
        size_t left;
    };
    // The list is cleared before the new one is read, so the last two cases leave 2 items and not
    // 4. An item is added before its members are read, which is why the bare 7 still counts as the
    // second.
    const Case cases[] = {
        {R"({"result":1,"List":{"PackageName":"a"}})", 0},
        {R"({"result":1,"List":"text"})", 0},
        {R"({"result":1,"List":[{"PackageName":"a"},7]})", 2},
        {R"({"result":1,"List":[{"PackageName":"a"},{"PackageName":"b","Title":5}]})", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        Receiver r = run<Sp_AppsADS>(c.reply, "p");
        EXPECT_EQ(r.failures, 1);
        EXPECT_EQ(r.lastFail, -999);
        EXPECT_EQ(AppsADSInfo::ADSList.size(), c.left);
    }
    // Looks at what the last case of the loop left behind.
    ASSERT_EQ(AppsADSInfo::ADSList.size(), 2u);
    EXPECT_EQ(AppsADSInfo::ADSList.at(1)->PackageName, "b"); // partly filled before the bad member
}

TEST_F(NetClientTest, DialogListIgnoresImageUrlAndNoticeListKeepsIt) {
    // Both requests get the same reply, so the difference in ImageUrl can only come from how each
    // one reads it. They also fill separate lists.
    const char* reply =
        R"({"result":1,"List":[{"PackageName":"p","ImageUrl":"http://x/n.png","IconUrl":"http://x/i.png","Title":"t","Content":"c","LinkUrl":"l"}]})";
    run<Sp_AppsADSDialog>(reply, "p");
    run<Sp_AppsADS>(reply, "p");
    ASSERT_EQ(AppsADSInfo::ADSDialogList.size(), 1u);
    ASSERT_EQ(AppsADSInfo::ADSList.size(), 1u);
    EXPECT_EQ(AppsADSInfo::ADSDialogList.at(0)->ImageUrl, "");
    EXPECT_EQ(AppsADSInfo::ADSDialogList.at(0)->IconUrl, "http://x/i.png");
    EXPECT_EQ(AppsADSInfo::ADSList.at(0)->ImageUrl, "http://x/n.png");
}

TEST_F(NetClientTest, PurchaseUpdatesBalanceAndTheFlagOfTheReturnedType) {
    Receiver r = run<Sp_UpdateCoinPurchase>(R"({"result":1,"Coin":40,"Type":111})", "m", "111");
    EXPECT_EQ(r.lastType, 111);
    EXPECT_EQ(MemberInfo::Coin, 40);
    EXPECT_TRUE(MemberInfo::LockStatusType_1_11);
    EXPECT_FALSE(MemberInfo::LockStatusType_1_7);

    // Type 99 has no flag, yet the reply succeeds, the balance is stored and the receiver is told
    // 99. The request asked for 17, so the flag that stays false shows that the reply's Type
    // decides and not the requested one.
    r = run<Sp_UpdateCoinPurchase>(R"({"result":1,"Coin":30,"Type":99})", "m", "17");
    EXPECT_EQ(r.lastType, 99);
    EXPECT_EQ(MemberInfo::Coin, 30);
    EXPECT_FALSE(MemberInfo::LockStatusType_1_7);

    // The refusal carries Coin 0, which must not overwrite the balance of 30.
    r = run<Sp_UpdateCoinPurchase>(R"({"result":-100,"Coin":0})", "m", "17");
    EXPECT_EQ(r.lastFail, -100);
    EXPECT_EQ(MemberInfo::Coin, 30);

    r = run<Sp_UpdateCoinPurchase>(R"({"result":1,"Coin":10,"Type":"x"})", "m", "17");
    EXPECT_EQ(r.lastFail, -999);
    EXPECT_EQ(MemberInfo::Coin, 10); // stored before the bad member
}

TEST_F(NetClientTest, OfferCoinCreditStoresTheNewBalance) {
    // The 30 sent is the amount to credit, while the stored value must be the 130 that the reply
    // reports.
    Receiver r = run<Sp_UpdateOfferCoin>(R"({"result":1,"Coin":130})", "m", "30");
    EXPECT_EQ(r.successes, 1);
    EXPECT_EQ(MemberInfo::Coin, 130);
}

// Transport-level behaviour, with a receiver of our own.
struct TextReceiver final : NetManagerDelegate {
    // An optional tells "not called yet" from "called with an empty body".
    std::optional<std::string> text;
    int fails = 0;
    bool throwOnSuccess = false;
    void onSuccess(const char* t) override {
        // Recorded before the throw, so a test can see that onSuccess ran even when it fails.
        text = t;
        if (throwOnSuccess)
            throw std::runtime_error("receiver failed");
    }
    void onFail() override { ++fails; }
};

TEST_F(NetClientTest, TransportDropsZeroBytesAndHandsEmptyBodies) {
    // The length is given because construction from a plain C string would stop at the zero byte.
    // It is 12 characters before the zero, the zero itself and 12 after it, 25 in all.
    server.setReply(std::string("{\"result\":1,\0\"AppsNum\":3}", 25));
    TextReceiver r;
    NetManager nm;
    nm.delegate = &r;
    // Name and value pairs may follow the path, and a nullptr ends the list; here there are none,
    // so the body is empty.
    nm.execute("Apps/AppsNum.jsp", nullptr);
    ASSERT_TRUE(pumpUntil([&] { return r.text.has_value(); }));
    EXPECT_EQ(*r.text, "{\"result\":1,\"AppsNum\":3}");
    // The request is let go once its reply has been delivered, so the same NetManager can send
    // again below.
    EXPECT_EQ(nm.request, nullptr);

    server.setReply("");
    // Without this reset the next wait would end at once on the first reply's text.
    r.text.reset();
    nm.execute("Apps/AppsNum.jsp", nullptr);
    ASSERT_TRUE(pumpUntil([&] { return r.text.has_value(); }));
    EXPECT_EQ(*r.text, "");
}

TEST_F(NetClientTest, BodyJoinsPairsAndKeepsATrailingName) {
    server.clear();
    TextReceiver r;
    NetManager nm;
    nm.delegate = &r;
    // The terminator comes where the value of C belongs, so the name is kept with an empty value.
    // Values go out unescaped, which keeps the '+', '/' and '=' of Base64 text as they are.
    nm.execute("Apps/AppsNum.jsp", "A", "1+/=", "B", "2", "C", nullptr);
    ASSERT_TRUE(pumpUntil([&] { return r.text.has_value(); }));
    ASSERT_EQ(server.seen().size(), 1u);
    EXPECT_EQ(server.seen()[0].body, "A=1+/=&B=2&C=");
}

TEST_F(NetClientTest, ReceiverThatThrowsGetsOnFailNext) {
    TextReceiver r;
    r.throwOnSuccess = true;
    NetManager nm;
    nm.delegate = &r;
    nm.execute("Apps/AppsNum.jsp", nullptr);
    // Waits for the failure rather than the text, because onFail follows only after the exception
    // has left onSuccess.
    ASSERT_TRUE(pumpUntil([&] { return r.fails > 0; }));
    EXPECT_TRUE(r.text.has_value());
    EXPECT_EQ(r.fails, 1);
}

TEST_F(NetClientTest, OversizedBodyOrUrlFailsAndSendsNothing) {
    server.clear();
    TextReceiver r;
    NetManager nm;
    nm.delegate = &r;
    const std::string big(1100, 'x');
    nm.execute("Apps/AppsNum.jsp", "V", big.c_str(), nullptr);
    // No pumping comes before this check: an oversized request reports its failure from within
    // execute itself.
    EXPECT_EQ(r.fails, 1);
    // Here the path alone is too long, so the URL limit is hit without any body.
    nm.execute(big.c_str(), nullptr);
    EXPECT_EQ(r.fails, 2);
    const std::string fits(1023 - 2, 'y'); // "V=" + 1021 characters is exactly 1023
    nm.execute("Apps/AppsNum.jsp", "V", fits.c_str(), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return r.text.has_value(); }));
    // The single request seen is the one that fitted, so neither oversized one reached the server.
    ASSERT_EQ(server.seen().size(), 1u);
    EXPECT_EQ(server.seen()[0].body.size(), 1023u);
}

TEST_F(NetClientTest, DetachedOrDestroyedTransportHearsNothing) {
    TextReceiver r;
    auto* nm = new NetManager();
    nm->delegate = &r;
    nm->stopResponseCallBack(); // idle: nothing happens
    nm->execute("Apps/AppsNum.jsp", nullptr);
    // A request in flight is visible in this field, and detaching clears it at once without
    // waiting for the reply.
    ASSERT_NE(nm->request, nullptr);
    nm->stopResponseCallBack();
    EXPECT_EQ(nm->request, nullptr);
    // Silence proves something only after the server's reply has come back and been dropped.
    ASSERT_TRUE(allRepliesDelivered());
    EXPECT_FALSE(r.text.has_value());
    EXPECT_EQ(r.fails, 0);

    // Destroying a request object with its reply in flight: the reply reaches nothing.
    Receiver rr;
    auto* sp = new Sp_AppsNum();
    sp->delegate = &rr;
    sp->execute();
    delete sp;
    ASSERT_TRUE(allRepliesDelivered());
    EXPECT_FALSE(rr.done());
    delete nm;
}

// The body alone would count as a success, so the -999 shows that the status code decides. The
// request is built by hand because run would set the reply again without the 404.
TEST_F(NetClientTest, HttpErrorStatusIsNoUsableReply) {
    server.setReply(R"({"result":1,"AppsNum":3})", 404);
    Receiver r;
    auto* sp = new Sp_AppsNum();
    sp->delegate = &r;
    sp->execute();
    ASSERT_TRUE(pumpUntil([&] { return r.done(); }));
    EXPECT_EQ(r.lastFail, -999);
    delete sp;
}

} // namespace
