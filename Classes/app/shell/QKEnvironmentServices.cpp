#include "app/net/OfferWallCoinUpdate.h"
#include "app/shell/QKEnvironment.h"
#include "app/ui/QKUtils.h"

QKEnvironment::~QKEnvironment() {
    delete offerWallCoinUpdate;
}

void QKEnvironment::offerCoinUpdate(int coin, std::string message) {
    if (!offerWallCoinUpdate)
        offerWallCoinUpdate = new OfferWallCoinUpdate(this);
    offerWallCoinUpdate->coinUpdate(coin, std::move(message));
}

void QKEnvironment::onOfferWallCoinUpdateCredited(const char* text) {
    showAlertView("", text, "확인", "", 0, nullptr);
}

void QKEnvironment::soundPreload() {
    QKUtils::stopBackgroundMusic();
    QKUtils::stopAllEffects();
    QKUtils::preloadEffect("sounds/sound_btn_click.wav");
    QKUtils::preloadEffect("sounds/sound_levelup.mp3");
}
