/*
 * Shows and removes the waiting spinner on the main menu, switching the menu's controls off and on
 * with it. Both methods first ask progressHost() for the layer and do nothing without one. The
 * child tag is the only record that a spinner is up.
 */
#include "app/shell/QKEnvironment.h"
#include "app/shell/QKScreenDelegate.h"
#include "se/actions/ActionComposite.h"
#include "se/actions/ActionTransform.h"
#include "se/director/Director.h"
#include "se/scene/Scene.h"
#include "se/scene/Sprite.h"

namespace {

constexpr int kProgressTag = 900001;

// The main menu layer of the running scene while the main menu is the current screen.
se::Node* progressHost(QKEnvironment& env) {
    if (env.getCurSceneScreen() != 1001)
        return nullptr;
    return appScreens().runningMainMenu();
}

} // namespace

void QKEnvironment::showProgress() {
    se::Node* menu = progressHost(*this);
    if (!menu)
        return;
    // Comes before the duplicate check, so a repeated call disables the controls again but adds no
    // second spinner.
    appScreens().setMainMenuEnabled(false);
    if (menu->getChildByTag(kProgressTag))
        return;
    const se::Size win = se::Director::getInstance().getWinSize();
    se::Sprite* spinner = se::Sprite::create("images/progress_img.png");
    spinner->setPosition(win.width / 2, win.height / 2);
    // The largest 32-bit int as z-order keeps the spinner above its siblings.
    menu->addChild(spinner, 2147483647, kProgressTag);
    spinner->runAction(se::RepeatForever::create(se::RotateBy::create(1.0f, 260)));
}

void QKEnvironment::hideProgress() {
    se::Node* menu = progressHost(*this);
    if (!menu)
        return;
    appScreens().setMainMenuEnabled(true);
    menu->removeChildByTag(kProgressTag, true);
}
