/*
 * Checks how position, anchor, scale and rotation place a node in its parent and in the world. A
 * point is taken relative to the anchor, scaled, turned clockwise in degrees, then moved to the
 * position, with y pointing up. A table drives the single-node cases; the later tests chain a
 * parent and child, invert the result, and cover the layer's different rule for position.
 */
#include "EngineFixture.h"

#include "se/scene/Layer.h"
#include "se/scene/Sprite.h"

#include <gtest/gtest.h>

namespace se::test {
namespace {

// Rotation goes through float sines and cosines, so a quarter turn need not land exactly on whole
// numbers.
constexpr float kTol = 1e-3f;

void expectNear(const Vec2& actual, const Vec2& expected) {
    EXPECT_NEAR(actual.x, expected.x, kTol) << "x of (" << actual.x << ", " << actual.y << ")";
    EXPECT_NEAR(actual.y, expected.y, kTol) << "y of (" << actual.x << ", " << actual.y << ")";
}

void expectNear(const Rect& actual, const Rect& expected) {
    expectNear(actual.origin, expected.origin);
    EXPECT_NEAR(actual.size.width, expected.size.width, kTol);
    EXPECT_NEAR(actual.size.height, expected.size.height, kTol);
}

struct BoxCase {
    // Becomes part of the test's name, so it must be unique in the table and hold no spaces or
    // punctuation.
    const char* name;
    Vec2 position, anchor;
    Size size;
    float scaleX, scaleY, rotation;
    Rect box;         // in the parent's coordinates
    Vec2 localOrigin; // where the node's (0, 0) lands in the parent
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of BoxCase;
// without it a failure prints raw bytes.
void PrintTo(const BoxCase& c, std::ostream* os) {
    *os << c.name;
}

class BoundingBoxTest : public EngineTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(BoundingBoxTest, BoxAndOriginInParentCoordinates) {
    const BoxCase& c = GetParam();
    Node* node = Node::create();
    node->setContentSize(c.size);
    node->setAnchorPoint(c.anchor);
    node->setPosition(c.position);
    node->setScaleX(c.scaleX);
    node->setScaleY(c.scaleY);
    node->setRotation(c.rotation);
    expectNear(node->getBoundingBox(), c.box);
    expectNear(node->getNodeToParentTransform().apply({0, 0}), c.localOrigin);
}

// ScaledAboutAnchor: the anchor (50, 25) stays at (100, 100), so the left edge is 100 - 50 * 2 = 0
// and the bottom 100 - 25 * 0.5 = 87.5. Rotated90AboutCentre: the origin is (-20, -10) from the
// anchor, a clockwise quarter turn maps (x, y) to (y, -x), giving (-10, 20), so it lands at (40,
// 70).
INSTANTIATE_TEST_SUITE_P(
    Cases, BoundingBoxTest,
    ::testing::Values(
        BoxCase{"CornerAnchor", {24, 639}, {0, 0}, {300, 120}, 1, 1, 0, {24, 639, 300, 120}, {24, 639}},
        BoxCase{
            "CentreAnchor", {360, 640}, {0.5f, 0.5f}, {100, 50}, 1, 1, 0, {310, 615, 100, 50}, {310, 615}},
        BoxCase{"TopLeftAnchor", {5, 1275}, {0, 1}, {80, 40}, 1, 1, 0, {5, 1235, 80, 40}, {5, 1235}},
        BoxCase{"ScaledAboutAnchor",
                {100, 100},
                {0.5f, 0.5f},
                {100, 50},
                2,
                0.5f,
                0,
                {0, 87.5f, 200, 25},
                {0, 87.5f}},
        BoxCase{"HorizontalScaleFromCorner", {0, 0}, {0, 0}, {1, 8}, 720, 1, 0, {0, 0, 720, 8}, {0, 0}},
        // Clockwise: the bottom-left corner swings up to the top-left.
        BoxCase{
            "Rotated90AboutCentre", {50, 50}, {0.5f, 0.5f}, {40, 20}, 1, 1, 90, {40, 30, 20, 40}, {40, 70}},
        BoxCase{
            "Rotated180AboutCorner", {10, 10}, {0, 0}, {40, 20}, 1, 1, 180, {-30, -10, 40, 20}, {10, 10}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

using WorldTransformTest = EngineTest;

TEST_F(WorldTransformTest, NestedTransformsAndTheirInverse) {
    Node* root = Node::create();
    root->setPosition(100, 200);
    root->setScale(2);
    Node* child = Node::create();
    child->setContentSize({10, 10});
    child->setAnchorPoint({0.5f, 0.5f});
    child->setPosition(20, 30);
    child->setRotation(90);
    root->addChild(child);

    // The child's centre sits at its position, scaled by the parent, offset by the parent.
    expectNear(child->convertToWorldSpace({5, 5}), {140, 260});
    // The child's top-left corner (0, 10) turns to the child's right under a clockwise quarter turn.
    expectNear(child->convertToWorldSpace({0, 10}), {150, 270});
    for (const Vec2 p : {Vec2(0, 0), Vec2(3, 7), Vec2(-12, 40)})
        expectNear(child->convertToNodeSpace(child->convertToWorldSpace(p)), p);
    // The parent alone, undone: (140 - 100) / 2 = 20 and (260 - 200) / 2 = 30, the child's
    // position.
    expectNear(root->convertToNodeSpace({140, 260}), {20, 30});
}

TEST_F(WorldTransformTest, LayerIgnoresItsAnchorForPositionButScalesAboutIt) {
    Layer* layer = Layer::create();
    layer->setContentSize({100, 100});
    layer->setPosition(10, 10);
    // The position places the corner itself; an ordinary node with a centre anchor would have it
    // at (-40, -40).
    expectNear(layer->convertToWorldSpace({0, 0}), {10, 10});
    layer->setScale(0.5f);
    // About the centre (60, 60): the corner moves halfway towards it.
    expectNear(layer->convertToWorldSpace({0, 0}), {35, 35});
}

TEST_F(WorldTransformTest, SpriteDefaultsToACentreAnchor) {
    Sprite* sprite = Sprite::create();
    EXPECT_EQ(sprite->getAnchorPoint(), Vec2(0.5f, 0.5f));
    sprite->setContentSize({96, 96});
    sprite->setPosition(360, 640);
    expectNear(sprite->getBoundingBox(), {312, 592, 96, 96});
}

} // namespace
} // namespace se::test
