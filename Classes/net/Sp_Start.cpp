/*
 * Fetches the start-up settings for a package name into the shared StartInfo fields. Unlike the
 * requests that use QKBase64, execute sends the name as it is and so has no encoding failure to
 * report. onSuccess stores the settings in a fixed order and then calls the delegate.
 */
#include "net/Sp_Start.h"

#include "net/SpReply.h"
#include "net/Stores.h"

Sp_Start::Sp_Start() : delegate(nullptr) {}

Sp_Start::~Sp_Start() = default;

void Sp_Start::execute(const char* packageName) {
    const std::string path = "Start/Start.jsp";
    SpReply::transport(netManager, this)->execute(path.c_str(), "PackageName", packageName, nullptr);
}

void Sp_Start::onSuccess(const char* text) {
    SpReply::deliver(text, delegate, &Sp_StartDelegate::onSp_StartSuccess, &Sp_StartDelegate::onSp_StartFail,
                     [](const Json::Value& root) {
                         // The flags only ever become true here; IsUpdate and IsMTShow compare as
                         // JSON values, so only the integer 1 counts for them.
                         if (root.get("IsShow", 0).asInt() == 1)
                             StartInfo::IsShow = true;
                         // A notice that is not text ends the reading here and the delegate gets
                         // -999. IsShow may already have been set by then, while the settings
                         // below keep their old values.
                         if (!SpReply::asText(root.get("NoticeText", ""), StartInfo::NoticeText))
                             return false;
                         if (root.get("IsUpdate", 0) == Json::Value(1))
                             StartInfo::IsUpdate = true;
                         // A reply without a version resets this to 0.
                         StartInfo::AppVersion = root.get("AppVersion", 0).asInt();
                         if (root.get("IsMTShow", 0) == Json::Value(1))
                             StartInfo::IsMTShow = true;
                         return true;
                     });
}

void Sp_Start::onFail() {
    SpReply::failNoReply(delegate, &Sp_StartDelegate::onSp_StartFail);
}
