#include "app/shell/QKEnvironment.h"
#include "app/shell/QKScreenDelegate.h"

namespace {

void newMainMenu(QKEnvironment& /*env*/) {
    appScreens().showNewMainMenu();
}

template <int Tag> void closeStageOverlay(QKEnvironment& /*env*/) {
    appScreens().closeListOverlay(Tag);
}

template <int Tag> void closeStageContents(QKEnvironment& /*env*/) {
    appScreens().closeListContents(Tag);
}

template <int Tag> void closeStageOffer(QKEnvironment& /*env*/) {
    appScreens().closeListOffer(Tag);
}

// The image notice over the main menu: as its close button.
void closeImageNotice(QKEnvironment& /*env*/) {
    appScreens().closeImageNotice();
}

// One row per screen code; a code without a row makes the back key do nothing: 6002 (the
// cross-promotion popup), 800001 (a purchase popup open or its request pending) and any
// unknown value.
struct BackKeyRow {
    int code;
    void (*act)(QKEnvironment& env);
};

const BackKeyRow kBackKeyTable[] = {
    {1001, [](QKEnvironment& env) { env.JniAppExit(); }},
    {2001, newMainMenu},
    {2002, closeStageOffer<2001>},
    {2003, closeStageContents<2001>},
    {2004, closeStageOverlay<2001>},
    {3001, newMainMenu},
    {3002, closeStageOffer<3001>},
    {3003, closeStageContents<3001>},
    {3004, closeStageOverlay<3001>},
    {4001, newMainMenu},
    {5001, newMainMenu},
    {5002, closeStageOffer<5001>},
    {5003, closeStageContents<5001>},
    {5004, closeStageOverlay<5001>},
    {6001, closeImageNotice},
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
