#pragma once

#include "se/input/EventDispatcher.h"
#include "se/scene/Layer.h"

// Base layer of the full-screen screens after the loading scene: keeps the window size and
// turns the released back key into QKEnvironment::backPressed().
class QKMainLayer : public se::Layer {
public:
    static QKMainLayer* create();
    ~QKMainLayer() override;

    // Subclasses that override these call this class's first.
    void onEnter() override;
    void onExit() override;
    bool init() override;
    virtual void onKeyReleased(se::KeyCode keyCode, se::Event* event);

    const se::Size& getWinSize() const { return winSize; }

protected:
    se::Size winSize; // design units, taken at init
};
