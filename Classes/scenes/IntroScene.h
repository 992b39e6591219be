#pragma once

#include "scene/Layer.h"
#include "shell/QKEnvironmentAlertDelegate.h"

namespace se {
class ProgressTimer;
class Scene;
class Sprite;
} // namespace se

// The loading scene: the intro picture, a spinner and a progress bar at the bottom edge.
// The boot sequence starts when the host calls NativeJniEngineStart, which finds this layer
// by its tag and calls initStart().
class IntroScene : public se::Layer, public QKEnvironmentAlertDelegate {
public:
    static constexpr int kLayerTag = 1000;

    static se::Scene* createScene();
    static IntroScene* create();

    ~IntroScene() override;
    bool init() override;

    void onQKEnvironmentAlertDone(int tag) override;
    void onQKEnvironmentAlertCancel(int tag) override;

    void initStart();

    se::Sprite* getProgressSprite() const { return progressSprite; }
    se::ProgressTimer* getProgressBar() const { return progressBar; }

protected:
    int loadCount = 0;
    se::Sprite* progressSprite = nullptr;     // owned by the scene graph
    se::ProgressTimer* progressBar = nullptr; // owned by the scene graph
};
