/*
 * Declares a purchase request for a member, with the transport's reply arriving in onSuccess or
 * onFail.
 */
#pragma once

#include "app/net/NetManager.h"

#include <memory>

class Sp_UpdateCoinPurchaseDelegate {
public:
    // The type comes back as an int, although execute takes it as text; a failure carries a result
    // code instead.
    virtual void onSp_UpdateCoinPurchaseSuccess(int type) = 0;
    virtual void onSp_UpdateCoinPurchaseFail(int result) = 0;

protected:
    ~Sp_UpdateCoinPurchaseDelegate() = default;
};

class Sp_UpdateCoinPurchase final : public NetManagerDelegate {
public:
    Sp_UpdateCoinPurchase();
    ~Sp_UpdateCoinPurchase();
    Sp_UpdateCoinPurchase(const Sp_UpdateCoinPurchase&) = delete;
    Sp_UpdateCoinPurchase& operator=(const Sp_UpdateCoinPurchase&) = delete;

    void execute(const char* memberID, const char* typeText);
    void onSuccess(const char* text) override;
    void onFail() override;

    std::unique_ptr<NetManager> netManager; // made on first use
    Sp_UpdateCoinPurchaseDelegate* delegate;
};
