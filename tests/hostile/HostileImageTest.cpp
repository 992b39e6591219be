/*
 * Points the two image widgets at a local server that answers badly and checks that both end in
 * their failed state. Each case sets one plan on the server, which stays in force for every
 * connection. An icon and then a notice ask for the same address, one after the other. The test
 * runs the main thread until each stops waiting, then looks at its menu, its progress sprite and
 * the download folder.
 */
#include "FaultServer.h"
#include "SceneTest.h"

#include "app/ui/QKButtonImageDown.h"
#include "app/ui/QKSpriteImageDown.h"
#include "se/director/Director.h"
#include "se/net/HttpClient.h"
#include "se/scene/Scene.h"
#include "se/scene/Sprite.h"
#include "se/widgets/Menu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using sorvane::test::FaultServer;
using Fault = FaultServer::Fault;

struct ImageFaultCase {
    const char* name;
    Fault fault;
    // Sent only by the Truncated and Reply cases; the others leave it empty because their faults
    // ignore it.
    std::string body;
};

// A picture that is too large, cut off or no picture at all leaves both widgets in their
// failed state, with nothing written.
class HostileImageTest : public apptest::SceneTest, public ::testing::WithParamInterface<ImageFaultCase> {
protected:
    void SetUp() override {
        apptest::SceneTest::SetUp();
        ASSERT_TRUE(server.running());
        scene = se::Scene::create();
        se::Director::getInstance().runWithScene(scene);
        step();
    }
    void TearDown() override {
        se::HttpClient::destroyInstance();
        apptest::SceneTest::TearDown();
    }
    // The state is read only after the widget has stopped waiting, since it changes when the reply
    // is delivered. A time-out ends this helper, not the calling test.
    template <typename Widget> void expectFailed(Widget* w) {
        ASSERT_TRUE(deliverUntil([&] { return !w->isAwaitingReply(); }));
        EXPECT_TRUE(w->getRefreshMenu()->isVisible());
        EXPECT_FALSE(w->getProgressSprite()->isVisible());
        EXPECT_FALSE(std::filesystem::exists(dir / "huge.png"));
    }
    FaultServer server;
    se::Scene* scene = nullptr;
};

TEST_P(HostileImageTest, BothWidgetsShowTheFailedState) {
    FaultServer::Plan plan;
    plan.fault = GetParam().fault;
    plan.body = GetParam().body;
    server.setPlan(plan);
    const std::string url = server.baseUrl() + "files/huge.png";

    QKSpriteImageDown* icon = QKSpriteImageDown::create(url.c_str(), 96, 96);
    ASSERT_NE(icon, nullptr);
    scene->addChild(icon);
    expectFailed(icon);

    QKButtonImageDown* notice = QKButtonImageDown::create(url.c_str(), 720, 1200, 720, 1200, true);
    ASSERT_NE(notice, nullptr);
    scene->addChild(notice);
    expectFailed(notice);
    // Two ended exchanges show that the notice asked the server too.
    ASSERT_TRUE(server.waitForExchanges(2));
}

// The start of a PNG signature and header, so only the size can refuse the unannounced one.
const std::string kPngStart("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

// Truncated sends its 16 bytes under a Content-Length of 32. NotAPicture is a complete 200 reply
// whose content alone is wrong.
INSTANTIATE_TEST_SUITE_P(
    Faults, HostileImageTest,
    ::testing::Values(ImageFaultCase{"AnnouncedTwoHundredMegabytes", Fault::AnnouncedHuge, ""},
                      ImageFaultCase{"TwoHundredMegabytesUnannounced", Fault::Endless, ""},
                      ImageFaultCase{"Truncated", Fault::Truncated, kPngStart},
                      ImageFaultCase{"Reset", Fault::Reset, ""},
                      ImageFaultCase{"NotAPicture", Fault::Reply, "{\"result\":1}"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

} // namespace
