// The boot sequence in one process: the loading scene against the reference server, with the
// recording host in place of the host activity. Every host call and its arguments are visible.
#include "ReferenceServer.h"
#include "SceneTest.h"
#include "app/net/Stores.h"
#include "app/scenes/IntroScene.h"
#include "app/scenes/MainScene.h"
#include "app/shell/JniNatives.h"
#include "app/shell/QKEnvironment.h"
#include "protocol/ServerConfig.h"
#include "se/director/Director.h"
#include "se/scene/Scene.h"

#include <gtest/gtest.h>

namespace {

class InProcessBoot : public apptest::SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        ASSERT_TRUE(server.running()) << server.error();
        ASSERT_TRUE(ServerConfig::setBaseUrl(server.baseUrl()));
        se::Director::getInstance().runWithScene(IntroScene::createScene());
        step();
    }
    void TearDown() override {
        SceneTest::TearDown();
        ServerConfig::resetToDefaults();
    }
    bool onMainMenu() { return find({MainScene::kLayerTag}) != nullptr; }

    sorvane::test::ReferenceServer server;
};

TEST_F(InProcessBoot, ReachesTheMainMenuAskingTheHostInOrder) {
    host.answer("JniGetMemberID", std::string("tester-7"));
    NativeJniEngineStart(nullptr, nullptr);
    ASSERT_TRUE(deliverUntil([&] { return onMainMenu(); })) << server.log();

    // Identity strings are asked for once each and then served from the cache.
    EXPECT_EQ(host.count("JniGetPackageName"), 1u);
    EXPECT_EQ(host.count("JniGetMemberID"), 1u);
    EXPECT_EQ(host.count("JniGetVersion"), 1u);
    const std::vector<std::string> calls = host.methods();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "JniAndroid_M_Authority");
    EXPECT_EQ(calls[1], "JniAndroidInit");
    EXPECT_EQ(host.count("JniAdmobInterstitialLoad"), 1u) << "the main menu preloads an interstitial";
    EXPECT_EQ(MemberInfo::Coin, 300);
}

TEST_F(InProcessBoot, AMissingInitOnTheHostShowsTheRetryAlert) {
    host.remove("JniAndroidInit");
    NativeJniEngineStart(nullptr, nullptr);
    const auto alerts = host.callsTo("JniShowAlertDialog");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].text(0), "오류");
    EXPECT_EQ(alerts[0].text(2), "재시도");
    EXPECT_EQ(alerts[0].text(3), "종료");
    EXPECT_EQ(alerts[0].number(4), 0);

    // Retry with the host now able to initialise runs the whole chain.
    host.answer("JniAndroidInit", true);
    NativeJniAlertDialogDone(nullptr, nullptr, 0);
    ASSERT_TRUE(deliverUntil([&] { return onMainMenu(); })) << server.log();
}

} // namespace
