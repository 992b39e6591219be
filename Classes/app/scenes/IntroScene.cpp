/*
 * Runs the loading screen. initStart begins a chain of six requests, each started by the success
 * callback of the one before, and each success moves the progress bar. After the last, a detached
 * thread preloads the sound and queues the switch to the main scene. That switch also needs the
 * main scene's pictures, whose preparation init starts, so whichever of the two finishes last
 * makes it. A -999 failure asks the user to retry the whole chain or quit.
 */
#include "app/scenes/IntroScene.h"

#include "app/scenes/MainScene.h"
#include "app/shell/QKEnvironment.h"
#include "se/actions/ActionComposite.h"
#include "se/actions/ActionTransform.h"
#include "se/base/Engine.h"
#include "se/core/MainThreadQueue.h"
#include "se/core/Scheduler.h"
#include "se/director/Director.h"
#include "se/scene/ProgressTimer.h"
#include "se/scene/Scene.h"
#include "se/scene/Sprite.h"

#include <cmath>
#include <new>
#include <system_error>
#include <thread>

se::Scene* IntroScene::createScene() {
    se::Scene* scene = se::Scene::create();
    if (!scene)
        return nullptr;
    if (IntroScene* layer = IntroScene::create()) {
        // AppScreens finds the layer by this tag to call initStart; without it the loading chain
        // would not begin.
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
    progressSprite->runAction(se::RepeatForever::create(se::RotateBy::create(1.0f, 260)));

    progressBar = se::ProgressTimer::create(se::Sprite::create("images/progress_loading_img.png"));
    progressBar->setType(se::ProgressTimer::Type::Bar);
    // Midpoint x = 0 and a change rate on x alone make the bar grow from the left edge towards the
    // right.
    progressBar->setMidpoint(se::Vec2(0, 0));
    progressBar->setBarChangeRate(se::Vec2(1, 0));
    progressBar->setAnchorPoint(se::Vec2(0, 0));
    progressBar->setPosition(se::Vec2(0, 0));
    progressBar->setScaleX(win.width); // the bar image is one unit wide
    addChild(progressBar, 10);

    QKEnvironment::getInstance()->JniAndroid_M_Authority();
    // The loading scene always leads to the main menu: its pictures decode while the chain runs.
    MainScene::prepare(this, [this] { onMainScenePrepared(); });
    return true;
}

void IntroScene::initStart() {
    progressSprite->setVisible(true);
    DoAndroidInit();
    scheduleUpdate();
}

void IntroScene::DoAndroidInit() {
    // A false answer ends in the same retry alert as a request without a usable reply.
    if (QKEnvironment::getInstance()->JniAndroidInit())
        DoAppsNum();
    else
        fail();
}

// Makes a new request object for each attempt, so no state of an earlier one carries over. The
// delegate is set before execute, so that the outcome has a receiver. Callers pass pointers into
// strings that live only until this call returns.
template <typename Sp, typename... Args> void IntroScene::restart(std::unique_ptr<Sp>& field, Args... args) {
    field.reset(); // the previous attempt goes before the next is made
    field = std::make_unique<Sp>();
    field->delegate = this;
    field->execute(args...);
}

void IntroScene::DoAppsNum() {
    restart(spAppsNum);
}
void IntroScene::DoApps() {
    restart(spApps, QKEnvironment::getInstance()->getPackageName().c_str());
}
void IntroScene::DoMemberInfo() {
    QKEnvironment* env = QKEnvironment::getInstance();
    const std::string memberID = env->getMemberID();
    const std::string version = env->getVersion();
    restart(spMemberInfo, memberID.c_str(), version.c_str());
}
void IntroScene::DoStart() {
    restart(spStart, QKEnvironment::getInstance()->getPackageName().c_str());
}
void IntroScene::DoAppsADS() {
    restart(spAppsADS, QKEnvironment::getInstance()->getPackageName().c_str());
}
void IntroScene::DoAppsADSDialog() {
    restart(spAppsADSDialog, QKEnvironment::getInstance()->getPackageName().c_str());
}

void IntroScene::onSp_AppsNumSuccess() {
    // Replaces spApps, not the spAppsNum whose callback is running, so the caller is not destroyed
    // under itself. The other success handlers follow the same pattern.
    DoApps();
    progressLadingPercentage();
}
void IntroScene::onSp_AppsSuccess() {
    DoMemberInfo();
    progressLadingPercentage();
}
void IntroScene::onSp_MemberInfoSuccess() {
    DoStart();
    progressLadingPercentage();
    // The member is known and the server answers: credits left from an earlier run go now.
    QKEnvironment::getInstance()->resendOfferCredits();
}
void IntroScene::onSp_StartSuccess() {
    DoAppsADS();
    progressLadingPercentage();
}
void IntroScene::onSp_AppsADSSuccess() {
    DoAppsADSDialog();
    progressLadingPercentage();
}
void IntroScene::onSp_AppsADSDialogSuccess() {
    loadSound();
    progressLadingPercentage();
}

// Only "no usable reply" offers the retry; a server's own refusal stops the chain quietly.
void IntroScene::onSp_AppsNumFail(int result) {
    if (result == -999)
        fail();
}
void IntroScene::onSp_AppsFail(int result) {
    if (result == -999)
        fail();
}
void IntroScene::onSp_MemberInfoFail(int result) {
    if (result == -999)
        fail();
}
void IntroScene::onSp_StartFail(int result) {
    if (result == -999)
        fail();
}
void IntroScene::onSp_AppsADSFail(int result) {
    if (result == -999)
        fail();
}
void IntroScene::onSp_AppsADSDialogFail(int result) {
    if (result == -999)
        fail();
}

void IntroScene::loadSound() {
    // The scene stays alive until the queued switch has run: the worker's reference is
    // given back on the main thread.
    retain();
    try {
        // The switch it posts carries the key taken here, as a worker job's would.
        std::thread([this, key = se::Engine::current().mainQueue().keyForHandOff()]() mutable {
            // The lambda is mutable so that the key can be moved out of it. The scope has to exist
            // before the switch is posted below.
            se::MainThreadQueue::KeyScope scope(std::move(key));
            QKEnvironment::getInstance()->soundPreload();
            se::Scheduler::performFunctionInMainThread([this] {
                // The release comes last because it may drop the final reference to this layer,
                // which callMainScene still uses.
                callMainScene();
                release();
            });
        }).detach();
    } catch (const std::system_error&) {
        // No thread was started, so the queued release will not come and the reference is given
        // back here.
        release();
        fail();
    }
}

void IntroScene::progressLadingPercentage() {
    ++loadCount;
    // Six successes fill the bar, and fractions are cut: the first gives 16, the second 33, the
    // third 50, the sixth 100.
    const float p = std::trunc(static_cast<float>(loadCount) / 6.0f * 100.0f);
    progressBar->setPercentage(p);
}

void IntroScene::fail() {
    progressSprite->setVisible(false);
    // The 0 is the tag that both alert callbacks check, so an answer to an alert with another tag
    // is ignored. Passing this makes the layer the alert's delegate, which the destructor clears.
    QKEnvironment::getInstance()->showAlertView(
        "오류", "내 정보를 가져오는데 실패 하였습니다.\n인터넷 연결을 확인해 주세요.\n재시도 하시겠습니까?",
        "재시도", "종료", 0, this);
}

void IntroScene::onQKEnvironmentAlertDone(int tag) {
    if (tag != 0)
        return;
    // A retry repeats the whole chain, not just the step that failed, so the count returns to 0;
    // otherwise six more successes would go past 100. mainScenePrepared is kept, since the
    // pictures need no second preparation.
    loadCount = 0;
    progressSprite->setVisible(true);
    progressBar->setPercentage(0);
    DoAndroidInit();
}

void IntroScene::onQKEnvironmentAlertCancel(int tag) {
    if (tag == 0)
        QKEnvironment::getInstance()->exit();
}

void IntroScene::onMainScenePrepared() {
    mainScenePrepared = true;
    // True when the sound finished first and callMainScene had to wait; otherwise the queued call
    // after the sound makes the switch.
    if (mainSceneWanted)
        callMainScene();
}

void IntroScene::callMainScene() {
    // If the sound ends first, the wish is noted and onMainScenePrepared calls again; if the
    // pictures are ready first, this test passes and the switch happens at once.
    if (!mainScenePrepared) {
        mainSceneWanted = true; // switched as soon as the pictures are ready
        return;
    }
    mainSceneWanted = false;
    se::Director::getInstance().replaceScene(MainScene::createScene());
}
