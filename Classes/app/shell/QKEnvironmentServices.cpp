#include "app/net/OfferWallCoinUpdate.h"
#include "app/shell/QKEnvironment.h"
#include "app/ui/QKUtils.h"

#include <filesystem>
#include <system_error>

// Out of line, where OfferWallCoinUpdate is complete: the unique_ptr member needs it.
QKEnvironment::QKEnvironment() = default;
QKEnvironment::~QKEnvironment() = default;

void QKEnvironment::offerCoinUpdate(int coin, const std::string& message) {
    if (!offerWallCoinUpdate)
        offerWallCoinUpdate = std::make_unique<OfferWallCoinUpdate>(this);
    offerWallCoinUpdate->coinUpdate(coin, message);
}

void QKEnvironment::onOfferWallCoinUpdateCredited(const char* text) {
    showAlertView("", text, "확인", "", 0, nullptr);
}

void QKEnvironment::resendOfferCredits() {
    if (!offerWallCoinUpdate) {
        // No outbox file: no credit was ever reported here, so there is nothing to open.
        std::error_code ignored;
        if (!std::filesystem::exists(CreditOutbox::defaultPath(), ignored))
            return;
        offerWallCoinUpdate = std::make_unique<OfferWallCoinUpdate>(this);
    }
    offerWallCoinUpdate->resendPending();
}

void QKEnvironment::soundPreload() {
    QKUtils::stopBackgroundMusic();
    QKUtils::stopAllEffects();
    QKUtils::preloadEffect("sounds/sound_btn_click.wav");
    QKUtils::preloadEffect("sounds/sound_levelup.mp3");
}
