#pragma once

#include "app/net/NetManager.h"

#include <memory>

class Sp_UpdateOfferCoinDelegate {
public:
    virtual void onSp_UpdateOfferCoinSuccess() = 0;
    virtual void onSp_UpdateOfferCoinFail(int result) = 0;

protected:
    ~Sp_UpdateOfferCoinDelegate() = default;
};

class Sp_UpdateOfferCoin final : public NetManagerDelegate {
public:
    Sp_UpdateOfferCoin();
    ~Sp_UpdateOfferCoin();
    Sp_UpdateOfferCoin(const Sp_UpdateOfferCoin&) = delete;
    Sp_UpdateOfferCoin& operator=(const Sp_UpdateOfferCoin&) = delete;

    // With a creditID the body also carries "CreditID", so that the server applies a resent
    // credit once; without one the body is the two fields alone.
    void execute(const char* memberID, const char* coin, const char* creditID = nullptr);
    void onSuccess(const char* text) override;
    void onFail() override;

    std::unique_ptr<NetManager> netManager; // made on first use
    Sp_UpdateOfferCoinDelegate* delegate;
};
