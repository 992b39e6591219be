/*
 * Builds an engine, a view and a folder around each test and drives them by hand. SetUp installs
 * the recording host last and TearDown takes everything down in a fixed order; between the two,
 * the step functions advance frames and the touch and key helpers send events. Those helpers go
 * through the Director instance rather than the engine member, so they are for use only while the
 * engine exists.
 */
#include "SceneTest.h"
#include "MainThreadPump.h"

#include "app/scenes/MainScene.h"
#include "se/base/Engine.h"
#include "se/core/MainThreadQueue.h"
#include "se/director/Director.h"
#include "se/files/FileUtils.h"
#include "se/input/EventDispatcher.h"
#include "se/render/GLView.h"
#include "se/scene/Scene.h"
#include "se/storage/UserDefaults.h"

#include <cstdlib>
#include <unistd.h>

namespace apptest {

void SceneTest::SetUp() {
    // The final 0 keeps a driver that is already set in the environment.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Test processes run in parallel: the folder names the process as well as the test.
    dir = std::filesystem::temp_directory_path() / "sorvane-scene-tests" /
          (std::string(info->test_suite_name()) + "." + info->name() + "." + std::to_string(::getpid()));
    // Process ids come round again, so a killed run may have left a folder of this very name.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // The test's own engine: nothing of an earlier test's services reaches it.
    engine = std::make_unique<se::Engine>();
    engine->files().setWritablePath(dir.string());
    auto* view = new se::GLView();
    view->autorelease();
    view->setFrameSize(720, 1280);
    // Frame and design size are equal, so the scale is 1 and design units are pixels.
    view->setDesignResolutionSize(720, 1280, se::ResolutionPolicy::ShowAll);
    engine->director().setOpenGLView(view);
    hostcall::setHost(&host);
}

void SceneTest::TearDown() {
    // Scenes first, while the recording host still answers them; the user defaults are written
    // into the test's folder before it goes.
    // The app's bridge and stores go with it.
    engine.reset();
    // The host is a member of this fixture, so the pointer to it must not outlive the test.
    hostcall::setHost(nullptr);
    std::error_code ignored;
    // With the error code a failed removal does not throw out of TearDown.
    std::filesystem::remove_all(dir, ignored);
}

void SceneTest::step(float dt, int frames) {
    for (int i = 0; i < frames; ++i)
        se::Director::getInstance().stepFrame(dt);
}

bool SceneTest::stepUntil(const std::function<bool()>& done, int maxFrames, float dt) {
    // The condition is checked before each frame and once more after the last: maxFrames 2 means
    // at most two frames and three checks. If it already holds, no frame runs.
    for (int i = 0; i < maxFrames; ++i) {
        if (done())
            return true;
        step(dt);
    }
    return done();
}

bool SceneTest::deliverUntil(const std::function<bool()>& done, std::chrono::seconds bound) {
    // The qualified name reaches the free function; unqualified, this member would be found
    // instead.
    return sorvane::test::deliverUntil(
        done, [this] { step(); }, bound);
}

bool SceneTest::untilMainMenu() {
    return deliverUntil([&] { return find({MainScene::kLayerTag}) != nullptr; });
}

se::Scene* SceneTest::running() {
    return se::Director::getInstance().getRunningScene();
}

// An empty path gives the running scene itself; {1001, 5} gives child 5 of the scene's child 1001.
// With no scene running the result is null, so it can be polled from the start.
se::Node* SceneTest::find(std::initializer_list<int> tagPath) {
    se::Node* node = running();
    for (int tag : tagPath) {
        if (!node)
            return nullptr;
        node = node->getChildByTag(tag);
    }
    return node;
}

void SceneTest::touchBegin(float x, float y) {
    se::Director::getInstance().getEventDispatcher().dispatchTouch(se::TouchPhase::Began, {x, y});
}
void SceneTest::touchMove(float x, float y) {
    se::Director::getInstance().getEventDispatcher().dispatchTouch(se::TouchPhase::Moved, {x, y});
}
void SceneTest::touchEnd(float x, float y) {
    se::Director::getInstance().getEventDispatcher().dispatchTouch(se::TouchPhase::Ended, {x, y});
}
void SceneTest::touchCancel(float x, float y) {
    se::Director::getInstance().getEventDispatcher().dispatchTouch(se::TouchPhase::Cancelled, {x, y});
}

// No frame runs between the two phases, so the press lasts no engine time; a held touch needs
// touchBegin, step and touchEnd.
void SceneTest::tap(float x, float y) {
    touchBegin(x, y);
    touchEnd(x, y);
    step();
}

void SceneTest::backKey() {
    se::Director::getInstance().getEventDispatcher().dispatchKey(se::KeyCode::Back, true);
    se::Director::getInstance().getEventDispatcher().dispatchKey(se::KeyCode::Back, false);
    step();
}

void SceneTest::reopenUserDefaults() {
    se::UserDefaults::destroyInstance();
}

} // namespace apptest
