#pragma once

#include <json/value.h>

#include <optional>
#include <string>

namespace sorvane::server {

// What the start-up and list endpoints serve, read once from the seed JSON file:
//   "apps": recommended apps (PackageName, AppName, AppContent, AppIconUrl, LinkUrl),
//   "notices": image notices (PackageName, LinkUrl, ImageUrl, Title, Content, IconUrl),
//   "promotions": cross-promotion entries (PackageName, LinkUrl, IconUrl, Title, Content),
//   "start": IsShow, NoticeText, IsUpdate, AppVersion, IsMTShow,
//   optionally "AppsNum" to report another count than the number of apps.
// An image field that is a bare file name is served by this server and becomes
// <files base URL><name>; a value with "://" is passed on as it stands.
class Catalogue {
public:
    static std::optional<Catalogue> load(const std::string& seedPath, std::string* error);

    // Each reply carries "result" 1; `filesBaseUrl` ends in "/".
    Json::Value appsNumReply() const;
    Json::Value appsReply(const std::string& filesBaseUrl) const;
    Json::Value noticesReply(const std::string& filesBaseUrl) const;
    Json::Value promotionsReply(const std::string& filesBaseUrl) const;
    Json::Value startReply() const;

    // A file name the files endpoint may serve: letters, digits, "_", "-" and ".", not leading ".".
    static bool isServableFileName(const std::string& name);

private:
    Catalogue() = default;

    Json::Value m_apps{Json::arrayValue};
    Json::Value m_notices{Json::arrayValue};
    Json::Value m_promotions{Json::arrayValue};
    Json::Value m_start{Json::objectValue};
    int m_appsNum = 0;
};

} // namespace sorvane::server
