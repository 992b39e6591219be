#pragma once

#include "RecordingHost.h"

#include "se/base/Engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>

namespace se {
class Node;
class Scene;
} // namespace se

namespace apptest {

// In-process scene tests: the app's screens on an engine of the test's own with stepped time, a
// plain 720 x 1280 view (no GL), a fresh bridge and data stores, the user defaults and the
// writable folder in a folder of the test's own, and a recording host in place of the host
// activity.
class SceneTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Frames of the engine loop, each advancing time by dt.
    void step(float dt = 1.0f / 60, int frames = 1);
    // Steps frames of dt until `done` holds, at most `maxFrames`; false if it never did.
    bool stepUntil(const std::function<bool()>& done, int maxFrames = 600, float dt = 1.0f / 60);

    // For replies from other threads (HTTP transfers, workers): waits for work posted to the main
    // thread, then steps one frame, until `done` holds. The bound only ends a test that would
    // otherwise hang; no result depends on it. False if `done` never held.
    bool deliverUntil(const std::function<bool()>& done,
                      std::chrono::seconds bound = std::chrono::seconds(60));

    // deliverUntil the main menu is up: a new menu shows once its pictures are decoded.
    bool untilMainMenu();

    se::Scene* running();
    // From the running scene down, the child with each tag in turn; null where one is missing.
    se::Node* find(std::initializer_list<int> tagPath);

    // The single touch, in design units, through the engine's event dispatcher.
    void touchBegin(float x, float y);
    void touchMove(float x, float y);
    void touchEnd(float x, float y);
    void touchCancel(float x, float y);
    // Began and ended at one point, then one frame.
    void tap(float x, float y);
    // Pressed and released back key through the dispatcher, then one frame.
    void backKey();

    // Closes the user defaults and opens the same file again, as the next run of the app would.
    void reopenUserDefaults();

    RecordingHost host;
    std::filesystem::path dir;
    // Made in SetUp, torn down first in TearDown.
    std::unique_ptr<se::Engine> engine;
};

} // namespace apptest
