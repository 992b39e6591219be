#pragma once

#include "EmbeddedJvm.h"
#include "app/shell/QKEnvironment.h"
#include "se/director/Director.h"
#include "se/render/GLView.h"

#include <gtest/gtest.h>

// Fresh engine and bridge state per test: a plain (GL-less) view of the given frame size with
// the app's design resolution, a new QKEnvironment and an empty host record.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        jvmEnv();
        host::reset();
        QKEnvironment::releaseInstance();
    }
    void TearDown() override {
        se::Director::reset();
        QKEnvironment::releaseInstance();
        ASSERT_FALSE(jvmEnv()->ExceptionCheck()) << "a Java exception was left pending";
    }

    static se::GLView* installPlainView(float width = 720, float height = 1280) {
        auto* view = new se::GLView();
        view->autorelease();
        view->setFrameSize(width, height);
        view->setDesignResolutionSize(720, 1280, se::ResolutionPolicy::ShowAll);
        se::Director::getInstance().setOpenGLView(view);
        return view;
    }
};
