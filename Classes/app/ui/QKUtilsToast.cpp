/*
 * Shows a short text on a dark bar across the running scene, which then removes itself. showToast
 * builds the bar with a thin line and a label as its children, and toastFades gives all three the
 * same timing: 0.1 s in, 2 s held and 0.3 s out, 2.4 s together. No earlier toast is tracked, so
 * toasts shown close together are on screen at the same time.
 */
#include "app/ui/QKUtils.h"
#include "se/actions/ActionComposite.h"
#include "se/actions/ActionFade.h"
#include "se/actions/ActionInstant.h"
#include "se/director/Director.h"
#include "se/scene/Label.h"
#include "se/scene/LayerColor.h"
#include "se/scene/Scene.h"

#include <climits>

namespace {

constexpr float kToastBarHeight = 69;

// Fade in, hold, fade out: the timing every part of the toast shares.
se::Sequence* toastFades(uint8_t shownOpacity, se::ActionInterval* after = nullptr) {
    std::vector<se::ActionInterval*> steps{se::FadeTo::create(0.1f, shownOpacity),
                                           se::DelayTime::create(2.0f), se::FadeOut::create(0.3f)};
    if (after)
        steps.push_back(after);
    return se::Sequence::create(steps);
}

} // namespace

void QKUtils::showToast(const char* text, ToastPos pos) {
    se::Director& director = se::Director::getInstance();
    se::Scene* scene = director.getRunningScene();
    if (!scene)
        return;
    const se::Size win = director.getWinSize();

    se::LayerColor* bar = se::LayerColor::create(se::Color4B{35, 35, 35, 230}, win.width, kToastBarHeight);
    // FadeTo starts from the current opacity, so each part is first made transparent; otherwise it
    // would appear at once. This also replaces the alpha given at creation, which is why
    // toastFades is told the opacity to reach.
    bar->setOpacity(0);
    scene->addChild(bar, INT_MAX);

    se::LayerColor* line = se::LayerColor::create(se::Color4B{150, 150, 150, 230}, win.width, 1);
    line->setPosition(se::Vec2(0, bar->getContentSize().height));
    line->setOpacity(0);
    bar->addChild(line);

    se::Label* label = se::Label::createWithSystemFont(
        text ? text : "", "", 28, se::Size(0, 0), se::TextHAlignment::Center, se::TextVAlignment::Center);
    label->setTextColor(se::Color4B{255, 255, 255, 255});
    label->setPosition(se::Vec2(win.width / 2, kToastBarHeight / 2));
    label->setOpacity(0);
    bar->addChild(label);

    // Stays in force for a position that is neither up nor middle. In a window 1000 high the three
    // heights are 200, 800 and 500.
    float y = win.height / 5;
    if (pos == ToastPosUp)
        y = win.height - win.height / 5;
    else if (pos == ToastPosMiddle)
        y = win.height / 2;
    bar->setPosition(se::Vec2(0, y));

    // Only the bar ends with RemoveSelf, since its line and label leave the scene with it.
    bar->runAction(toastFades(230, se::RemoveSelf::create(true)));
    line->runAction(toastFades(230));
    label->runAction(toastFades(255));
}
