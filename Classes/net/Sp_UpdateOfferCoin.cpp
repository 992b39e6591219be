/*
 * Credits coins to a member on the server and stores the balance it returns in MemberInfo::Coin.
 * execute encodes each value before sending any, so one that cannot be encoded stops the whole
 * request and reaches the delegate as -999.
 */
#include "net/Sp_UpdateOfferCoin.h"

#include "net/QKBase64.h"
#include "net/SpReply.h"
#include "net/Stores.h"

#include <cstdio>

Sp_UpdateOfferCoin::Sp_UpdateOfferCoin() : delegate(nullptr) {}

Sp_UpdateOfferCoin::~Sp_UpdateOfferCoin() = default;

// Pass a null creditID to send a credit without an id; the reply is handled the same way in both
// cases.
void Sp_UpdateOfferCoin::execute(const char* memberID, const char* coin, const char* creditID) {
    char path[128];
    std::snprintf(path, sizeof path, "%s%s", "Sorvane/", "SorvaneUpdateCoin.jsp");
    QKBase64* codec = QKBase64::getInstance();
    std::string encodedID, encodedCoin, encodedCredit;
    if (!codec->tryBase64Encode(memberID, encodedID) || !codec->tryBase64Encode(coin, encodedCoin) ||
        (creditID && !codec->tryBase64Encode(creditID, encodedCredit)))
        return onFail(); // a value cut short would be another value: nothing is sent
    NetManager* transport = SpReply::transport(netManager, this);
    // A null pointer ends the argument list, so a missing id needs a call without the pair rather
    // than a null value.
    if (creditID)
        transport->execute(path, "MemberID", encodedID.c_str(), "Coin", encodedCoin.c_str(), "CreditID",
                           encodedCredit.c_str(), nullptr);
    else
        transport->execute(path, "MemberID", encodedID.c_str(), "Coin", encodedCoin.c_str(), nullptr);
}

void Sp_UpdateOfferCoin::onSuccess(const char* text) {
    SpReply::deliver(text, delegate, &Sp_UpdateOfferCoinDelegate::onSp_UpdateOfferCoinSuccess,
                     &Sp_UpdateOfferCoinDelegate::onSp_UpdateOfferCoinFail, [](const Json::Value& root) {
                         // The reply's figure replaces the stored balance and is not added to it;
                         // a reply without one stores 0.
                         MemberInfo::Coin = root.get("Coin", 0).asInt();
                         return true;
                     });
}

void Sp_UpdateOfferCoin::onFail() {
    SpReply::failNoReply(delegate, &Sp_UpdateOfferCoinDelegate::onSp_UpdateOfferCoinFail);
}
