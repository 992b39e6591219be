#include "shell/QKEnvironment.h"

#include "director/Director.h"
#include "scene/Scene.h"
#include "scenes/MainScene.h"
#include "scenes/Start.h"

namespace {

// One row per screen code; a code without a row makes the back key do nothing. The rows of
// the category screens, the start popups and the purchase popup come with those screens.
struct BackKeyRow {
    int code;
    void (*act)(QKEnvironment& env);
};

const BackKeyRow kBackKeyTable[] = {
    {1001, [](QKEnvironment& env) { env.JniAppExit(); }},
    // The image notice over the main menu: like its close button.
    {6001,
     [](QKEnvironment&) {
         se::Scene* scene = se::Director::getInstance().getRunningScene();
         auto* menu = scene ? dynamic_cast<MainScene*>(scene->getChildByTag(MainScene::kLayerTag)) : nullptr;
         if (menu && menu->startLayer)
             menu->startLayer->closeBtnCallBack(nullptr);
     }},
    // The cross-promotion popup is left only through its buttons.
    {6002, [](QKEnvironment&) {}},
};

} // namespace

void QKEnvironment::backPressed() {
    const int code = getCurSceneScreen();
    for (const BackKeyRow& row : kBackKeyTable) {
        if (row.code == code) {
            row.act(*this);
            return;
        }
    }
}

void QKEnvironment::showEventAlert() {
    if (!eventMessage.empty())
        showAlertView("이벤트", eventMessage.c_str(), "확인", "", 0, nullptr);
    eventMessage.clear();
}
