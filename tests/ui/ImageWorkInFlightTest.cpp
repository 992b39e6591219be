// What a host's "wait idle" reads (the engine's work in flight) against the remote image widgets:
// a download counts until its picture is on screen, not only until its reply arrived.
#include "ImageServer.h"
#include "TempDir.h"
#include "WorkerPoolHold.h"

#include "base/AutoreleasePool.h"
#include "base/Engine.h"
#include "director/Director.h"
#include "files/FileUtils.h"
#include "image/TextureCache.h"
#include "net/HttpClient.h"
#include "platform/jni/WorkInFlight.h"
#include "scene/Scene.h"
#include "ui/QKButtonImageDown.h"
#include "ui/QKSpriteImageDown.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using sorvane::test::ImageServer;

class ImageWorkInFlightTest : public ::testing::Test {
protected:
    void SetUp() override {
        se::Director::reset();
        se::Director::getInstance().setWinSizeWithoutView({720, 1280});
        ASSERT_FALSE(temp.path().empty());
        se::Engine::current().files().setWritablePath(temp.path().string() + "/");
        ASSERT_TRUE(server.start());
        scene = se::Scene::create();
        se::Director::getInstance().runWithScene(scene);
        se::Director::getInstance().stepFrame(1.0f / 60);
    }
    void TearDown() override {
        se::HttpClient::destroyInstance();
        server.stop();
        se::Director::reset();
        se::Engine::current().textures().removeAllTextures();
        se::AutoreleasePool::current().drain();
    }

    sorvane::test::TempDir temp{"sorvane-image-work-"};
    ImageServer server;
    se::Scene* scene = nullptr;
};

TEST_F(ImageWorkInFlightTest, DownloadCountsUntilItsPictureIsShownNotOnlyUntilItsReply) {
    server.serve("notice.png", sorvane::test::pngBytes(720, 1200));
    server.serve("icon.png", sorvane::test::pngBytes(96, 96));
    std::optional<sorvane::test::WorkerPoolHold> hold(std::in_place); // the decodes wait for the test
    QKButtonImageDown* notice =
        QKButtonImageDown::create(server.url("notice.png").c_str(), 720, 1200, 720, 1200, true);
    QKSpriteImageDown* icon = QKSpriteImageDown::create(server.url("icon.png").c_str(), 96, 96);
    ASSERT_NE(notice, nullptr);
    ASSERT_NE(icon, nullptr);
    scene->addChild(notice);
    scene->addChild(icon);
    EXPECT_EQ(se::workInFlight().requests, 2u);

    // After every frame: while a spinner still shows, the app is not idle.
    int spinnersSeenIdle = 0;
    auto frame = [&] {
        se::Director::getInstance().stepFrame(1.0f / 60);
        if (se::workInFlight().idle() &&
            (notice->getProgressSprite()->isVisible() || icon->getProgressSprite()->isVisible()))
            ++spinnersSeenIdle;
    };
    // Both replies handled: no request is awaited, but the pictures are still to be decoded.
    ASSERT_TRUE(sorvane::test::deliverUntil([] { return se::workInFlight().requests == 0; }, frame));
    const se::WorkInFlight decoding = se::workInFlight();
    EXPECT_GE(decoding.jobs, 2u); // the two decodes queued behind the held workers
    EXPECT_FALSE(decoding.idle());
    EXPECT_TRUE(notice->getProgressSprite()->isVisible());
    EXPECT_TRUE(icon->getProgressSprite()->isVisible());

    hold.reset();
    // The decodes have handed their pictures back (a job counts until just after it did so).
    se::Engine::current().workers().waitIdle();
    ASSERT_TRUE(sorvane::test::deliverUntil([] { return se::workInFlight().idle(); }, frame));
    EXPECT_EQ(spinnersSeenIdle, 0);
    // Idle means shown: both pictures are in place, the spinners gone.
    EXPECT_FALSE(notice->getProgressSprite()->isVisible());
    EXPECT_FALSE(icon->getProgressSprite()->isVisible());
    EXPECT_FALSE(notice->isAwaitingReply());
    ASSERT_NE(icon->getTexture(), nullptr);
    EXPECT_EQ(icon->getTexture()->getPixelsWide(), 96);
    EXPECT_TRUE(fs::exists(temp.path() / "notice.png"));
}

} // namespace
