/*
 * Passes the host's coin updates to a helper object and readies two effects after stopping
 * whatever is playing.
 */
#include "net/OfferWallCoinUpdate.h"
#include "shell/QKEnvironment.h"
#include "ui/QKUtils.h"

QKEnvironment::~QKEnvironment() = default;

void QKEnvironment::offerCoinUpdate(int coin, std::string message) {
    // Made on the first update, then reused for later ones.
    if (!offerWallCoinUpdate)
        offerWallCoinUpdate = std::make_unique<OfferWallCoinUpdate>();
    offerWallCoinUpdate->coinUpdate(coin, std::move(message));
}

void QKEnvironment::soundPreload() {
    QKUtils::stopBackgroundMusic();
    QKUtils::stopAllEffects();
    QKUtils::preloadEffect("sounds/sound_btn_click.wav");
    QKUtils::preloadEffect("sounds/sound_levelup.mp3");
}
