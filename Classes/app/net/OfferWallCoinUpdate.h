#pragma once

#include "app/net/Sp_UpdateOfferCoin.h"

#include <string>

// A screen that shows the member's balance and redraws it after a credit (the content list scenes).
class CoinBalanceView {
public:
    virtual void updateCoin() = 0;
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
};

// Credits coins the host reports from its offer wall, tells the member, and refreshes the
// balance of the content list scene on screen.
class OfferWallCoinUpdate final : public Sp_UpdateOfferCoinDelegate {
public:
    explicit OfferWallCoinUpdate(OfferWallCoinUpdateDelegate* delegate);
    ~OfferWallCoinUpdate();
    OfferWallCoinUpdate(const OfferWallCoinUpdate&) = delete;
    OfferWallCoinUpdate& operator=(const OfferWallCoinUpdate&) = delete;

    void coinUpdate(int coin, std::string message);
    void onSp_UpdateOfferCoinSuccess() override;
    void onSp_UpdateOfferCoinFail(int result) override;

    OfferWallCoinUpdateDelegate* delegate; // not owned
    Sp_UpdateOfferCoin* updateOfferCoin;
    int coin;
    std::string message;
};
