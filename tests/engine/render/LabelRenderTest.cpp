/*
 * Draws system-font labels, Korean text among them, through a headless view and checks the pixels
 * that come back. One parameterised test maps the label's own box to framebuffer pixels, counts
 * those that differ from a flat background, then probes just outside the box. Two more compose a
 * menu and a popup, save each as a PNG and check one pixel that no text touches. Children are
 * added back to front, since later ones cover earlier ones.
 */
#include "HeadlessView.h"

#include "se/scene/Label.h"
#include "se/scene/LayerColor.h"
#include "se/scene/Scene.h"
#include "se/scene/Sprite.h"

namespace se::test {
namespace {

constexpr Color4B kBackground{20, 40, 90, 255};

struct LabelCase {
    // Becomes the last part of the test's name, so it has to be unique in the suite and made of
    // ASCII letters, digits or underscores.
    const char* name;
    const char* text;
    float fontSize;
};

class LabelGlyphs : public HeadlessView, public ::testing::WithParamInterface<LabelCase> {
protected:
    void SetUp() override { startView(360, 640); }
};

TEST_P(LabelGlyphs, InkAppearsInsideTheLabelBoxOnly) {
    const LabelCase& c = GetParam();
    Label* label = Label::createWithSystemFont(c.text, "", c.fontSize);
    ASSERT_NE(label, nullptr);
    label->setPosition(360, 640);
    Scene* scene = Scene::create();
    scene->addChild(LayerColor::create(kBackground, 720, 1280));
    scene->addChild(label);
    drawFrame(scene);

    // The label's box on the framebuffer (scale 0.5), read in one go.
    const Rect box =
        m_view->getDesignToFramebufferTransform().applyToRect(label->getNodeToWorldTransform().applyToRect(
            Rect(0, 0, label->getContentSize().width, label->getContentSize().height)));
    // Stops on a label that measured as empty, before its size is used for the buffer and the ink
    // threshold.
    ASSERT_GT(box.size.width, 4);
    const int x0 = int(box.getMinX()), y0 = int(box.getMinY());
    const int w = int(box.size.width), h = int(box.size.height);
    std::vector<uint8_t> p(size_t(w) * size_t(h) * 4);
    ASSERT_TRUE(m_renderer->readPixels(x0, y0, w, h, p.data()));
    int ink = 0;
    for (size_t i = 0; i < p.size(); i += 4)
        ink += !near({p[i], p[i + 1], p[i + 2], p[i + 3]}, kBackground, 8);
    // More than 2% of the box has to be ink: a 100 × 24 box needs at least 49 pixels.
    EXPECT_GT(ink, w * h / 50) << "glyph pixels in the box";
    EXPECT_EQ(pixel(x0 - 10, y0 + h / 2), kBackground);
    EXPECT_EQ(pixel(x0 + w + 10, y0 + h / 2), kBackground);
}

INSTANTIATE_TEST_SUITE_P(Texts, LabelGlyphs,
                         ::testing::Values(LabelCase{"korean", "구매", 48},
                                           LabelCase{"latin", "Sorvane 100", 40},
                                           LabelCase{"mixed", "코인 1,234개", 36}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// Scenes written under the build folder for a person to look at.
class KoreanScenes : public HeadlessView {};

TEST_F(KoreanScenes, PortraitMenuRendersToPng) {
    startView(360, 640);
    Scene* scene = Scene::create();
    scene->addChild(LayerColor::create({245, 240, 230, 255}, 720, 1280));
    scene->addChild(LayerColor::create({60, 90, 160, 255}, 720, 160));
    Label* title = Label::createWithSystemFont("공지사항", "", 64);
    title->setPosition(360, 1180);
    title->setTextColor({40, 40, 40, 255});
    scene->addChild(title);
    const char* items[] = {"카테고리 1", "카테고리 2", "카테고리 3", "카테고리 4"};
    for (int i = 0; i < 4; ++i) {
        LayerColor* button = LayerColor::create({255, 255, 255, 255}, 560, 140);
        // Rows are 180 apart and 140 high, leaving gaps of 40. Row 0 spans y 880 to 1020 with its
        // label at the middle, 950; row 3 spans 340 to 480 with its label at 410.
        button->setPosition(80, 880 - i * 180);
        scene->addChild(button);
        Label* label = Label::createWithSystemFont(items[i], "", 48);
        label->setTextColor({30, 30, 30, 255});
        label->setPosition(360, 950 - i * 180);
        scene->addChild(label);
    }
    Label* coins = Label::createWithSystemFont("보유 코인: 1,234", "", 40);
    coins->enableOutline({0, 0, 0, 255}, 2);
    coins->setPosition(360, 80);
    scene->addChild(coins);
    drawFrame(scene);
    ASSERT_TRUE(m_renderer->saveScreenshot(outputPath("korean_menu.png")));
    // Above the title and the buttons, so just the backdrop shows here.
    EXPECT_EQ(designPixel(100, 1270), (Color4B{245, 240, 230, 255}));
}

TEST_F(KoreanScenes, LetterboxedPopupRendersToPng) {
    // 480 / 1280 = 0.375 is the smaller scale, so the design is 270 pixels wide with a 185-pixel
    // bar on each side; x = 5 below lies in the left one.
    startView(640, 480);
    Scene* scene = Scene::create();
    scene->addChild(LayerColor::create({90, 140, 90, 255}, 720, 1280));
    // Dims the green layer beneath; the white box is added later and keeps its full brightness.
    scene->addChild(LayerColor::create({0, 0, 0, 150}, 720, 1280));
    LayerColor* box = LayerColor::create({255, 255, 255, 255}, 600, 400);
    box->setPosition(60, 440);
    scene->addChild(box);
    Label* text = Label::createWithSystemFont("100코인을 사용하여 구매하시겠습니까?", "", 40, Size(520, 0),
                                              TextHAlignment::Center);
    text->setTextColor({20, 20, 20, 255});
    text->setPosition(360, 720);
    scene->addChild(text);
    Label* ok = Label::createWithSystemFont("구매", "", 48);
    ok->setTextColor({200, 40, 40, 255});
    ok->setPosition(220, 520);
    scene->addChild(ok);
    Label* cancel = Label::createWithSystemFont("취소", "", 48);
    cancel->setTextColor({40, 40, 40, 255});
    cancel->setPosition(500, 520);
    scene->addChild(cancel);
    drawFrame(scene);
    ASSERT_TRUE(m_renderer->saveScreenshot(outputPath("korean_popup.png")));
    EXPECT_EQ(pixel(5, 240), (Color4B{0, 0, 0, 255})) << "bar";
}

} // namespace
} // namespace se::test
