#include "ShellTestSupport.h"

#include "app/net/OfferWallCoinUpdate.h"
#include "app/net/Stores.h"
#include "protocol/ServerConfig.h"
#include "se/scene/Layer.h"
#include "se/scene/Scene.h"

#include "InProcessServer.h"
#include "MainThreadPump.h"

#include <atomic>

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
    void TearDown() override {
        ServerConfig::resetToDefaults();
        ShellTest::TearDown();
    }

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

} // namespace
