/*
 * Builds the opening screen: a scene with one layer that holds a centred picture, a turning
 * progress image and a progress bar. init creates the parts and ends with the host's
 * JniAndroid_M_Authority call; the progress image stays hidden until initStart. Both answers to a
 * host alert are ignored.
 */
#include "scenes/IntroScene.h"

#include "actions/ActionComposite.h"
#include "actions/ActionTransform.h"
#include "director/Director.h"
#include "scene/ProgressTimer.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "shell/QKEnvironment.h"

se::Scene* IntroScene::createScene() {
    se::Scene* scene = se::Scene::create();
    if (!scene)
        return nullptr;
    // If the layer cannot be made, the caller still gets a scene, only an empty one.
    if (IntroScene* layer = IntroScene::create()) {
        layer->setTag(kLayerTag);
        scene->addChild(layer);
    }
    return scene;
}

IntroScene* IntroScene::create() {
    return se::createAutoreleased<IntroScene>();
}

IntroScene::~IntroScene() {
    // A host alert answered after this scene has gone must not reach it.
    QKEnvironment::getInstance()->clearAlertDelegate(this);
}

bool IntroScene::init() {
    if (!se::Layer::init())
        return false;
    const se::Size win = se::Director::getInstance().getWinSize();
    const se::Vec2 centre(win.width / 2, win.height / 2);

    se::Sprite* intro = se::Sprite::create("images/intro.png");
    intro->setPosition(centre);
    addChild(intro);

    progressSprite = se::Sprite::create("images/progress_img.png");
    progressSprite->setPosition(centre);
    progressSprite->setVisible(false);
    addChild(progressSprite);
    // The turning starts now, while the image is hidden, at 260 degrees a second. Each round goes
    // on from the angle the last one reached, so there is no jump back.
    progressSprite->runAction(se::RepeatForever::create(se::RotateBy::create(1.0f, 260)));

    progressBar = se::ProgressTimer::create(se::Sprite::create("images/progress_loading_img.png"));
    progressBar->setType(se::ProgressTimer::Type::Bar);
    // With the midpoint at x 0 and a change rate of (1, 0), the bar grows from its left edge in
    // width only.
    progressBar->setMidpoint(se::Vec2(0, 0));
    progressBar->setBarChangeRate(se::Vec2(1, 0));
    progressBar->setAnchorPoint(se::Vec2(0, 0));
    progressBar->setPosition(se::Vec2(0, 0));
    progressBar->setScaleX(win.width); // the bar image is one unit wide
    addChild(progressBar, 10);

    // Comes last, when the parts that initStart works with already exist.
    QKEnvironment::getInstance()->JniAndroid_M_Authority();
    return true;
}

void IntroScene::onQKEnvironmentAlertDone(int /*tag*/) {}

void IntroScene::onQKEnvironmentAlertCancel(int /*tag*/) {}

void IntroScene::initStart() {
    // Needs a successful init first, since that is where the image is created.
    progressSprite->setVisible(true);
}
