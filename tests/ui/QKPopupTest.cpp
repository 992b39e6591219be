/*
 * Drives the two-button popup by taps at the centres of its buttons and judges it by what its
 * delegate hears, by the click sound and by whether the popup is gone afterwards. The open()
 * helper shows a popup, adds it to the scene and hands the receiver a weak reference, which must
 * be set before a tap because the receiver reads it while being answered. The last test covers the
 * label menu item by itself, pressed and disabled.
 */
#include "SceneTest.h"
#include "TapTargets.h"

#include "app/ui/QKMenuItemLabel.h"
#include "app/ui/QKPopup.h"
#include "se/base/RefPtr.h"
#include "se/director/Director.h"
#include "se/scene/Label.h"
#include "se/scene/Scene.h"
#include "se/scene/Sprite.h"
#include "se/widgets/Menu.h"
#include "se/widgets/MenuItemSprite.h"

#include <vector>

namespace {

using apptest::centreOf;
using apptest::effectPlays;
using apptest::kClickSound;

// Records each answer together with whether the popup had left the scene by then.
struct Receiver final : QKPopupDelegate {
    std::vector<std::string> answers;
    // Weak, so that the test does not keep the popup alive: a null here means it has really been
    // destroyed.
    se::WeakRef<QKPopup> popup;
    bool attachedAtAnswer = false;
    void onQKPopupOk(int tag) override { note("ok", tag); }
    void onQKPopupCancel(int tag) override { note("cancel", tag); }
    void note(const char* what, int tag) {
        answers.push_back(std::string(what) + " " + std::to_string(tag));
        // False if the popup is detached, already destroyed or was never set. Each answer
        // overwrites the flag, so it speaks for the latest one only.
        attachedAtAnswer = popup.get() && popup->getParent();
    }
};

class QKPopupTest : public apptest::SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        // Forgets the sounds played so far, so that effectPlays() counts this test's clicks alone.
        se::AudioPlayer::getInstance()->clearRecord();
        scene = se::Scene::create();
        se::Director::getInstance().runWithScene(scene);
        step();
    }

    QKPopup* open(QKPopupDelegate* delegate, int tag, std::string title = "구매",
                  std::string message = "구매 하시겠습니까?\n가격 : 100원") {
        QKPopup* popup = QKPopup::create();
        popup->show(title, message, "취소", "구매", delegate, tag);
        // 2147483647 is the largest 32-bit int, so no sibling can have a higher order than the
        // popup.
        scene->addChild(popup, 2147483647);
        // Set even when another delegate or none is passed, so a test can still watch the popup
        // go.
        receiver.popup = popup;
        step();
        return popup;
    }

    // Depth-first: the labels of the panel are title, message, then the two captions.
    static std::vector<se::Label*> labels(se::Node* node) {
        std::vector<se::Label*> out;
        for (se::Node* child : node->getChildren()) {
            if (auto* label = dynamic_cast<se::Label*>(child))
                out.push_back(label);
            for (se::Label* inner : labels(child))
                out.push_back(inner);
        }
        return out;
    }

    // Walks the tree in the same order as labels(). The press tests rely on it: index 0 is the
    // left button, which cancels, and index 1 the right one, which confirms.
    static std::vector<se::MenuItemSprite*> buttons(se::Node* node) {
        std::vector<se::MenuItemSprite*> out;
        for (se::Node* child : node->getChildren()) {
            if (auto* item = dynamic_cast<se::MenuItemSprite*>(child))
                out.push_back(item);
            for (se::MenuItemSprite* inner : buttons(child))
                out.push_back(inner);
        }
        return out;
    }

    se::Scene* scene = nullptr;
    Receiver receiver;
};

struct PressCase {
    const char* name;
    bool right;
    int tag;
    const char* answer;
};
void PrintTo(const PressCase& c, std::ostream* os) {
    *os << c.name;
}

