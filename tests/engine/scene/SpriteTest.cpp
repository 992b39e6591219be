/*
 * Checks where a sprite's texture and content size come from, and what it hands over for drawing.
 * The fixture writes small PNGs to its folder, the engine's texture cache loads them by path, and
 * the tests compare texture pointers to prove sharing. For drawing, a sprite joins a running
 * scene, stepFrame() fills a RecordingQueue, and the recorded quads are inspected.
 */
#include "EngineFixture.h"
#include "RecordingQueue.h"

#include "base/Engine.h"
#include "image/Texture.h"
#include "scene/Sprite.h"

#include <gtest/gtest.h>

namespace se::test {
namespace {

using SpriteTest = EngineTest;

TEST_F(SpriteTest, FileSpriteTakesTheTextureSizeAndItsName) {
    const std::string path = writePng("icon.png", 30, 20);
    Sprite* sprite = Sprite::create(path);
    ASSERT_NE(sprite, nullptr);
    ASSERT_NE(sprite->getTexture(), nullptr);
    EXPECT_EQ(sprite->getContentSize(), Size(30, 20));
    EXPECT_EQ(sprite->getFileName(), path);
    // The full path is the cache key, so the lookup must give the same pointer and not an equal
    // copy.
    EXPECT_EQ(sprite->getTexture(), Engine::current().textures().getTextureForKey(path));
    EXPECT_EQ(Sprite::create(path)->getTexture(), sprite->getTexture()) << "decoded once, shared";
}

TEST_F(SpriteTest, MissingFileGivesAnEmptySpriteAndOneErrorLine) {
    ::testing::internal::CaptureStderr();
    Sprite* sprite = Sprite::create("images/no_such_picture.png");
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getTexture(), nullptr);
    EXPECT_EQ(sprite->getContentSize(), Size(0, 0));
    EXPECT_EQ(sprite->getFileName(), "");
    EXPECT_NE(err.find("images/no_such_picture.png"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;

    // An empty sprite must also be able to sit in a scene: the frame runs and no quad comes out.
    Scene* scene = runNewScene();
    scene->addChild(sprite);
    RecordingQueue queue;
    director().stepFrame(0.016f, &queue);
    EXPECT_EQ(queue.totalQuads(), 0u);
}

TEST_F(SpriteTest, SetTextureChangesOrKeepsTheContentSize) {
    Texture* big = Engine::current().textures().addImage(writePng("big.png", 64, 48));
    Texture* small = Engine::current().textures().addImage(writePng("small.png", 8, 4));
    ASSERT_TRUE(big && small);
    Sprite* sprite = Sprite::createWithTexture(big);
    EXPECT_EQ(sprite->getContentSize(), Size(64, 48));
    // With true the node keeps 64 x 48 although the new texture is 8 x 4; without it, below, the
    // size follows the texture.
    sprite->setTexture(small, true);
    EXPECT_EQ(sprite->getTexture(), small);
    EXPECT_EQ(sprite->getContentSize(), Size(64, 48));
    sprite->setTexture(small);
    EXPECT_EQ(sprite->getContentSize(), Size(8, 4));
    // Loading by path has to reach the cache entry that addImage() made for the same file, hence
    // the pointer check.
    sprite->setTexture(m_dir.string() + "/big.png");
    EXPECT_EQ(sprite->getTexture(), big);
    EXPECT_EQ(sprite->getContentSize(), Size(64, 48));

    ::testing::internal::CaptureStderr();
    sprite->setTexture(std::string());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "")
        << "an empty name means no image, not a missing one";
    EXPECT_EQ(sprite->getTexture(), nullptr);
    EXPECT_EQ(sprite->getContentSize(), Size(0, 0));
}

TEST_F(SpriteTest, DrawsOneTexturedQuadWithNodeColourAndDisplayedOpacity) {
    Scene* scene = runNewScene();
    Node* parent = Node::create();
    parent->setCascadeOpacityEnabled(true);
    parent->setOpacity(128);
    scene->addChild(parent);
    Sprite* sprite = Sprite::create(writePng("quad.png", 40, 20));
    sprite->setPosition(100, 200);
    sprite->setColor({0, 0, 0});
    sprite->setOpacity(255);
    parent->addChild(sprite);

    RecordingQueue queue;
    director().stepFrame(0.016f, &queue);
    ASSERT_EQ(queue.totalQuads(), 1u);
    EXPECT_EQ(queue.quadCount(sprite->getTexture()), 1u);
    const Quad& q = queue.drawn[0].quad;
    // The centre anchor puts the left edge at 100 - 40 / 2 = 80 and the bottom at 200 - 20 / 2 =
    // 190.
    EXPECT_EQ(quadBounds(q), Rect(80, 190, 40, 20));
    // The alpha is the sprite's 255 scaled by the parent's 128 / 255, which gives 128.
    EXPECT_EQ(q.bl.color, (Color4B{0, 0, 0, 128}));
    EXPECT_EQ(sprite->getDisplayedOpacity(), 128);
    // The image's first row is the top: v = 0 at the top edge.
    EXPECT_EQ(q.tl.v, 0.f);
    EXPECT_EQ(q.bl.v, 1.f);
    EXPECT_EQ(q.bl.u, 0.f);
    EXPECT_EQ(q.br.u, 1.f);

    sprite->setVisible(false);
    queue.clear();
    director().stepFrame(0.016f, &queue);
    EXPECT_EQ(queue.totalQuads(), 0u);
}

} // namespace
} // namespace se::test
