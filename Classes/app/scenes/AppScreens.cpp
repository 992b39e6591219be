#include "app/scenes/IntroScene.h"
#include "app/scenes/MainScene.h"
#include "app/scenes/StageScene.h"
#include "app/scenes/Start.h"
#include "app/shell/QKScreenDelegate.h"
#include "se/base/RefPtr.h"
#include "se/director/Director.h"
#include "se/image/PicturePreload.h"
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

    // The menu's pictures decode on the workers first (a scene replace may have let the cache
    // drop them), so neither the back key nor the frame that shows the menu decodes one; at once
    // when they are cached. Asked again while the same screen waits for them: nothing more.
    void showNewMainMenu() override {
        se::Scene* leaving = se::Director::getInstance().getRunningScene();
        if (leaving && m_leaving.get() == leaving)
            return;
        m_leaving = leaving;
        se::preloadPictures(MainScene::pictures(), leaving,
                            [] { se::Director::getInstance().replaceScene(MainScene::createScene()); });
    }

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

private:
    se::WeakRef<se::Scene> m_leaving; // the screen that asked for a new main menu last
};

} // namespace

QKScreenDelegate& appScreens() {
    static AppScreens screens;
    return screens;
}
