/*
 * Shows one information picture with a close button that plays a click and asks appScreens() for a
 * new main menu. createScene() makes the layer, tags it and puts it into a new scene; the
 * constructor has already set the screen code when init() adds the nodes. The paths in pictures()
 * repeat those in init(), so both must change together.
 */
#include "app/scenes/StageScene3.h"

#include "app/shell/QKEnvironment.h"
#include "app/shell/QKScreenDelegate.h"
#include "app/ui/QKUtils.h"
#include "se/scene/Scene.h"
#include "se/scene/Sprite.h"
#include "se/widgets/Menu.h"
#include "se/widgets/MenuItemSprite.h"

// A layer that could not be created gives a null scene, which the caller has to expect.
se::Scene* StageScene3::createScene() {
    StageScene3* layer = create();
    if (!layer)
        return nullptr;
    se::Scene* scene = se::Scene::create();
    layer->setTag(kLayerTag);
    scene->addChild(layer);
    return scene;
}

std::vector<std::string> StageScene3::pictures() {
    return {"images/main/bg.png", "images/stage/type3/list_type3_info.png", "images/stage/close_btn_n.png",
            "images/stage/close_btn_s.png"};
}

StageScene3* StageScene3::create() {
    return se::createAutoreleased<StageScene3>();
}

StageScene3::StageScene3() {
    QKEnvironment::getInstance()->setCurSceneScreen(4001);
}

bool StageScene3::init() {
    if (!QKMainLayer::init())
        return false;
    const float W = winSize.width, H = winSize.height;
    se::Sprite* background = se::Sprite::create("images/main/bg.png");
    background->setPosition(W / 2, H / 2);
    addChild(background, 0);

    se::Sprite* info = se::Sprite::create("images/stage/type3/list_type3_info.png");
    info->setPosition(W / 2, H / 2 + 80);
    addChild(info, 0);

    const se::Vec2 p = info->getPosition();
    const se::Size s = info->getContentSize();
    auto* close = se::MenuItemSprite::create(se::Sprite::create("images/stage/close_btn_n.png"),
                                             se::Sprite::create("images/stage/close_btn_s.png"),
                                             [this](se::Ref* sender) { btnCallBack(sender); });
    close->setAnchorPoint({1, 1});
    // Pins the button's top right corner to that of the picture. On a 720 x 1280 layer a 600 x 800
    // picture is centred at (360, 720), so the corner is at (660, 1120).
    close->setPosition(p.x + s.width / 2, p.y + s.height / 2);
    menu = se::Menu::create({close});
    menu->setPosition(0, 0);
    addChild(menu, 1);
    return true;
}

// The switch to the main menu comes last, so nothing of this layer is touched after it.
void StageScene3::btnCallBack(se::Ref* /*sender*/) {
    QKUtils::playEffect("sounds/sound_btn_click.wav");
    appScreens().showNewMainMenu();
}
