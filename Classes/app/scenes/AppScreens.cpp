#include "app/scenes/IntroScene.h"
#include "app/scenes/MainScene.h"
#include "app/scenes/StageScene.h"
#include "app/scenes/Start.h"
#include "app/shell/QKScreenDelegate.h"
#include "se/director/Director.h"
#include "se/scene/Scene.h"

namespace {

// The running scene's direct child with this tag as a T, or nullptr.
template <typename T> T* runningLayer(int tag) {
    se::Scene* running = se::Director::getInstance().getRunningScene();
    return running ? dynamic_cast<T*>(running->getChildByTag(tag)) : nullptr;
}

class AppScreens final : public QKScreenDelegate {
public:
    se::Scene* createLoadingScene() override { return IntroScene::createScene(); }

    void startLoading() override {
        if (auto* intro = runningLayer<IntroScene>(IntroScene::kLayerTag))
            intro->initStart();
    }

    void showNewMainMenu() override { se::Director::getInstance().replaceScene(MainScene::createScene()); }

    void closeListOverlay(int layerTag) override {
        if (StageScene* stage = runningLayer<StageScene>(layerTag))
            stage->closeCallBack(nullptr);
    }

    void closeListContents(int layerTag) override {
        if (StageScene* stage = runningLayer<StageScene>(layerTag))
            stage->closeContents();
    }

    void closeListOffer(int layerTag) override {
        if (StageScene* stage = runningLayer<StageScene>(layerTag))
            stage->closeOffer();
    }

    void closeImageNotice() override {
        auto* menu = runningLayer<MainScene>(MainScene::kLayerTag);
        if (menu && menu->startLayer)
            menu->startLayer->closeBtnCallBack(nullptr);
    }

    se::Node* runningMainMenu() override { return runningLayer<MainScene>(MainScene::kLayerTag); }

    void setMainMenuEnabled(bool enabled) override {
        if (auto* menu = runningLayer<MainScene>(MainScene::kLayerTag))
            enabled ? menu->buttonEnable() : menu->buttonDisable();
    }
};

} // namespace

QKScreenDelegate& appScreens() {
    static AppScreens screens;
    return screens;
}
