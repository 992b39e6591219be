#pragma once

#include "net/Sp_Apps.h"
#include "net/Sp_AppsADS.h"
#include "net/Sp_AppsADSDialog.h"
#include "net/Sp_AppsNum.h"
#include "net/Sp_MemberInfo.h"
#include "net/Sp_Start.h"
#include "scene/Layer.h"
#include "shell/QKEnvironmentAlertDelegate.h"

#include <memory>

namespace se {
class ProgressTimer;
class Scene;
class Sprite;
} // namespace se

// The loading scene: the intro picture, a spinner and a progress bar at the bottom edge.
// The boot sequence starts when the host calls NativeJniEngineStart, which finds this layer
// by its tag and calls initStart().
class IntroScene : public se::Layer,
                   public QKEnvironmentAlertDelegate,
                   public Sp_AppsNumDelegate,
                   public Sp_AppsDelegate,
                   public Sp_MemberInfoDelegate,
                   public Sp_StartDelegate,
                   public Sp_AppsADSDelegate,
                   public Sp_AppsADSDialogDelegate {
public:
    static constexpr int kLayerTag = 1000;

    static se::Scene* createScene();
    static IntroScene* create();

    ~IntroScene() override;
    bool init() override;

    void onQKEnvironmentAlertDone(int tag) override;
    void onQKEnvironmentAlertCancel(int tag) override;

    void onSp_AppsNumSuccess() override;
    void onSp_AppsNumFail(int result) override;
    void onSp_AppsSuccess() override;
    void onSp_AppsFail(int result) override;
    void onSp_MemberInfoSuccess() override;
    void onSp_MemberInfoFail(int result) override;
    void onSp_StartSuccess() override;
    void onSp_StartFail(int result) override;
    void onSp_AppsADSSuccess() override;
    void onSp_AppsADSFail(int result) override;
    void onSp_AppsADSDialogSuccess() override;
    void onSp_AppsADSDialogFail(int result) override;

    // The boot chain: each step starts when the one before has succeeded.
    void initStart();
    void DoAndroidInit();
    void DoAppsNum();
    void DoApps();
    void DoMemberInfo();
    void DoStart();
    void DoAppsADS();
    void DoAppsADSDialog();
    void loadSound();
    void progressLadingPercentage();
    void fail();
    void callMainScene();

    int getLoadCount() const { return loadCount; }
    // The main menu's pictures are decoded and its user defaults open (MainScene::prepare, started
    // by the initialisation); the switch to the main menu waits for it.
    bool isMainScenePrepared() const { return mainScenePrepared; }

    se::Sprite* getProgressSprite() const { return progressSprite; }
    se::ProgressTimer* getProgressBar() const { return progressBar; }

protected:
    int loadCount = 0;
    se::Sprite* progressSprite = nullptr;     // owned by the scene graph
    se::ProgressTimer* progressBar = nullptr; // owned by the scene graph
    // Destroying a request also cuts the reply of one still in flight.
    std::unique_ptr<Sp_AppsNum> spAppsNum;
    std::unique_ptr<Sp_Apps> spApps;
    std::unique_ptr<Sp_MemberInfo> spMemberInfo;
    std::unique_ptr<Sp_Start> spStart;
    std::unique_ptr<Sp_AppsADS> spAppsADS;
    std::unique_ptr<Sp_AppsADSDialog> spAppsADSDialog;

private:
    void onMainScenePrepared();

    bool mainScenePrepared = false;
    bool mainSceneWanted = false; // callMainScene ran before the preparation had finished
    // Deletes the previous request of a kind and starts a new one aimed at this scene.
    template <typename Sp, typename... Args> void restart(std::unique_ptr<Sp>& field, Args... args);
};
