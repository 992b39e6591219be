#include "app/net/OfferWallCoinUpdate.h"
#include "app/shell/QKEnvironment.h"
#include "app/ui/QKUtils.h"

QKEnvironment::~QKEnvironment() {
    delete offerWallCoinUpdate;
}

void QKEnvironment::offerCoinUpdate(int coin, std::string message) {
    if (!offerWallCoinUpdate)
        offerWallCoinUpdate = new OfferWallCoinUpdate();
    offerWallCoinUpdate->coinUpdate(coin, std::move(message));
}

void QKEnvironment::soundPreload() {
    QKUtils::stopBackgroundMusic();
    QKUtils::stopAllEffects();
    QKUtils::preloadEffect("sounds/sound_btn_click.wav");
    QKUtils::preloadEffect("sounds/sound_levelup.mp3");
}
