/*
 * Asks the server for a single number, without parameters, and keeps it in AppsInfo::AppsNum
 * before telling the delegate.
 */
#include "net/Sp_AppsNum.h"

#include "net/SpReply.h"
#include "net/Stores.h"

Sp_AppsNum::Sp_AppsNum() : delegate(nullptr) {}

Sp_AppsNum::~Sp_AppsNum() = default;

void Sp_AppsNum::execute() {
    SpReply::transport(netManager, this)->execute("Apps/AppsNum.jsp", nullptr);
}

void Sp_AppsNum::onSuccess(const char* text) {
    SpReply::deliver(text, delegate, &Sp_AppsNumDelegate::onSp_AppsNumSuccess,
                     &Sp_AppsNumDelegate::onSp_AppsNumFail, [](const Json::Value& root) {
                         // A reply that lacks the member stores 0 and still counts as success.
                         AppsInfo::AppsNum = root.get("AppsNum", 0).asInt();
                         return true;
                     });
}

void Sp_AppsNum::onFail() {
    SpReply::failNoReply(delegate, &Sp_AppsNumDelegate::onSp_AppsNumFail);
}
