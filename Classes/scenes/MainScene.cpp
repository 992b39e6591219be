/*
 * Builds the main menu as a scene holding one tagged layer, with the background picture centred in
 * it. A layer that cannot be made leaves the scene empty.
 */
#include "scenes/MainScene.h"

#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "shell/QKEnvironment.h"

se::Scene* MainScene::createScene() {
    se::Scene* scene = se::Scene::create();
    if (!scene)
        return nullptr;
    if (MainScene* layer = MainScene::create()) {
        layer->setTag(kLayerTag);
        scene->addChild(layer);
    }
    return scene;
}

MainScene* MainScene::create() {
    return se::createAutoreleased<MainScene>();
}

MainScene::MainScene() {
    QKEnvironment* env = QKEnvironment::getInstance();
    env->JniAdmobInterstitialLoad();
    // The back key table maps this code to leaving the app.
    env->setCurSceneScreen(1001);
}

bool MainScene::init() {
    if (!QKMainLayer::init())
        return false;
    se::Sprite* background = se::Sprite::create("images/main/main_bg.png");
    background->setPosition(se::Vec2(winSize.width / 2, winSize.height / 2));
    addChild(background, 0);
    return true;
}
