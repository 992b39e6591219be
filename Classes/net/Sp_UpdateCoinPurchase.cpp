/*
 * Reports a purchase made with coins and applies the server's answer to the shared MemberInfo.
 * execute sends the encoded member id and the plain type text; onSuccess stores the new balance,
 * sets the flag of the type the server names and hands that type to the delegate.
 */
#include "net/Sp_UpdateCoinPurchase.h"

#include "net/QKBase64.h"
#include "net/SpReply.h"
#include "net/Stores.h"

#include <cstdio>

Sp_UpdateCoinPurchase::Sp_UpdateCoinPurchase() : delegate(nullptr) {}

Sp_UpdateCoinPurchase::~Sp_UpdateCoinPurchase() = default;

void Sp_UpdateCoinPurchase::execute(const char* memberID, const char* typeText) {
    char path[256];
    std::snprintf(path, sizeof path, "%s%s", "Sorvane/", "UpdateCoinPurchase.jsp");
    std::string encodedID;
    if (!QKBase64::getInstance()->tryBase64Encode(memberID, encodedID))
        return onFail(); // a value cut short would be another member: nothing is sent
    SpReply::transport(netManager, this)
        ->execute(path, "MemberID", encodedID.c_str(), "Type", typeText, nullptr);
}

void Sp_UpdateCoinPurchase::onSuccess(const char* text) {
    // The second parameter of the lambda is the value that deliver passes on to the success
    // callback.
    SpReply::deliver(text, delegate, &Sp_UpdateCoinPurchaseDelegate::onSp_UpdateCoinPurchaseSuccess,
                     &Sp_UpdateCoinPurchaseDelegate::onSp_UpdateCoinPurchaseFail,
                     [](const Json::Value& root, int& type) {
                         // The server sends the balance after the purchase and the type it unlocked.
                         MemberInfo::Coin = root.get("Coin", 0).asInt();
                         type = root.get("Type", 0).asInt();
                         // A type without a flag gives null: the balance is still updated and the
                         // delegate still hears of success with that type.
                         if (bool* flag = MemberInfo::lockFlagForType(type))
                             *flag = true;
                         return true;
                     });
}

void Sp_UpdateCoinPurchase::onFail() {
    SpReply::failNoReply(delegate, &Sp_UpdateCoinPurchaseDelegate::onSp_UpdateCoinPurchaseFail);
}
