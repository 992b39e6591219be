#include "ShellTestSupport.h"

#include "app/net/CreditOutbox.h"
#include "app/net/OfferWallCoinUpdate.h"
#include "app/net/Stores.h"
#include "app/shell/AppShell.h"
#include "protocol/QKBase64.h"
#include "protocol/ServerConfig.h"
#include "se/files/FileUtils.h"
#include "se/net/HttpClient.h"
#include "se/scene/Layer.h"
#include "se/scene/Scene.h"

#include "InProcessServer.h"
#include "MainThreadPump.h"
#include "TempDir.h"
#include "se/base/Engine.h"

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <regex>

namespace {

// A content server that credits every offer-wall report: enough to carry the host's message
// through the credit and back out in the host alert.
class CreditServer {
public:
    CreditServer() {
        m_http.server().Post(R"(/.*)", [this](const httplib::Request&, httplib::Response& res) {
            ++m_requests;
            res.set_content(R"({"result":1,"Coin":330})", "application/json");
        });
        m_http.server().set_keep_alive_max_count(1); // no idle connection to wait for at stop
        m_http.start();
    }
    std::string baseUrl() const { return m_http.baseUrl(); }
    int requests() const { return m_requests; }

private:
    std::atomic<int> m_requests{0};
    sorvane::test::InProcessServer m_http; // last: stopped before the counter goes
};

class OfferCoinTest : public ShellTest {
protected:
    // The credit outbox goes to a folder of this test's own.
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_FALSE(appData.path().empty());
        savedWritable = se::Engine::current().files().getWritablePath();
        se::Engine::current().files().setWritablePath(appData.path().string());
    }
    void TearDown() override {
        ServerConfig::resetToDefaults();
        ShellTest::TearDown(); // closes the outbox with the bridge
        se::Engine::current().files().setWritablePath(savedWritable);
    }

    sorvane::test::TempDir appData{"sorvane-offer-coin-"};
    std::string savedWritable;

    // Steps a frame (which delivers HTTP replies) each time a reply arrives, until the host was
    // asked for an alert.
    static bool frameUntilAlert() {
        return sorvane::test::deliverUntil([] { return host::count("JniShowAlertDialog") > 0; },
                                           [] { se::Director::getInstance().stepFrame(0.016f); });
    }
};

TEST_F(OfferCoinTest, KoreanMessageOfACoinReportComesBackInTheCreditAlert) {
    CreditServer server;
    ASSERT_TRUE(ServerConfig::setBaseUrl(server.baseUrl()));
    installPlainView();
    host::setAnswers("JniGetMemberID", {"member-1"});
    // Before any offer was opened: the report alone creates the handler and credits the coins.
    host::callNative("reportKoreanCoins", "(I)V", 30);
    ASSERT_TRUE(frameUntilAlert());
    EXPECT_EQ(server.requests(), 1);
    EXPECT_TRUE(host::lastStringArgIs(1, "KOREAN_CREDIT")) << "message, line break, then the coins";
}

// Stands for a content list scene: a layer that shows the balance.
struct BalanceLayer : se::Layer, CoinBalanceView {
    int updates = 0;
    int coinSeen = 0;
    void updateCoin() override {
        ++updates;
        coinSeen = MemberInfo::Coin;
    }
};

TEST_F(OfferCoinTest, CreditRefreshesTheListOnScreenOnlyWhileItsListOrOfferLayerShows) {
    CreditServer server;
    ASSERT_TRUE(ServerConfig::setBaseUrl(server.baseUrl()));
    installPlainView();
    host::setAnswers("JniGetMemberID", {"member-1"});
    struct Case {
        int screen, layerTag;
        bool refreshed;
    };
    const Case cases[] = {
        {2001, 2001, true},  {2002, 2001, true},  {3001, 3001, true},
        {5002, 5001, true},  {2003, 2001, false}, // the item view is open
        {2001, 3001, false},                      // no layer with the list's tag
        {1001, 1001, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        se::Scene* scene = se::Scene::create();
        auto* layer = se::createAutoreleased<BalanceLayer>();
        scene->addChild(layer, 0, c.layerTag);
        se::Director& director = se::Director::getInstance();
        if (director.getRunningScene())
            director.replaceScene(scene);
        else
            director.runWithScene(scene);
        director.stepFrame(0.016f);
        ASSERT_EQ(director.getRunningScene(), scene);

        QKEnvironment::getInstance()->setCurSceneScreen(c.screen);
        host::reset();
        host::setAnswers("JniGetMemberID", {"member-1"}); // a credit waits until the member is known
        MemberInfo::Coin = 0;
        QKEnvironment::getInstance()->offerCoinUpdate(30, "적립");
        ASSERT_TRUE(frameUntilAlert());
        EXPECT_EQ(MemberInfo::Coin, 330);
        EXPECT_EQ(layer->updates, c.refreshed ? 1 : 0);
        if (c.refreshed) {
            EXPECT_EQ(layer->coinSeen, 330) << "the balance is stored before the screen redraws it";
        }
    }
}

// A content server that answers each credit with the next scripted reply (success when none is
// left) and keeps every credit body it was sent.
class ScriptedCreditServer {
public:
    struct Reply {
        int status;
        std::string body;
    };
    ScriptedCreditServer() {
        m_http.server().Post(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
            Reply reply{200, R"({"result":1,"Coin":330})"};
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_bodies.push_back(req.body);
                if (!m_replies.empty()) {
                    reply = m_replies.front();
                    m_replies.pop_front();
                }
            }
            res.status = reply.status;
            res.set_content(reply.body, "application/json");
        });
        m_http.server().set_keep_alive_max_count(1);
        m_http.start();
    }
    std::string baseUrl() const { return m_http.baseUrl(); }
    void script(std::initializer_list<Reply> replies) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_replies.insert(m_replies.end(), replies);
    }
    std::vector<std::string> bodies() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bodies;
    }

