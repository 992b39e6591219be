#pragma once

#include "shell/QKMainLayer.h"

namespace se {
class Scene;
}

// The main menu. Each construction asks the host to preload an interstitial ad and makes
// the main menu the current screen.
class MainScene : public QKMainLayer {
public:
    static constexpr int kLayerTag = 1001;

    static se::Scene* createScene();
    static MainScene* create();

    MainScene();
    bool init() override;
};
