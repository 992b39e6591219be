// What the texture cache and a texture keep once GL has the pictures, on a real GL context
// (headless EGL): a scene's pictures go when another scene replaces it, and a picture decoded
// from a file keeps no CPU copy after its upload.
#include "../render/HeadlessView.h"
#include "TempDir.h"
#include "se/base/Engine.h"
#include "se/image/TextureCache.h"
#include "se/render/gl/GLHeaders.h"
#include "se/render/gl/GLTextures.h"
#include "se/scene/Scene.h"
#include "se/scene/Sprite.h"

#include <filesystem>
#include <string>

namespace se::test {
namespace {

class TextureMemoryTest : public HeadlessView {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_dir.path().empty());
        startView(72, 128);
    }
    void TearDown() override {
        HeadlessView::TearDown();
        Engine::current().textures().removeAllTextures();
    }

    // A PNG of one colour; its absolute path.
    std::string writePng(const std::string& name, Color4B c, int w = 8, int h = 8) {
        RefPtr<Texture> t = solidTexture(c, w, h);
        const std::string path = (m_dir.path() / name).string();
        EXPECT_TRUE(t->getImage()->saveToFile(path));
        return path;
    }

    // A scene of full-screen sprites of these files, made as a screen makes them.
    static Scene* sceneOf(const std::vector<std::string>& files) {
        Scene* scene = Scene::create();
        for (const std::string& file : files) {
            Sprite* sprite = Sprite::create(file);
            sprite->setAnchorPoint({0, 0});
            sprite->setScale(720.f / 8);
            scene->addChild(sprite);
        }
        return scene;
    }

    // A frame as the loop draws it: the director's step (a replaced scene switches here), then the scene.
    void frame() {
        Director::getInstance().stepFrame(1.f / 60, nullptr);
        drawFrame(Director::getInstance().getRunningScene());
    }

    static bool isGlTexture(unsigned name) { return name != 0 && glIsTexture(name) == GL_TRUE; }

    sorvane::test::TempDir m_dir{"se-texture-memory-"};
};

TEST_F(TextureMemoryTest, AReplacedScenesPicturesGoAndTheNewScenesStay) {
    TextureCache& cache = Engine::current().textures();
    const std::string onlyOld = writePng("only-old.png", {255, 0, 0, 255});
    const std::string both = writePng("both.png", {0, 255, 0, 255});
    const std::string heldElsewhere = writePng("held.png", {0, 0, 255, 255});
    Director::getInstance().runWithScene(sceneOf({onlyOld, both, heldElsewhere}));
    RefPtr<Texture> held = cache.getTextureForKey(heldElsewhere); // as a widget off the scene would
    frame();
    WeakRef<Texture> oldTexture(cache.getTextureForKey(onlyOld));
    Texture* bothTexture = cache.getTextureForKey(both);
    ASSERT_TRUE(oldTexture && bothTexture && held);
    const unsigned oldName = oldTexture->glName;
    ASSERT_TRUE(isGlTexture(oldName)) << "drawn, so uploaded";
    const unsigned liveBefore = gl::liveTextureCount();

    Director::getInstance().replaceScene(sceneOf({both}));
    frame();
    EXPECT_FALSE(oldTexture) << "only the old scene used it";
    EXPECT_EQ(cache.getTextureForKey(onlyOld), nullptr);
    EXPECT_FALSE(isGlTexture(oldName)) << "its GL copy went with it";
    EXPECT_EQ(gl::liveTextureCount(), liveBefore - 1);
    EXPECT_EQ(cache.getTextureForKey(both), bothTexture) << "the new scene's stays, found by key";
    EXPECT_TRUE(gl::isUploaded(bothTexture));
    EXPECT_EQ(cache.getTextureForKey(heldElsewhere), held.get()) << "still referenced, still cached";
    EXPECT_EQ(cache.addImage(heldElsewhere), held.get());
    EXPECT_EQ(cache.getTextureCount(), 2u);

    // Asked for again, the picture that went is decoded again and drawn right.
    Director::getInstance().replaceScene(sceneOf({onlyOld}));
    frame();
    Texture* again = cache.getTextureForKey(onlyOld);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(gl::isUploaded(again));
    EXPECT_EQ(pixel(36, 64), (Color4B{255, 0, 0, 255}));
    // The scene before it held `both` alone: it went too, while `held`, asked for again above, stays.
    EXPECT_EQ(cache.getTextureForKey(both), nullptr);
    EXPECT_EQ(cache.getTextureForKey(heldElsewhere), held.get());
}

TEST_F(TextureMemoryTest, APictureFromAFileKeepsNoCpuCopyOnceUploaded) {
    TextureCache& cache = Engine::current().textures();
    const std::string opaque = writePng("opaque.png", {10, 200, 30, 255});
    const std::string translucent = writePng("translucent.png", {200, 10, 30, 128}, 4, 6);
    Texture* solid = cache.addImage(opaque);
    Texture* clear = cache.addImage(translucent);
    ASSERT_TRUE(solid && clear);
    ASSERT_NE(solid->getImage(), nullptr) << "pixels until GL has them";
    ASSERT_EQ(solid->glName, 0u);
    ASSERT_NE(gl::textureNameFor(solid), 0u);
    ASSERT_NE(gl::textureNameFor(clear), 0u);
    EXPECT_EQ(solid->getImage(), nullptr);
    EXPECT_EQ(clear->getImage(), nullptr);
    // What was known of the pixels stays: their size and whether they cover what they are drawn on.
    EXPECT_EQ(clear->getPixelsWide(), 4);
    EXPECT_EQ(clear->getPixelsHigh(), 6);
    EXPECT_TRUE(solid->isOpaque());
    EXPECT_FALSE(clear->isOpaque());

    Director::getInstance().runWithScene(sceneOf({opaque}));
    frame();
    EXPECT_EQ(pixel(36, 64), (Color4B{10, 200, 30, 255})) << "drawn from GL's copy";

    // A reader asks for the pixels: they come back from the file, and go after the next upload.
    Image* read = solid->loadImage();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getWidth(), 8);
    EXPECT_EQ(read->getData()[1], 200);
    solid->markDirty();
    frame();
    EXPECT_EQ(solid->getImage(), nullptr);
    EXPECT_EQ(pixel(36, 64), (Color4B{10, 200, 30, 255}));

    // A new context (the old one's names are gone): uploaded again from the file.
    gl::contextWillBeDestroyed();
    EXPECT_FALSE(gl::isUploaded(solid));
    frame();
    EXPECT_TRUE(gl::isUploaded(solid));
    EXPECT_EQ(pixel(36, 64), (Color4B{10, 200, 30, 255}));

    // Pixels nobody can read again from a file (made in memory, filled on the CPU) stay.
    RefPtr<Texture> made = solidTexture({1, 2, 3, 255});
    ASSERT_NE(gl::textureNameFor(made.get()), 0u);
    EXPECT_NE(made->getImage(), nullptr);
}

} // namespace
} // namespace se::test
