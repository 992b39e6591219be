/*
 * Checks how a menu turns touches into item activations and how sprite and label items show their
 * state. The fixture places one sprite item in a menu on the stage and counts callback calls;
 * tables of touch steps and of setups then vary the press, the release and the enabled or visible
 * flags. A press selects the item under it, moves change the selection, and the release fires the
 * callback if it lands on the item. Later tests look at the items themselves: which image is
 * visible, how colour and opacity reach the images, and how a label zooms while pressed.
 */
#include "../input/StageFixture.h"

#include "se/scene/SceneDump.h"
#include "se/scene/Sprite.h"
#include "se/widgets/Menu.h"
#include "se/widgets/MenuItemLabel.h"
#include "se/widgets/MenuItemSprite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace se::test {
namespace {

// An untextured sprite with a size set by hand: enough for hit tests and layout, with no image
// file needed.
Sprite* box(float w, float h) {
    Sprite* s = Sprite::create();
    s->setContentSize({w, h});
    return s;
}

// One item of 100 x 50 centred at (200, 300): it covers x 150..250, y 275..325.
class MenuTest : public StageFixture {
protected:
    void SetUp() override {
        StageFixture::SetUp();
        // The normal and selected images are separate sprites because the item switches between
        // them by visibility, so one sprite cannot serve as both.
        item = MenuItemSprite::create(box(100, 50), box(100, 50), [this](Ref* sender) {
            ++activations;
            lastSender = sender;
        });
        item->setPosition(200, 300);
        menu = Menu::create({item});
        scene->addChild(menu);
    }
    Menu* menu = nullptr;
    MenuItemSprite* item = nullptr;
    int activations = 0;
    Ref* lastSender = nullptr;
};

TEST_F(MenuTest, IsAWindowSizedLayerAtTheOrigin) {
    EXPECT_EQ(menu->getPosition(), Vec2(0, 0));
    EXPECT_EQ(menu->getContentSize(), Size(720, 1280));
    // With the menu at the origin and its anchor ignored, item positions equal stage positions, so
    // the tests can touch at the very coordinates they gave the item. The item's rect follows from
    // its centre: 200 - 50 = 150 and 300 - 25 = 275.
    EXPECT_TRUE(menu->isIgnoreAnchorPointForPosition());
    EXPECT_EQ(item->getContentSize(), Size(100, 50));
    EXPECT_EQ(item->rect(), Rect(150, 275, 100, 50));
}

struct Step {
    TouchPhase phase;
    float x, y;
};

struct ActivationCase {
    const char* name;
    std::vector<Step> steps;
    int activations;
};

class MenuActivationTest : public MenuTest, public ::testing::WithParamInterface<ActivationCase> {};

TEST_P(MenuActivationTest, ActivatesOnlyOnReleaseOnTheItem) {
    for (const Step& s : GetParam().steps)
        dispatcher().dispatchTouch(s.phase, {s.x, s.y});
    EXPECT_EQ(activations, GetParam().activations);
    // Whatever the steps were, the item must not be left selected once the touch is over.
    EXPECT_FALSE(item->isSelected());
    if (activations) {
        EXPECT_EQ(lastSender, item);
    }
}

constexpr auto B = TouchPhase::Began, M = TouchPhase::Moved, E = TouchPhase::Ended, C = TouchPhase::Cancelled;

// TapAtTheEdge presses one corner of the item and releases at the opposite one, so the bounds are
// inclusive on both sides. EndedOutsideWithoutMove releases at y 330, 5 above the top edge at 325,
// with no move before it: the release position itself is tested, not just the last selection.
// OffAndBack shows that leaving does not end the press, while BeganOutside shows that sliding onto
// the item does not start one.
INSTANTIATE_TEST_SUITE_P(
    Cases, MenuActivationTest,
    ::testing::Values(ActivationCase{"Tap", {{B, 200, 300}, {E, 200, 300}}, 1},
                      ActivationCase{"TapAtTheEdge", {{B, 150, 275}, {E, 250, 325}}, 1},
                      ActivationCase{"ReleasedOutside", {{B, 200, 300}, {M, 400, 300}, {E, 400, 300}}, 0},
                      ActivationCase{"EndedOutsideWithoutMove", {{B, 200, 300}, {E, 200, 330}}, 0},
                      ActivationCase{
                          "OffAndBack", {{B, 200, 300}, {M, 200, 400}, {M, 210, 310}, {E, 210, 310}}, 1},
                      ActivationCase{"BeganOutside", {{B, 400, 300}, {M, 200, 300}, {E, 200, 300}}, 0},
                      ActivationCase{"Cancelled", {{B, 200, 300}, {C, 200, 300}}, 0}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(MenuTest, MovingOffUnselectsAndMovingBackSelects) {
    began(200, 300);
    EXPECT_TRUE(item->isSelected());
    EXPECT_EQ(menu->getSelectedItem(), item);
    // x 260 is 10 past the right edge at 250, and 240 is back inside. The selection follows the
    // finger during the same press.
    moved(260, 300);
    EXPECT_FALSE(item->isSelected());
    moved(240, 300);
    EXPECT_TRUE(item->isSelected());
    ended(240, 300);
    EXPECT_FALSE(item->isSelected());
    EXPECT_EQ(activations, 1);
}

struct SilenceCase {
    const char* name;
    void (*setup)(Menu*, MenuItem*);
};

class MenuSilenceTest : public MenuTest, public ::testing::WithParamInterface<SilenceCase> {};

TEST_P(MenuSilenceTest, IgnoresTouches) {
    GetParam().setup(menu, item);
    began(200, 300);
    EXPECT_FALSE(item->isSelected());
    ended(200, 300);
    EXPECT_EQ(activations, 0);
}

// Either flag on either node is enough to silence the item: a hidden or disabled menu stops an
// item whose own flags are untouched.
INSTANTIATE_TEST_SUITE_P(
    Cases, MenuSilenceTest,
    ::testing::Values(SilenceCase{"MenuDisabled", [](Menu* m, MenuItem*) { m->setEnabled(false); }},
                      SilenceCase{"ItemDisabled", [](Menu*, MenuItem* i) { i->setEnabled(false); }},
                      SilenceCase{"ItemHidden", [](Menu*, MenuItem* i) { i->setVisible(false); }},
                      SilenceCase{"MenuHidden", [](Menu* m, MenuItem*) { m->setVisible(false); }}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// The menu's flag is kept apart from the item's, so re-enabling the menu has nothing to restore on
// the item. Of the two taps, just the second counts.
TEST_F(MenuTest, DisablingTheMenuKeepsTheItemsOwnStateAndReenablingRestoresThem) {
    menu->setEnabled(false);
    EXPECT_TRUE(item->isEnabled());
    tap(200, 300);
    menu->setEnabled(true);
    tap(200, 300);
    EXPECT_EQ(activations, 1);
}

TEST_F(MenuTest, MenuDisabledDuringThePressDoesNotActivate) {
    began(200, 300);
    // Disabling drops the selection at once, not at the release, so the item does not stay drawn
    // as pressed.
    menu->setEnabled(false);
    EXPECT_FALSE(item->isSelected());
    ended(200, 300);
    EXPECT_EQ(activations, 0);
}

TEST_F(MenuTest, TopMostOfOverlappingItemsWins) {
    int top = 0;
    auto* over = MenuItemSprite::create(box(100, 50), box(100, 50), [&](Ref*) { ++top; });
    // The second item covers x 170..270 and overlaps the first in 170..250. x 210 lies in both and
    // goes to the item added later; x 155 lies in the first alone.
    over->setPosition(220, 300);
    menu->addChild(over);
    tap(210, 300);
    EXPECT_EQ(top, 1);
    EXPECT_EQ(activations, 0);
    tap(155, 300);
    EXPECT_EQ(activations, 1);
}

TEST_F(MenuTest, CallbackMayTakeTheMenuOffTheScreen) {
    // The lambda reaches the menu through the fixture, and the menu leaves the stage while it is
    // still handling the release. Afterwards the test asks the scene and the dispatcher, not the
    // menu or the item, which may be gone.
    item->setCallback([this](Ref*) {
        ++activations;
        menu->removeFromParent();
    });
    tap(200, 300);
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    EXPECT_EQ(dispatcher().getListenerCount(), 0u);
}

TEST_F(MenuTest, ListenerLivesExactlyWhileTheMenuIsOnStage) {
    EXPECT_EQ(dispatcher().getListenerCount(), 1u);
    // This reference keeps the menu alive between its removal and its return. The tap in between
    // finds no listener, so the final count of 1 comes from the tap after it is added again.
    RefPtr<Menu> keep(menu);
    menu->removeFromParentAndCleanup(false);
    EXPECT_EQ(dispatcher().getListenerCount(), 0u);
    tap(200, 300);
    scene->addChild(menu);
    tap(200, 300);
    EXPECT_EQ(activations, 1);
}

TEST_F(MenuTest, DescribesItsEnabledState) {
    // The dump is searched as a whole, so both the menu and the item are disabled: a single
    // "enabled":true from either would fail the check.
    menu->setEnabled(false);
    item->setEnabled(false);
    const std::string dump = dumpSceneJson(scene);
    EXPECT_NE(dump.find(R"("type":"Menu")"), std::string::npos) << dump;
    EXPECT_NE(dump.find(R"("type":"MenuItemSprite")"), std::string::npos) << dump;
    EXPECT_EQ(dump.find(R"("enabled":true)"), std::string::npos) << dump;
    EXPECT_NE(dump.find(R"("enabled":false)"), std::string::npos) << dump;
}

// Which image a sprite item shows, by state.
struct ImageCase {
    const char* name;
    bool withDisabledImage, enabled, pressed;
    int shown; // 0 normal, 1 selected, 2 disabled
};

class MenuItemSpriteImageTest : public StageFixture, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(MenuItemSpriteImageTest, ShowsTheImageOfItsState) {
    const ImageCase& c = GetParam();
    // The three sizes differ, so a content size of 80 x 40 can come from no image but the normal
    // one. A missing disabled image stays null and is skipped in the loop.
    Node* images[3] = {box(80, 40), box(60, 30), c.withDisabledImage ? box(70, 35) : nullptr};
    auto* item = MenuItemSprite::create(images[0], images[1], images[2], nullptr);
    item->setEnabled(c.enabled);
    if (c.pressed)
        item->selected();
    EXPECT_EQ(item->getContentSize(), Size(80, 40)) << "the normal image decides the size";
    // Exactly the expected image may be visible. In DisabledWithoutImage that is image 0: the item
    // falls back to the normal one.
    for (int i = 0; i < 3; ++i)
        if (images[i]) {
            EXPECT_EQ(images[i]->isVisible(), i == c.shown) << "image " << i;
        }
}

INSTANTIATE_TEST_SUITE_P(Cases, MenuItemSpriteImageTest,
                         ::testing::Values(ImageCase{"Normal", true, true, false, 0},
                                           ImageCase{"Pressed", true, true, true, 1},
                                           ImageCase{"Disabled", true, false, false, 2},
                                           ImageCase{"DisabledWithoutImage", false, false, false, 0}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(StageFixture, MenuItemSpritePassesColourAndOpacityToItsImages) {
    Sprite* normal = box(10, 10);
    Sprite* pressed = box(10, 10);
    auto* item = MenuItemSprite::create(normal, pressed);
    Sprite* mark = box(10, 10);
    item->addChild(mark);
    item->setColor(Color3B::GRAY);
    item->setOpacity(100);
    EXPECT_EQ(normal->getColor(), Color3B::GRAY);
    EXPECT_EQ(pressed->getColor(), Color3B::GRAY);
    // A displayed 100 shows that the item's opacity counts once. Were it also set on the image and
    // then multiplied in, 100 * 100 / 255 would give about 39.
    EXPECT_EQ(normal->getDisplayedOpacity(), 100);
    EXPECT_EQ(mark->getDisplayedOpacity(), 100);
    EXPECT_LT(normal->getLocalZOrder(), mark->getLocalZOrder()) << "later children draw over the images";
}

TEST_F(MenuTest, LabelItemZoomsWhilePressed) {
    Node* label = Node::create();
    label->setContentSize({120, 30});
    int hits = 0;
    auto* labelItem = MenuItemLabel::create(label, [&](Ref*) { ++hits; });
    labelItem->setPosition(400, 600);
    // The scale is not 1, to show that the zoom multiplies the item's own scale and that letting
    // go returns to 0.5, not to 1. Moving off and back zooms a second time, and the result must
    // still not drift.
    labelItem->setScale(0.5f);
    menu->addChild(labelItem);
    EXPECT_EQ(labelItem->getContentSize(), Size(120, 30));

    began(400, 600);
    EXPECT_FLOAT_EQ(labelItem->getScaleX(), 0.5f * MenuItemLabel::kZoom);
    moved(600, 600);
    EXPECT_FLOAT_EQ(labelItem->getScaleX(), 0.5f);
    moved(400, 600);
    ended(400, 600);
    EXPECT_FLOAT_EQ(labelItem->getScaleX(), 0.5f);
    EXPECT_EQ(hits, 1);

    // Calls selected() directly, past the menu's own check, so it is the item that must refuse
    // while disabled.
    labelItem->setEnabled(false);
    labelItem->selected();
    EXPECT_FALSE(labelItem->isSelected());
    EXPECT_FLOAT_EQ(labelItem->getScaleX(), 0.5f);
}

// The press feedback is the subclass's to change, as the app's own label item does.
class PlainLabelItem : public MenuItemLabel {
public:
    // Goes straight to MenuItem and skips the label's version, which holds the zoom. The enabled
    // check has to be repeated here since the label's refusal is skipped with it.
    void selected() override {
        if (isEnabled())
            MenuItem::selected();
    }
    void unselected() override {
        if (isEnabled())
            MenuItem::unselected();
    }
};

TEST_F(MenuTest, LabelItemSubclassMayDropTheZoom) {
    // The inherited create would build a plain MenuItemLabel, so the subclass is made first and
    // given its label and callback in a second step, before it joins the menu.
    auto* plain = createAutoreleased<PlainLabelItem>();
    Node* label = Node::create();
    label->setContentSize({50, 50});
    int hits = 0;
    plain->initWithLabel(label, [&](Ref*) { ++hits; });
    plain->setPosition(500, 900);
    menu->addChild(plain);
    began(500, 900);
    EXPECT_TRUE(plain->isSelected());
    EXPECT_FLOAT_EQ(plain->getScaleX(), 1.f);
    ended(500, 900);
    EXPECT_EQ(hits, 1);
}

} // namespace
} // namespace se::test