class QKPopupPress : public QKPopupTest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(QKPopupPress, OneAnswerWithTheTagAfterDetaching) {
    QKPopup* popup = open(&receiver, GetParam().tag);
    const std::vector<se::MenuItemSprite*> items = buttons(popup);
    ASSERT_EQ(items.size(), 2u);
    // Worked out before the tap, since the popup and its buttons may be gone afterwards and the
    // same spot is tapped again below.
    const se::Vec2 at = centreOf(items[GetParam().right ? 1 : 0]);
    tap(at.x, at.y);
    // Comparing the whole list also rules out a second answer from the same press.
    EXPECT_EQ(receiver.answers, std::vector<std::string>{GetParam().answer});
    EXPECT_FALSE(receiver.attachedAtAnswer);
    EXPECT_EQ(effectPlays(kClickSound), 1);
    // A few frames pass so that a release put off to a later frame is done before the weak
    // reference is read.
    step(1.0f / 60, 3);
    EXPECT_EQ(receiver.popup.get(), nullptr); // nothing else kept it
    // The same spot again hits nothing of the gone popup.
    tap(at.x, at.y);
    EXPECT_EQ(receiver.answers.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Buttons, QKPopupPress,
                         ::testing::Values(PressCase{"right_is_ok", true, 47, "ok 47"},
                                           PressCase{"left_is_cancel", false, 111, "cancel 111"},
                                           PressCase{"negative_tag", true, -5, "ok -5"}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(QKPopupTest, NullDelegateJustClosesWithTheClick) {
    QKPopup* popup = open(nullptr, 3);
    receiver.popup = popup;
    const se::Vec2 at = centreOf(buttons(popup)[1]);
    tap(at.x, at.y);
    EXPECT_EQ(receiver.popup.get(), nullptr);
    EXPECT_EQ(effectPlays(kClickSound), 1);
    EXPECT_TRUE(receiver.answers.empty());
}

TEST_F(QKPopupTest, MessageWrapsAt456AndTheTitleNever) {
    const std::string longText =
        "구매 하시겠습니까? 이 그림은 코인으로 구매할 수 있는 그림입니다 가격은 백원입니다";
    // Title and message get the same text, so the difference in their line counts can only come
    // from how each label is set up.
    QKPopup* popup = open(&receiver, 1, longText, longText);
    const std::vector<se::Label*> all = labels(popup);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0]->getLineCount(), 1);
    EXPECT_GT(all[0]->getContentSize().width, QKPopup::kMessageWidth);
    EXPECT_GT(all[1]->getLineCount(), 1);
    // The wrapped label is exactly as wide as the wrap width, not as wide as its longest line.
    EXPECT_EQ(all[1]->getContentSize().width, QKPopup::kMessageWidth);
    EXPECT_EQ(all[2]->getString(), "취소");
    EXPECT_EQ(all[3]->getString(), "구매");
    EXPECT_EQ(all[2]->getTextColor(), (se::Color4B{0, 122, 255, 255}));
}

TEST_F(QKPopupTest, TouchesOutsideTheButtonsReachTheNodesBeneath) {
    int beneath = 0;
    auto* item = se::MenuItemSprite::create(se::Sprite::create("images/stage/close_btn_n.png"),
                                            se::Sprite::create("images/stage/close_btn_s.png"),
                                            [&](se::Ref*) { ++beneath; });
    // The item lies beneath the popup and away from its buttons. If the popup swallowed touches
    // over its whole area, the count would stay 0.
    item->setPosition(360, 1200);
    scene->addChild(se::Menu::create({item}), 0);
    open(&receiver, 1);
    tap(360, 1200);
    EXPECT_EQ(beneath, 1);
    EXPECT_TRUE(receiver.answers.empty());
}

TEST_F(QKPopupTest, EmptyCaptionsLeaveWorkingButtons) {
    QKPopup* popup = QKPopup::create();
    popup->show("t", "m", "", "", &receiver, 9);
    scene->addChild(popup, 1);
    step();
    // A button with an empty caption must still have an area to hit; index 0 is the cancelling
    // one, hence the answer below.
    const se::Vec2 at = centreOf(buttons(popup)[0]);
    tap(at.x, at.y);
    EXPECT_EQ(receiver.answers, std::vector<std::string>{"cancel 9"});
}

TEST_F(QKPopupTest, LabelItemKeepsItsScaleWhilePressedAndIgnoresPressesWhileDisabled) {
    int activations = 0;
    auto* label = se::Label::createWithSystemFont("확인", "", 30);
    QKMenuItemLabel* item = QKMenuItemLabel::create(label, [&](se::Ref*) { ++activations; });
    ASSERT_NE(item, nullptr);
    item->setPosition(200, 200);
    scene->addChild(se::Menu::create({item}));
    step();
    const se::Vec2 at = centreOf(item);
    // Begin and end are sent separately so that the pressed state can be looked at in between.
    touchBegin(at.x, at.y);
    EXPECT_TRUE(item->isSelected());
    EXPECT_EQ(item->getScale(), 1.0f);
    touchEnd(at.x, at.y);
    EXPECT_FALSE(item->isSelected());
    EXPECT_EQ(activations, 1);

    item->setEnabled(false);
    // Called directly, past the menu, to show that the disabled item itself refuses to be
    // selected. The tap after it checks the way through the menu.
    item->selected();
    EXPECT_FALSE(item->isSelected());
    tap(at.x, at.y);
    EXPECT_EQ(activations, 1);
}

} // namespace
