#include "app/net/OfferWallCoinUpdate.h"

#include "app/net/SpReply.h"
#include "se/director/Director.h"
#include "se/scene/Scene.h"

#include <cstdio>
#include <vector>

OfferWallCoinUpdate::OfferWallCoinUpdate(OfferWallCoinUpdateDelegate* receiver)
    : OfferWallCoinUpdate(receiver, CreditOutbox::defaultPath()) {}

OfferWallCoinUpdate::OfferWallCoinUpdate(OfferWallCoinUpdateDelegate* receiver, const std::string& outboxPath)
    : delegate(receiver), coin(0), sending(false), outbox(std::make_unique<CreditOutbox>(outboxPath)) {}

OfferWallCoinUpdate::~OfferWallCoinUpdate() {
    // Deleting the request also cuts a reply still in flight; its credit stays in the outbox.
    updateOfferCoin.reset();
}

bool OfferWallCoinUpdate::keepsCredit(int result) {
    return result == -500 || result == -503 || result == SpReply::NoUsableReply;
}

void OfferWallCoinUpdate::coinUpdate(int newCoin, const std::string& newMessage) {
    // On disk before anything is sent: from here a crash or a lost reply only delays it.
    outbox->add(delegate->getMemberID(), newCoin, newMessage);
    resendPending();
}

void OfferWallCoinUpdate::resendPending() {
    if (sending)
        return;
    std::optional<OfferCredit> next = outbox->first();
    if (!next)
        return;
    if (next->memberID.empty()) {
        // Reported before the host knew the member: it goes to the member known now.
        next->memberID = delegate->getMemberID();
        if (next->memberID.empty())
            return;
        outbox->setMember(next->id, next->memberID);
    }
    coin = next->coin;
    message = next->message;
    creditID = next->id;
    if (!updateOfferCoin) {
        updateOfferCoin = std::make_unique<Sp_UpdateOfferCoin>();
        updateOfferCoin->delegate = this;
    }
    char amount[16];
    std::snprintf(amount, sizeof amount, "%d", coin);
    sending = true;
    updateOfferCoin->execute(next->memberID.c_str(), amount, creditID.c_str());
}

void OfferWallCoinUpdate::onSp_UpdateOfferCoinSuccess() {
    sending = false;
    outbox->remove(creditID);

    std::vector<char> text(message.size() + 64);
    std::snprintf(text.data(), text.size(), "%s\n%d코인 획득.", message.c_str(), coin);
    delegate->onOfferWallCoinUpdateCredited(text.data());

    // The list scene whose list or offer layer is showing redraws its balance.
    int sceneTag = 0;
    switch (delegate->getCurSceneScreen()) {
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
        break;
    }
    se::Scene* running = se::Director::getInstance().getRunningScene();
    if (sceneTag && running)
        if (auto* view = dynamic_cast<CoinBalanceView*>(running->getChildByTag(sceneTag)))
            view->updateCoin();
    resendPending();
}

void OfferWallCoinUpdate::onSp_UpdateOfferCoinFail(int result) {
    // Silent to the member either way; a kept credit waits for the next resend (next start,
    // return to the foreground, the offer layer), and so do the ones behind it.
    sending = false;
    if (keepsCredit(result))
        return;
    outbox->remove(creditID);
    resendPending();
}
