/*
 * Builds small scenes, dumps them with dumpSceneJson and reads the text back with JsonCpp, so the
 * tests compare parsed values and not the layout of the text. The quoting helper is compared as
 * raw text.
 */
#include "EngineFixture.h"

#include "se/base/JsonQuote.h"
#include "se/scene/LayerColor.h"
#include "se/scene/ProgressTimer.h"
#include "se/scene/SceneDump.h"
#include "se/scene/Sprite.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>

namespace se::test {
namespace {

// A parse error is recorded together with the parser's message and the whole text, but the test
// goes on with whatever root was filled.
Json::Value parse(const std::string& text) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors)) << errors << "\n"
                                                                                       << text;
    return root;
}

using SceneDumpTest = EngineTest;

TEST_F(SceneDumpTest, EveryNodeDescribesItselfInDrawingOrder) {
    Scene* scene = runNewScene();
    LayerColor* band = LayerColor::create({183, 183, 183, 255}, 720, 126);
    scene->addChild(band, 0, 5);
    const std::string file = writePng("intro.png", 40, 30);
    Sprite* sprite = Sprite::create(file);
    sprite->setPosition(360, 640);
    sprite->setRotation(45);
    sprite->setScaleX(1.5f);
    sprite->setVisible(false);
    sprite->setOpacity(100);
    scene->addChild(sprite, 1, 1000);
    ProgressTimer* bar = ProgressTimer::create(Sprite::create(file));
    bar->setPercentage(33);
    scene->addChild(bar, 10);
    // Added last but with the lowest z, so it comes first in the dump: the z values 0, 1, 10, -1
    // are listed as -1, 0, 1, 10.
    scene->addChild(Node::create(), -1, 7);

    const Json::Value root = parse(dumpSceneJson(scene));
    EXPECT_EQ(root["type"].asString(), "Scene");
    EXPECT_EQ(root["width"].asFloat(), 720.f);
    EXPECT_EQ(root["height"].asFloat(), 1280.f);
    const Json::Value& children = root["children"];
    ASSERT_EQ(children.size(), 4u);
    EXPECT_EQ(children[0]["type"].asString(), "Node");
    EXPECT_EQ(children[0]["z"].asInt(), -1);
    EXPECT_EQ(children[0]["tag"].asInt(), 7);

    const Json::Value& layer = children[1];
    EXPECT_EQ(layer["type"].asString(), "LayerColor");
    EXPECT_EQ(layer["tag"].asInt(), 5);
    EXPECT_EQ(layer["height"].asFloat(), 126.f);
    // 183 is b7 in hexadecimal. The alpha is not part of the colour string but appears as the
    // opacity.
    EXPECT_EQ(layer["color"].asString(), "#b7b7b7");
    EXPECT_EQ(layer["opacity"].asInt(), 255);

    const Json::Value& s = children[2];
    EXPECT_EQ(s["type"].asString(), "Sprite");
    EXPECT_EQ(s["tag"].asInt(), 1000);
    EXPECT_EQ(s["z"].asInt(), 1);
    EXPECT_EQ(s["x"].asFloat(), 360.f);
    EXPECT_EQ(s["y"].asFloat(), 640.f);
    EXPECT_EQ(s["anchorX"].asFloat(), 0.5f);
    EXPECT_EQ(s["anchorY"].asFloat(), 0.5f);
    // The size is the content's own, before scaling: 40 and not 40 × 1.5 = 60.
    EXPECT_EQ(s["width"].asFloat(), 40.f);
    EXPECT_EQ(s["height"].asFloat(), 30.f);
    EXPECT_EQ(s["scaleX"].asFloat(), 1.5f);
    EXPECT_EQ(s["scaleY"].asFloat(), 1.f);
    EXPECT_EQ(s["rotation"].asFloat(), 45.f);
    // A hidden node is still listed, with its flag, although it would not be drawn.
    EXPECT_FALSE(s["visible"].asBool());
    EXPECT_EQ(s["opacity"].asInt(), 100);
    EXPECT_EQ(s["texture"].asString(), file);
    // A node without children still has the array, so a reader can loop over it without a check.
    EXPECT_TRUE(s["children"].isArray());

    const Json::Value& p = children[3];
    EXPECT_EQ(p["type"].asString(), "ProgressTimer");
    EXPECT_EQ(p["percentage"].asFloat(), 33.f);
    // The timer reports the image of the sprite it wraps.
    EXPECT_EQ(p["texture"].asString(), file);
}

TEST_F(SceneDumpTest, TextIsEscapedAndAMissingRootIsNull) {
    Node* node = Node::create();
    node->setName("a \"quoted\"\nname");
    EXPECT_EQ(dumpSceneJson(nullptr), "null");
    // Tab, quote and backslash are escaped and the outer quotes added, while the Korean letter
    // passes through as it is.
    EXPECT_EQ(jsonQuote("탭\t\"x\"\\"), "\"탭\\t\\\"x\\\"\\\\\"");
    ::testing::internal::CaptureStderr();
    Sprite* missing = Sprite::create("images/none.png");
    ::testing::internal::GetCapturedStderr();
    node->addChild(missing);
    const Json::Value root = parse(dumpSceneJson(node));
    EXPECT_EQ(root["name"].asString(), "a \"quoted\"\nname");
    // A sprite whose image could not be loaded stays in the tree, and its texture reads as empty
    // text, not as the path asked for.
    EXPECT_EQ(root["children"][0]["texture"].asString(), "");
}

} // namespace
} // namespace se::test
