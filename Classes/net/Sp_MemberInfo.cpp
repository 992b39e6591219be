/*
 * Loads a member's coin balance and lock flags into the shared MemberInfo fields. execute sends
 * the encoded member id with the app version; onSuccess stores the values and only then calls the
 * delegate, which can therefore read the new state. A reply whose result is not 1 changes none of
 * the fields.
 */
#include "net/Sp_MemberInfo.h"

#include "net/QKBase64.h"
#include "net/SpReply.h"
#include "net/Stores.h"
#include "shell/QKEnvironment.h"

#include <cstdio>
#include <utility>

namespace {
// In reply order.
const std::pair<const char*, bool*> kLockFlags[] = {
    {"LockStatusType_1_7", &MemberInfo::LockStatusType_1_7},
    {"LockStatusType_1_11", &MemberInfo::LockStatusType_1_11},
    {"LockStatusType_2_1", &MemberInfo::LockStatusType_2_1},
    {"LockStatusType_2_8", &MemberInfo::LockStatusType_2_8},
    {"LockStatusType_2_9", &MemberInfo::LockStatusType_2_9},
    {"LockStatusType_4_0", &MemberInfo::LockStatusType_4_0},
    {"LockStatusType_4_5", &MemberInfo::LockStatusType_4_5},
    {"LockStatusType_4_7", &MemberInfo::LockStatusType_4_7},
};
} // namespace

Sp_MemberInfo::Sp_MemberInfo() : delegate(nullptr) {}

Sp_MemberInfo::~Sp_MemberInfo() = default;

void Sp_MemberInfo::execute(const char* memberID) {
    char path[128];
    std::snprintf(path, sizeof path, "%s%s", "Sorvane/", "SorvaneMemberInfo.jsp");
    std::string encodedID;
    // The delegate is told of this failure inside execute itself, before the call returns, so
    // callers must be ready for the callback by then.
    if (!QKBase64::getInstance()->tryBase64Encode(memberID, encodedID))
        return onFail(); // a value cut short would be another member: nothing is sent
    // The version goes out as it is; only the member id is encoded.
    const std::string version = QKEnvironment::getInstance()->getVersion();
    SpReply::transport(netManager, this)
        ->execute(path, "MemberID", encodedID.c_str(), "Version", version.c_str(), nullptr);
}

void Sp_MemberInfo::onSuccess(const char* text) {
    SpReply::deliver(text, delegate, &Sp_MemberInfoDelegate::onSp_MemberInfoSuccess,
                     &Sp_MemberInfoDelegate::onSp_MemberInfoFail, [](const Json::Value& root) {
                         // Stored one by one: a bad member leaves the ones before it in place.
                         MemberInfo::Coin = root.get("Coin", 0).asInt();
                         // Flags are cleared as well as set: a key missing from the reply reads as
                         // 0 and turns its flag off, and a number other than 0 turns it on.
                         for (const auto& [key, flag] : kLockFlags)
                             *flag = root.get(key, 0).asInt() != 0;
                         return true;
                     });
}

void Sp_MemberInfo::onFail() {
    SpReply::failNoReply(delegate, &Sp_MemberInfoDelegate::onSp_MemberInfoFail);
}
