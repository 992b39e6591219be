#include "AppRun.h"
#include "ReferenceServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

using sorvane::test::AppRun;
using sorvane::test::AppRunOptions;
using sorvane::test::ReferenceServer;
using ::testing::ElementsAre;

namespace {

constexpr int kLoadingLayer = 1000;
constexpr int kMainMenuLayer = 1001;

// The host calls of one pass through the chain up to the main menu's construction.
std::vector<std::string> bootCalls(const AppRun& run) {
    std::vector<std::string> out;
    for (const std::string& m : run.methods("out"))
        if (m == "JniAndroid_M_Authority" || m == "JniAndroidInit" || m == "JniGetPackageName" ||
            m == "JniGetMemberID" || m == "JniGetVersion" || m == "JniAdmobInterstitialLoad" ||
            m == "JniShowAlertDialog" || m == "JniAppExit")
            out.push_back(m);
    return out;
}

class BootSequence : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.running()) << server.error(); }

    AppRun run(AppRunOptions options) {
        options.baseUrl = server.baseUrl();
        AppRun result = sorvane::test::runApp(options);
        EXPECT_TRUE(result.started) << result.output;
        return result;
    }

    ReferenceServer server;
};

TEST_F(BootSequence, SixRequestsThenSoundsThenMainMenu) {
    AppRunOptions options;
    options.finishOnLayerTag = kMainMenuLayer;
    const AppRun run = this->run(options);

    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_THAT(bootCalls(run), ElementsAre("JniAndroid_M_Authority", "JniAndroidInit", "JniGetPackageName",
                                            "JniGetMemberID", "JniGetVersion", "JniAdmobInterstitialLoad"));
    const Json::Value* menu = run.firstWithLayer(kMainMenuLayer);
    ASSERT_NE(menu, nullptr) << run.output;
    EXPECT_EQ(run.firstWithLayer(kLoadingLayer)->get("frame", 0).asInt() < menu->get("frame", 0).asInt(),
              true);
    // The switch is queued only after the worker's preload, which reports nothing unless a sound fails.
    EXPECT_THAT(run.output, ::testing::Not(::testing::HasSubstr("sound_")));
    EXPECT_TRUE(run.screenshotIsPng);
}

} // namespace
