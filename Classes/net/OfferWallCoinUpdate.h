#pragma once

#include "net/Sp_UpdateOfferCoin.h"

#include <string>

// A screen that shows the member's balance and redraws it after a credit (the content list scenes).
class CoinBalanceView {
public:
    virtual void updateCoin() = 0;

protected:
    ~CoinBalanceView() = default;
};

// Credits coins the host reports from its offer wall, tells the member, and refreshes the
// balance of the content list scene on screen.
class OfferWallCoinUpdate final : public Sp_UpdateOfferCoinDelegate {
public:
    OfferWallCoinUpdate();
    ~OfferWallCoinUpdate();
    OfferWallCoinUpdate(const OfferWallCoinUpdate&) = delete;
    OfferWallCoinUpdate& operator=(const OfferWallCoinUpdate&) = delete;

    void coinUpdate(int coin, std::string message);
    void onSp_UpdateOfferCoinSuccess() override;
    void onSp_UpdateOfferCoinFail(int result) override;

    Sp_UpdateOfferCoin* updateOfferCoin;
    int coin;
    std::string message;
};
