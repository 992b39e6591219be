/*
 * Sends a coin credit for the current member and, once the server confirms it, tells the member
 * and refreshes the balance on screen. coinUpdate keeps the amount and message in fields because
 * the success callback carries neither, and onSp_UpdateOfferCoinSuccess reads them back. The
 * fields hold one credit at a time.
 */
#include "net/OfferWallCoinUpdate.h"

#include "director/Director.h"
#include "scene/Scene.h"
#include "shell/QKEnvironment.h"

#include <cstdio>
#include <vector>

OfferWallCoinUpdate::OfferWallCoinUpdate() : coin(0) {}

OfferWallCoinUpdate::~OfferWallCoinUpdate() = default;

void OfferWallCoinUpdate::coinUpdate(int newCoin, std::string newMessage) {
    coin = newCoin;
    message = std::move(newMessage);
    if (!updateOfferCoin) {
        updateOfferCoin = std::make_unique<Sp_UpdateOfferCoin>();
        updateOfferCoin->delegate = this;
    }
    // The longest int, -2147483648, takes 11 characters and a terminator, so 16 bytes are enough.
    char amount[16];
    std::snprintf(amount, sizeof amount, "%d", coin);
    const std::string memberID = QKEnvironment::getInstance()->getMemberID();
    updateOfferCoin->execute(memberID.c_str(), amount);
}

void OfferWallCoinUpdate::onSp_UpdateOfferCoinSuccess() {
    // The 64 spare bytes cover the newline, the number, the fixed words and the terminator, so a
    // long message is not cut.
    std::vector<char> text(message.size() + 64);
    std::snprintf(text.data(), text.size(), "%s\n%d코인 획득.", message.c_str(), coin);
    QKEnvironment* env = QKEnvironment::getInstance();
    env->showAlertView("", text.data(), "확인", "", 0, nullptr);

    // The list scene whose list or offer layer is showing redraws its balance.
    int sceneTag = 0;
    // Both screens of a pair lead to the one scene tag: 3002 gives 3001. On other screens the
    // alert is all that happens.
    switch (env->getCurSceneScreen()) {
    case 2001:
    case 2002:
        sceneTag = 2001;
        break;
    case 3001:
    case 3002:
        sceneTag = 3001;
        break;
    case 5001:
    case 5002:
        sceneTag = 5001;
        break;
    default:
        return;
    }
    se::Scene* running = se::Director::getInstance().getRunningScene();
    if (!running)
        return;
    // The cast gives null for a missing child as well as for one that shows no balance, and the
    // refresh is then skipped.
    if (auto* view = dynamic_cast<CoinBalanceView*>(running->getChildByTag(sceneTag)))
        view->updateCoin();
}

void OfferWallCoinUpdate::onSp_UpdateOfferCoinFail(int /*result*/) {}
