#include "app/scenes/MainScene.h"
#include "app/shell/QKEnvironment.h"
#include "se/actions/ActionComposite.h"
#include "se/actions/ActionTransform.h"
#include "se/director/Director.h"
#include "se/scene/Scene.h"
#include "se/scene/Sprite.h"

namespace {

constexpr int kProgressTag = 900001;

// The main menu layer of the running scene while the main menu is the current screen.
MainScene* progressHost(QKEnvironment& env) {
    if (env.getCurSceneScreen() != 1001)
        return nullptr;
    se::Scene* running = se::Director::getInstance().getRunningScene();
    return running ? dynamic_cast<MainScene*>(running->getChildByTag(MainScene::kLayerTag)) : nullptr;
}

} // namespace

void QKEnvironment::showProgress() {
    MainScene* menu = progressHost(*this);
    if (!menu)
        return;
    menu->buttonDisable();
    if (menu->getChildByTag(kProgressTag))
        return;
    const se::Size win = se::Director::getInstance().getWinSize();
    se::Sprite* spinner = se::Sprite::create("images/progress_img.png");
    spinner->setPosition(win.width / 2, win.height / 2);
    menu->addChild(spinner, 2147483647, kProgressTag);
    spinner->runAction(se::RepeatForever::create(se::RotateBy::create(1.0f, 260)));
}

void QKEnvironment::hideProgress() {
    MainScene* menu = progressHost(*this);
    if (!menu)
        return;
    menu->buttonEnable();
    menu->removeChildByTag(kProgressTag, true);
}
