/*
 * Fetches the app list for a package name into the shared AppsInfo::AppsList. execute sends the
 * name in Base64, and the reply comes back through onSuccess, which fills the list before the
 * delegate hears of success.
 */
#include "net/Sp_Apps.h"

#include "net/QKBase64.h"
#include "net/SpReply.h"
#include "net/Stores.h"

namespace {
// This is also the order of filling: a member that is not text stops refillList there, with the
// incomplete record already in the list.
const std::array<SpReply::Field<AppsInfoItem>, 5> kAppFields = {{
    {"PackageName", &AppsInfoItem::PackageName},
    {"AppName", &AppsInfoItem::AppName},
    {"AppContent", &AppsInfoItem::AppContent},
    {"AppIconUrl", &AppsInfoItem::AppIconUrl},
    {"LinkUrl", &AppsInfoItem::LinkUrl},
}};
} // namespace

Sp_Apps::Sp_Apps() : delegate(nullptr) {}

Sp_Apps::~Sp_Apps() = default;

void Sp_Apps::execute(const char* packageName) {
    const std::string path = "Apps/Apps.jsp";
    std::string encoded;
    if (!QKBase64::getInstance()->tryBase64Encode(packageName, encoded))
        return onFail(); // a value cut short would be another value: nothing is sent
    SpReply::transport(netManager, this)->execute(path.c_str(), "PackageName", encoded.c_str(), nullptr);
}

void Sp_Apps::onSuccess(const char* text) {
    // The old list survives a reply whose result is not 1, because refillList clears it only after
    // that check.
    SpReply::deliver(
        text, delegate, &Sp_AppsDelegate::onSp_AppsSuccess, &Sp_AppsDelegate::onSp_AppsFail,
        [](const Json::Value& root) { return SpReply::refillList(root, AppsInfo::AppsList, kAppFields); });
}

void Sp_Apps::onFail() {
    SpReply::failNoReply(delegate, &Sp_AppsDelegate::onSp_AppsFail);
}
