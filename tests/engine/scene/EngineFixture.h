/*
 * Shared fixture for scene tests that run without a window: it gives each test a new director with
 * a fixed window size, helpers to run a scene and step frames by hand, and a folder for images
 * made on the fly. SetUp and TearDown both reset the director, so state left by a test outside
 * this fixture is dropped too.
 */
#pragma once

#include "base/AutoreleasePool.h"
#include "base/Engine.h"
#include "base/RefPtr.h"
#include "director/Director.h"
#include "image/Image.h"
#include "image/TextureCache.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace se::test {

// A fresh director per test (720 x 1280 without a view) and a scratch folder for files.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        Director::reset();
        Director::getInstance().setWinSizeWithoutView({720, 1280});
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Suite and test name keep the folders of different tests apart. A parameterized name
        // contains a slash, which simply adds a level.
        m_dir =
            std::filesystem::path(SE_BINARY_DIR) / "test-scratch" / info->test_suite_name() / info->name();
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override {
        Director::reset();
        // Cached textures would otherwise carry over into the next test.
        Engine::current().textures().removeAllTextures();
        AutoreleasePool::current().drain();
    }

    Director& director() { return Director::getInstance(); }

    // The scene is on stage when this returns: children added to it enter at once, without a step.
    Scene* runNewScene() {
        Scene* scene = Scene::create();
        director().runWithScene(scene);
        return scene;
    }

    void step(float dt, int frames = 1) {
        for (int i = 0; i < frames; ++i)
            director().stepFrame(dt);
    }

    // A PNG file of one colour in the scratch folder; returns its absolute path.
    std::string writePng(const std::string& name, int width, int height,
                         Color4B color = {255, 255, 255, 255}) {
        std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
        for (size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = color.r;
            pixels[i + 1] = color.g;
            pixels[i + 2] = color.b;
            pixels[i + 3] = color.a;
        }
        RefPtr<Image> image = makeRef<Image>();
        EXPECT_TRUE(image->initWithRawData(pixels.data(), width, height));
        const std::string path = (m_dir / name).string();
        EXPECT_TRUE(image->saveToFile(path));
        return path;
    }

    std::filesystem::path m_dir;
};

} // namespace se::test