private:
    mutable std::mutex m_mutex;
    std::deque<Reply> m_replies;
    std::vector<std::string> m_bodies;
    sorvane::test::InProcessServer m_http;
};

// A credit body's fields, decoded: member, coin, credit id ("" when absent), in body order.
struct SentCredit {
    std::string member, coin, creditID;
    bool threeFieldsInOrder = false;
};
SentCredit decodeCredit(const std::string& body) {
    static const std::regex form("MemberID=([^&]*)&Coin=([^&]*)(?:&CreditID=([^&]*))?");
    std::smatch m;
    SentCredit sent;
    if (!std::regex_match(body, m, form))
        return sent;
    QKBase64* codec = QKBase64::getInstance();
    sent.member = codec->Base64Decode(m[1].str().c_str());
    sent.coin = codec->Base64Decode(m[2].str().c_str());
    sent.creditID = m[3].matched ? codec->Base64Decode(m[3].str().c_str()) : "";
    sent.threeFieldsInOrder = m[3].matched;
    return sent;
}

std::vector<std::string> alertMessages() {
    std::vector<std::string> out;
    for (const std::string& call : host::calls())
        if (call.rfind("JniShowAlertDialog|", 0) == 0) {
            const size_t from = call.find('|', std::strlen("JniShowAlertDialog|")) + 1;
            out.push_back(call.substr(from, call.find('|', from) - from));
        }
    return out;
}

// The outbox as another program would see it after this one died.
size_t pendingOnDisk(const std::filesystem::path& appData) {
    CreditOutbox outbox((appData / CreditOutbox::kFileName).string());
    return outbox.size();
}

class CreditOutboxTest : public OfferCoinTest {
protected:
    void SetUp() override {
        OfferCoinTest::SetUp();
        ASSERT_TRUE(ServerConfig::setBaseUrl(server.baseUrl()));
        installPlainView();
        host::setAnswers("JniGetMemberID", {"member-1"});
    }
    // Runs replies until the server has answered `n` credits and no reply is left to handle.
    bool deliverAnswers(size_t n) {
        return sorvane::test::deliverUntil([&] {
            return server.bodies().size() >= n && se::HttpClient::getInstance()->getInFlightCount() == 0;
        });
    }
    ScriptedCreditServer server;
};

TEST_F(CreditOutboxTest, TwoCreditsReportedTogetherEachShowTheirOwnAlertAndGoOutInOrder) {
    QKEnvironment* env = QKEnvironment::getInstance();
    env->offerCoinUpdate(30, "오퍼월 적립");
    env->offerCoinUpdate(50, "동영상 광고 적립");
    ASSERT_TRUE(deliverAnswers(2));
    EXPECT_EQ(alertMessages(),
              (std::vector<std::string>{"오퍼월 적립\n30코인 획득.", "동영상 광고 적립\n50코인 획득."}));
    const auto bodies = server.bodies();
    ASSERT_EQ(bodies.size(), 2u);
    const SentCredit first = decodeCredit(bodies[0]), second = decodeCredit(bodies[1]);
    EXPECT_TRUE(first.threeFieldsInOrder) << bodies[0];
    EXPECT_EQ(first.member, "member-1");
    EXPECT_EQ(first.coin, "30");
    EXPECT_EQ(second.coin, "50");
    EXPECT_TRUE(std::regex_match(first.creditID, std::regex("[0-9a-f]{32}"))) << first.creditID;
    EXPECT_TRUE(std::regex_match(second.creditID, std::regex("[0-9a-f]{32}"))) << second.creditID;
    EXPECT_NE(first.creditID, second.creditID);
    EXPECT_EQ(pendingOnDisk(appData.path()), 0u);
}

constexpr const char* kSuccess = R"({"result":1,"Coin":330})";

struct AnswerCase {
    const char* name;
    int status;
    const char* body;
    bool kept;
};

