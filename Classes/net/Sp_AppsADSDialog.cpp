/*
 * Fetches the dialog notices for a package name. The records are of the same type as those
 * Sp_AppsADS loads, but they go to a list of their own, AppsADSInfo::ADSDialogList, so neither
 * request clears the other's result.
 */
#include "net/Sp_AppsADSDialog.h"

#include "net/QKBase64.h"
#include "net/SpReply.h"
#include "net/Stores.h"

namespace {
// ImageUrl is not read here, so in these records it keeps the value it had on creation.
const std::array<SpReply::Field<AppsADSInfoItem>, 5> kDialogFields = {{
    {"PackageName", &AppsADSInfoItem::PackageName},
    {"LinkUrl", &AppsADSInfoItem::LinkUrl},
    {"IconUrl", &AppsADSInfoItem::IconUrl},
    {"Title", &AppsADSInfoItem::Title},
    {"Content", &AppsADSInfoItem::Content},
}};
} // namespace

Sp_AppsADSDialog::Sp_AppsADSDialog() : delegate(nullptr) {}

Sp_AppsADSDialog::~Sp_AppsADSDialog() = default;

void Sp_AppsADSDialog::execute(const char* packageName) {
    const std::string path = "AppsADS/AppsADSDialog.jsp";
    std::string encoded;
    if (!QKBase64::getInstance()->tryBase64Encode(packageName, encoded))
        return onFail(); // a value cut short would be another value: nothing is sent
    // Names and values alternate, and the null pointer ends the list. The transport is made by the
    // first request that gets this far and reused by later ones.
    SpReply::transport(netManager, this)->execute(path.c_str(), "PackageName", encoded.c_str(), nullptr);
}

void Sp_AppsADSDialog::onSuccess(const char* text) {
    SpReply::deliver(text, delegate, &Sp_AppsADSDialogDelegate::onSp_AppsADSDialogSuccess,
                     &Sp_AppsADSDialogDelegate::onSp_AppsADSDialogFail, [](const Json::Value& root) {
                         return SpReply::refillList(root, AppsADSInfo::ADSDialogList, kDialogFields);
                     });
}

void Sp_AppsADSDialog::onFail() {
    SpReply::failNoReply(delegate, &Sp_AppsADSDialogDelegate::onSp_AppsADSDialogFail);
}
