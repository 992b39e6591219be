#include "InProcessServer.h"
#include "StageFixture.h"

#include "app/net/Stores.h"
#include "app/scenes/MainScene.h"
#include "app/shell/QKEnvironment.h"

#include <condition_variable>
#include <mutex>

namespace apptest {
namespace {

// Holds each purchase reply until the test releases it.
class GatedServer {
public:
    GatedServer() {
        m_http.server().Post(".*", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock<std::mutex> lock(m_mutex);
            ++m_seen;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_open; });
            res.set_content("{\"result\":1,\"Coin\":0,\"Type\":17}", "application/json");
        });
        m_http.server().set_keep_alive_max_count(1);
        m_http.start();
    }
    ~GatedServer() {
        release();
        m_http.stop();
    }
    std::string baseUrl() const { return m_http.baseUrl(); }
    void waitForRequest() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_seen > 0; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_seen = 0;
    bool m_open = false;
    sorvane::test::InProcessServer m_http;
};

class PurchaseLifetimeTest : public StageFixture {
protected:
    void SetUp() override {
        StageFixture::SetUp();
        ASSERT_TRUE(ServerConfig::setBaseUrl(gated.baseUrl()));
    }
    GatedServer gated;
};

TEST_F(PurchaseLifetimeTest, ReplyAfterTheSceneIsGoneReachesNothing) {
    MemberInfo::Coin = 500;
    run(StageScene1::createScene());
    StageScene* s = stage(2001);
    se::WeakRef<StageScene> watched(s);
    closeOverlay(s);
    tapItem(s, 8);
    answerPopup(s, true);
    gated.waitForRequest();

    // The scene goes while its purchase is pending; under AddressSanitizer a reply reaching
    // it (or its request) would stop the test.
    replace(MainScene::createScene());
    step(1.0f / 60, 2);
    ASSERT_EQ(watched.get(), nullptr);
    gated.release();
    ASSERT_TRUE(deliverReplies());
    step();
    EXPECT_EQ(MemberInfo::Coin, 500); // the detached reply stored nothing either
    EXPECT_FALSE(MemberInfo::LockStatusType_1_7);
    EXPECT_EQ(QKEnvironment::getInstance()->getCurSceneScreen(), 1001);
}

TEST_F(PurchaseLifetimeTest, ASecondPurchaseDetachesTheFirstRequest) {
    run(StageScene1::createScene());
    StageScene* s = stage(2001);
    closeOverlay(s);
    tapItem(s, 8);
    answerPopup(s, true);
    gated.waitForRequest();
    s->DoPurchaseCoinUpdate(111);
    gated.release();
    ASSERT_TRUE(deliverReplies());
    // Two replies, both saying type 17; only the second request's reached the scene.
    EXPECT_EQ(effectPlays(kLevelUpSound), 1);
}

TEST_F(PurchaseLifetimeTest, CreditWithNoListOnScreenTouchesNoFreedLabel) {
    run(StageScene2::createScene());
    StageScene* s = stage(3001);
    closeOverlay(s);
    QKEnvironment::getInstance()->offerCoinUpdate(30, "오퍼월 적립");
    gated.waitForRequest();
    replace(MainScene::createScene()); // back to the menu before the credit is confirmed
    step(1.0f / 60, 2);
    gated.release();
    ASSERT_TRUE(deliverReplies());
    EXPECT_EQ(MemberInfo::Coin, 0);
    EXPECT_EQ(host.count("JniShowAlertDialog"), 1u); // the credit was confirmed and told
}

} // namespace
} // namespace apptest
