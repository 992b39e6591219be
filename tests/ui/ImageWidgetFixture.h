/*
 * Gives each remote-image test a running scene whose frames are advanced by hand, so replies and
 * animations move on at points the test picks. SetUp makes the writable folder a subfolder of the
 * temp folder, which lets a test look at what was written inside it and also at what landed beside
 * it. The helpers step, tap, list both folders and recognise the failed look.
 */
#pragma once

// The remote image widgets' fixture: a scene on a stepped director, a fresh writable folder and
// the loopback picture server.

#include "ImageServer.h"
#include "TempDir.h"

#include "base/AutoreleasePool.h"
#include "base/Engine.h"
#include "director/Director.h"
#include "files/FileUtils.h"
#include "image/TextureCache.h"
#include "input/EventDispatcher.h"
#include "net/HttpClient.h"
#include "scene/Scene.h"
#include "widgets/Menu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace sorvane::test {

class ImageWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        se::Director::reset();
        se::Director::getInstance().setWinSizeWithoutView({720, 1280});
        ASSERT_FALSE(temp.path().empty());
        writable = temp.path() / "writable";
        std::filesystem::create_directories(writable);
        se::Engine::current().files().setWritablePath(writable.string());
        ASSERT_TRUE(server.start());
        scene = se::Scene::create();
        se::Director::getInstance().runWithScene(scene);
        step();
    }
    // The HTTP client goes first, while the server and the scene still exist. The pool is drained
    // last, after the steps that may still leave objects in it.
    void TearDown() override {
        se::HttpClient::destroyInstance();
        server.stop();
        se::Director::reset();
        se::Engine::current().textures().removeAllTextures();
        se::AutoreleasePool::current().drain();
    }

    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i)
            se::Director::getInstance().stepFrame(1.0f / 60);
    }
    // Both touch phases are dispatched before the one frame, so whatever the tap set off has had a
    // frame to run when this returns.
    void tapAt(const se::Vec2& world) {
        auto& events = se::Director::getInstance().getEventDispatcher();
        events.dispatchTouch(se::TouchPhase::Began, world);
        events.dispatchTouch(se::TouchPhase::Ended, world);
        step();
    }
    // The item's position is in the menu's own space, so the menu converts it to world space. The
    // menu must have at least one child.
    void tapRefresh(se::Node* widget, se::Menu* refresh) {
        const se::Vec2 centre = refresh->getChildren().at(0)->getPosition();
        (void)widget;
        tapAt(refresh->convertToWorldSpace(centre));
    }
    std::set<std::string> filesWritten() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(writable))
            names.insert(entry.path().filename().string());
        return names;
    }
    // The listing includes the writable folder itself, so compare it with an earlier listing, not
    // with an empty set.
    std::set<std::string> filesBesideWritable() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(temp.path()))
            names.insert(entry.path().filename().string());
        return names;
    }

    sorvane::test::TempDir temp{"sorvane-image-widgets-"};
    std::filesystem::path writable;
    ImageServer server;
    se::Scene* scene = nullptr;
};

// A template because it is used on both the sprite and the button, which offer the same getters.
// All four conditions must hold: a spinner that is hidden but still running its action does not
// count as failed.
template <typename Widget> bool showsFailed(Widget* w) {
    return w->getRefreshMenu()->isVisible() && !w->getProgressSprite()->isVisible() &&
           w->getProgressSprite()->getNumberOfRunningActions() == 0 && !w->isAwaitingReply();
}

} // namespace sorvane::test
