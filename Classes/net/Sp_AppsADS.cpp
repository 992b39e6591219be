/*
 * Fetches the notices for a package name into the shared AppsADSInfo::ADSList. execute encodes the
 * name and sends it, onSuccess refills the list and reports to the delegate, and onFail reports
 * -999.
 */
#include "net/Sp_AppsADS.h"

#include "net/QKBase64.h"
#include "net/SpReply.h"
#include "net/Stores.h"

namespace {
// Keys must match the reply's spelling exactly: a missing or null member is stored as empty text
// and does not make the reply fail.
const std::array<SpReply::Field<AppsADSInfoItem>, 6> kNoticeFields = {{
    {"PackageName", &AppsADSInfoItem::PackageName},
    {"LinkUrl", &AppsADSInfoItem::LinkUrl},
    {"ImageUrl", &AppsADSInfoItem::ImageUrl},
    {"Title", &AppsADSInfoItem::Title},
    {"Content", &AppsADSInfoItem::Content},
    {"IconUrl", &AppsADSInfoItem::IconUrl},
}};
} // namespace

Sp_AppsADS::Sp_AppsADS() : delegate(nullptr) {}

Sp_AppsADS::~Sp_AppsADS() = default;

void Sp_AppsADS::execute(const char* packageName) {
    const std::string path = "AppsADS/AppsADS.jsp";
    std::string encoded;
    if (!QKBase64::getInstance()->tryBase64Encode(packageName, encoded))
        return onFail(); // a value cut short would be another value: nothing is sent
    SpReply::transport(netManager, this)->execute(path.c_str(), "PackageName", encoded.c_str(), nullptr);
}

void Sp_AppsADS::onSuccess(const char* text) {
    SpReply::deliver(text, delegate, &Sp_AppsADSDelegate::onSp_AppsADSSuccess,
                     &Sp_AppsADSDelegate::onSp_AppsADSFail, [](const Json::Value& root) {
                         // A reply without "List" still counts as success and leaves the list
                         // empty, whereas a "List" of another type is reported as -999.
                         return SpReply::refillList(root, AppsADSInfo::ADSList, kNoticeFields);
                     });
}

void Sp_AppsADS::onFail() {
    SpReply::failNoReply(delegate, &Sp_AppsADSDelegate::onSp_AppsADSFail);
}
