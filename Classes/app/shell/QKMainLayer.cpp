/*
 * Gives screens their window size and back key handling. The size is read once in init(), while
 * the key listener is made anew on every onEnter(), because the dispatcher drops it when the layer
 * leaves. A released back key then goes to the shared QKEnvironment.
 */
#include "app/shell/QKMainLayer.h"

#include "app/shell/QKEnvironment.h"
#include "se/director/Director.h"

QKMainLayer* QKMainLayer::create() {
    return se::createAutoreleased<QKMainLayer>();
}

QKMainLayer::~QKMainLayer() = default;

bool QKMainLayer::init() {
    if (!se::Layer::init())
        return false;
    winSize = se::Director::getInstance().getWinSize();
    return true;
}

void QKMainLayer::onEnter() {
    se::Layer::onEnter();
    auto* listener = se::EventListenerKeyboard::create();
    listener->onKeyReleased = [this](se::KeyCode code, se::Event* event) { onKeyReleased(code, event); };
    // Scene-graph priority: the dispatcher drops the listener when this layer leaves the stage.
    se::Director::getInstance().getEventDispatcher().addEventListenerWithSceneGraphPriority(listener, this);
}

void QKMainLayer::onExit() {
    se::Layer::onExit();
}

void QKMainLayer::onKeyReleased(se::KeyCode keyCode, se::Event* /*event*/) {
    // Other keys are ignored here.
    if (keyCode == se::KeyCode::Back)
        QKEnvironment::getInstance()->backPressed();
}
