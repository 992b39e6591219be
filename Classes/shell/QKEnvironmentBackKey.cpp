#include "shell/QKEnvironment.h"

namespace {

// One row per screen code; a code without a row makes the back key do nothing. The rows of
// the category screens, the start popups and the purchase popup come with those screens.
struct BackKeyRow {
    int code;
    void (*act)(QKEnvironment& env);
};

const BackKeyRow kBackKeyTable[] = {
    {1001, [](QKEnvironment& env) { env.JniAppExit(); }},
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
