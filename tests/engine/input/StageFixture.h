/*
 * Gives input tests a director with a view and a running scene, and short helpers that feed it
 * touches and frames. The touch helpers go straight to the dispatcher of the current director, so
 * they work only between SetUp and TearDown.
 */
#pragma once

#include "se/base/AutoreleasePool.h"
#include "se/director/Director.h"
#include "se/input/EventDispatcher.h"
#include "se/render/GLView.h"
#include "se/scene/Scene.h"

#include <gtest/gtest.h>

namespace se::test {

// A running 720 x 1280 scene, touches in design units, a fresh director per test.
class StageFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Starts from a new director, whatever ran before in the same process.
        Director::reset();
        auto* view = new GLView();
        view->setFrameSize(720, 1280);
        // Frame and design size are equal, so the scale is 1.
        view->setDesignResolutionSize(720, 1280, ResolutionPolicy::ShowAll);
        director().setOpenGLView(view);
        // Gives up the reference that came with new, leaving the view to the director.
        view->release();
        scene = Scene::create();
        director().runWithScene(scene);
    }
    void TearDown() override { Director::reset(); }

    static Director& director() { return Director::getInstance(); }
    static EventDispatcher& dispatcher() { return director().getEventDispatcher(); }
    static void began(float x, float y) { dispatcher().dispatchTouch(TouchPhase::Began, {x, y}); }
    static void moved(float x, float y) { dispatcher().dispatchTouch(TouchPhase::Moved, {x, y}); }
    static void ended(float x, float y) { dispatcher().dispatchTouch(TouchPhase::Ended, {x, y}); }
    static void cancelled(float x, float y) { dispatcher().dispatchTouch(TouchPhase::Cancelled, {x, y}); }
    static void tap(float x, float y) {
        began(x, y);
        ended(x, y);
    }
    static void frames(int count, float dt = 1.f / 60) {
        for (int i = 0; i < count; ++i)
            director().stepFrame(dt);
    }

    // Not owned here; the director keeps it as the running scene until TearDown.
    Scene* scene = nullptr;
};

} // namespace se::test