class CreditAnswerTest : public CreditOutboxTest, public ::testing::WithParamInterface<AnswerCase> {};

// A credit leaves the outbox on success or the server's own refusal of it; a failed store or no
// usable reply keeps it, and the next resend carries the same id. Only success tells the member.
TEST_P(CreditAnswerTest, CreditStaysExactlyWhileTheAnswerIsNotDefinite) {
    const AnswerCase& c = GetParam();
    server.script({{c.status, c.body}});
    QKEnvironment* env = QKEnvironment::getInstance();
    env->offerCoinUpdate(30, "적립");
    ASSERT_TRUE(deliverAnswers(1));
    EXPECT_EQ(alertMessages().size(), c.status == 200 && std::string(c.body) == kSuccess ? 1u : 0u);
    EXPECT_EQ(pendingOnDisk(appData.path()), c.kept ? 1u : 0u);

    env->resendOfferCredits();
    ASSERT_TRUE(deliverAnswers(c.kept ? 2 : 1));
    const auto bodies = server.bodies();
    ASSERT_EQ(bodies.size(), c.kept ? 2u : 1u) << "a definite answer is final";
    if (c.kept) {
        EXPECT_EQ(decodeCredit(bodies[1]).creditID, decodeCredit(bodies[0]).creditID);
        EXPECT_EQ(alertMessages(), std::vector<std::string>{"적립\n30코인 획득."});
    }
    EXPECT_EQ(pendingOnDisk(appData.path()), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, CreditAnswerTest,
    ::testing::Values(AnswerCase{"Success", 200, kSuccess, false},
                      AnswerCase{"UnknownMember", 200, R"({"result":-4})", false},
                      AnswerCase{"BalanceLimit", 200, R"({"result":-7})", false},
                      AnswerCase{"StoreFailed", 500, R"({"result":-500})", true},
                      AnswerCase{"StoreFailedAsResult", 200, R"({"result":-500})", true},
                      AnswerCase{"OutcomeUnknown", 200, R"({"result":-503})", true},
                      AnswerCase{"Unparsable", 200, "<html>", true},
                      AnswerCase{"WrongType", 200, R"({"result":1,"Coin":"many"})", true}),
    [](const ::testing::TestParamInfo<AnswerCase>& caseInfo) { return std::string(caseInfo.param.name); });

// What the outbox holds outlives the process's bridge (as it outlives a crash): the next run
// sends the credits again, in order, under their ids, as soon as it is asked to.
TEST_F(CreditOutboxTest, KeptCreditsGoAgainInOrderAfterARestartAndOnReturnToTheForeground) {
    server.script({{500, R"({"result":-500})"}});
    QKEnvironment::getInstance()->offerCoinUpdate(30, "첫째");
    QKEnvironment::getInstance()->offerCoinUpdate(50, "둘째");
    ASSERT_TRUE(deliverAnswers(1));
    EXPECT_EQ(server.bodies().size(), 1u) << "the second waits behind the first";
    ASSERT_EQ(pendingOnDisk(appData.path()), 2u);
    const std::string firstID = decodeCredit(server.bodies()[0]).creditID;

    QKEnvironment::releaseInstance(); // the process ends
    server.script({{500, R"({"result":-500})"}});
    QKEnvironment::getInstance()->resendOfferCredits(); // next start
    ASSERT_TRUE(deliverAnswers(2));
    EXPECT_EQ(decodeCredit(server.bodies()[1]).creditID, firstID);

    AppShell shell;
    shell.applicationDidEnterBackground();
    shell.applicationWillEnterForeground();
    ASSERT_TRUE(deliverAnswers(4));
    const auto bodies = server.bodies();
    ASSERT_EQ(bodies.size(), 4u);
    EXPECT_EQ(decodeCredit(bodies[2]).creditID, firstID);
    EXPECT_EQ(decodeCredit(bodies[3]).coin, "50");
    EXPECT_EQ(alertMessages(), (std::vector<std::string>{"첫째\n30코인 획득.", "둘째\n50코인 획득."}));
    EXPECT_EQ(pendingOnDisk(appData.path()), 0u);
}

// An outbox that cannot be a file (a folder holds its name) still carries the credit for this run.
TEST_F(CreditOutboxTest, UnusableOutboxFileStillCreditsInThisRun) {
    std::filesystem::create_directories(appData.path() / CreditOutbox::kFileName);
    QKEnvironment::getInstance()->offerCoinUpdate(30, "적립");
    ASSERT_TRUE(deliverAnswers(1));
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"적립\n30코인 획득."});
    EXPECT_EQ(decodeCredit(server.bodies().at(0)).coin, "30");
}

TEST_F(OfferCoinTest, NoOutboxFileMeansNothingToResendAndNothingCreated) {
    QKEnvironment::getInstance()->resendOfferCredits();
    EXPECT_FALSE(std::filesystem::exists(appData.path() / CreditOutbox::kFileName));
}

} // namespace
