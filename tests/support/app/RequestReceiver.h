/*
 * Funnels the success and failure callbacks of eight request delegates into one pair of tallies,
 * so a single object can stand as the delegate for any of them. Each override ends in ok or bad,
 * and done watches their sum. No method resets the tallies, so a second wait on the same object
 * has to compare counts.
 */
#pragma once

#include "app/net/Sp_Apps.h"
#include "app/net/Sp_AppsADS.h"
#include "app/net/Sp_AppsADSDialog.h"
#include "app/net/Sp_AppsNum.h"
#include "app/net/Sp_MemberInfo.h"
#include "app/net/Sp_Start.h"
#include "app/net/Sp_UpdateCoinPurchase.h"
#include "app/net/Sp_UpdateOfferCoin.h"

namespace apptest {

// Receives every server request kind's callbacks; counts them and records the last outcome.
struct Receiver final : Sp_AppsNumDelegate,
                        Sp_AppsDelegate,
                        Sp_MemberInfoDelegate,
                        Sp_StartDelegate,
                        Sp_AppsADSDelegate,
                        Sp_AppsADSDialogDelegate,
                        Sp_UpdateCoinPurchaseDelegate,
                        Sp_UpdateOfferCoinDelegate {
    // A later success leaves lastFail alone: a failure with -100 and then a success reads
    // successes 1, failures 1, lastFail -100.
    int successes = 0, failures = 0, lastFail = 0, lastType = 0;
    void ok() { ++successes; }
    void bad(int r) {
        ++failures;
        lastFail = r;
    }
    // True from the first outcome of either kind; with two requests under way it does not wait for
    // the second.
    bool done() const { return successes + failures > 0; }
    void onSp_AppsNumSuccess() override { ok(); }
    void onSp_AppsNumFail(int r) override { bad(r); }
    void onSp_AppsSuccess() override { ok(); }
    void onSp_AppsFail(int r) override { bad(r); }
    void onSp_MemberInfoSuccess() override { ok(); }
    void onSp_MemberInfoFail(int r) override { bad(r); }
    void onSp_StartSuccess() override { ok(); }
    void onSp_StartFail(int r) override { bad(r); }
    void onSp_AppsADSSuccess() override { ok(); }
    void onSp_AppsADSFail(int r) override { bad(r); }
    void onSp_AppsADSDialogSuccess() override { ok(); }
    void onSp_AppsADSDialogFail(int r) override { bad(r); }
    // The one success that carries a value; a failed purchase leaves lastType as it was.
    void onSp_UpdateCoinPurchaseSuccess(int type) override {
        lastType = type;
        ok();
    }
    void onSp_UpdateCoinPurchaseFail(int r) override { bad(r); }
    void onSp_UpdateOfferCoinSuccess() override { ok(); }
    void onSp_UpdateOfferCoinFail(int r) override { bad(r); }
};

} // namespace apptest
