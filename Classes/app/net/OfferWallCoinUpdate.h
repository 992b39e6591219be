#pragma once

#include "app/net/CreditOutbox.h"
#include "app/net/Sp_UpdateOfferCoin.h"

#include <memory>
#include <string>

// A screen that shows the member's balance and redraws it after a credit (the content list scenes).
class CoinBalanceView {
public:
    virtual void updateCoin() = 0;

protected:
    ~CoinBalanceView() = default;
};

// What a credit needs of the app around it (the shell's QKEnvironment).
class OfferWallCoinUpdateDelegate {
public:
    // The member the coins go to.
    virtual std::string getMemberID() = 0;
    // The current screen code, which says whose balance to redraw.
    virtual int getCurSceneScreen() = 0;
    // Tells the member of the credit (a host alert without receiver).
    virtual void onOfferWallCoinUpdateCredited(const char* text) = 0;

protected:
    ~OfferWallCoinUpdateDelegate() = default;
};

// Credits coins the host reports from its offer wall, tells the member, and refreshes the
// balance of the content list scene on screen. Every credit is committed to the outbox before
// it is sent and leaves it only on the server's definite answer; the credits go out one at a
// time, in the order they came, so the fields below always belong to the one in flight.
class OfferWallCoinUpdate final : public Sp_UpdateOfferCoinDelegate {
public:
    // The outbox in the app's writable folder.
    explicit OfferWallCoinUpdate(OfferWallCoinUpdateDelegate* delegate);
    OfferWallCoinUpdate(OfferWallCoinUpdateDelegate* delegate, const std::string& outboxPath);
    ~OfferWallCoinUpdate();
    OfferWallCoinUpdate(const OfferWallCoinUpdate&) = delete;
    OfferWallCoinUpdate& operator=(const OfferWallCoinUpdate&) = delete;

    void coinUpdate(int coin, const std::string& message);
    // Sends the oldest pending credit unless one is in flight; the rest follow as answers come.
    void resendPending();
    void onSp_UpdateOfferCoinSuccess() override;
    void onSp_UpdateOfferCoinFail(int result) override;

    // Whether a failure result leaves the credit for a later resend: the server changed nothing
    // (-500), its store could not tell whether it did (-503), or there was no usable reply
    // (-999, which may also mean the reply alone was lost). The id makes the resend harmless.
    static bool keepsCredit(int result);

    OfferWallCoinUpdateDelegate* delegate;               // not owned
    std::unique_ptr<Sp_UpdateOfferCoin> updateOfferCoin; // made on the first credit
    // The credit in flight (or the last one sent).
    int coin;
    std::string message;
    std::string creditID;
    bool sending;
    std::unique_ptr<CreditOutbox> outbox;
};
