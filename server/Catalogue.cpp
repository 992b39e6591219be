/*
 * Reads a JSON seed file into a checked catalogue and builds the server's JSON replies from it.
 * Loading is all or nothing: the first problem fills *error, which must not be null, and no
 * catalogue is returned. Three lists share one reader and one reply builder, each steered by a
 * ListShape, so a list's fields are the same on the way in and out. Image file names are stored
 * bare and become URLs only in a reply, with the base URL the caller passes. The reply methods are
 * const and leave the stored data as loaded.
 */
#include "Catalogue.h"

#include <json/reader.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace sorvane::server {

namespace {

// Describes one list: its key in the seed file, the string fields an entry keeps, and those of
// them that name images. An image field must also appear in fields, since readList looks it up in
// the item built from them.
struct ListShape {
    const char* seedKey;
    std::vector<const char*> fields;
    std::vector<const char*> imageFields;
};

const ListShape kApps{
    "apps", {"PackageName", "AppName", "AppContent", "AppIconUrl", "LinkUrl"}, {"AppIconUrl"}};
const ListShape kNotices{"notices",
                         {"PackageName", "LinkUrl", "ImageUrl", "Title", "Content", "IconUrl"},
                         {"ImageUrl", "IconUrl"}};
const ListShape kPromotions{
    "promotions", {"PackageName", "LinkUrl", "IconUrl", "Title", "Content"}, {"IconUrl"}};

// Copies the entries to *out with just the shape's fields: a missing list counts as empty, a
// missing field becomes "", and unknown fields are dropped. On failure *out may already hold
// earlier entries, so the caller has to discard it. Entry numbers in messages start at 0.
bool readList(const Json::Value& root, const ListShape& shape, Json::Value* out, std::string* error) {
    const Json::Value entries = root.get(shape.seedKey, Json::Value(Json::arrayValue));
    if (!entries.isArray()) {
        *error = std::string("\"") + shape.seedKey + "\" must be an array";
        return false;
    }
    for (Json::ArrayIndex i = 0; i < entries.size(); ++i) {
        const Json::Value& entry = entries[i];
        if (!entry.isObject()) {
            *error =
                std::string("\"") + shape.seedKey + "\" entry " + std::to_string(i) + " is not an object";
            return false;
        }
        Json::Value item(Json::objectValue);
        for (const char* field : shape.fields) {
            const Json::Value value = entry.get(field, "");
            if (!value.isString()) {
                *error = std::string("\"") + shape.seedKey + "\" entry " + std::to_string(i) + ": \"" +
                         field + "\" must be a string";
                return false;
            }
            item[field] = value;
        }
        for (const char* field : shape.imageFields) {
            const std::string value = item[field].asString();
            // Empty values and anything containing "://" pass as they are. The rest must be a
            // plain file name, so "logo.png" is accepted and "img/logo.png" is not.
            if (!value.empty() && value.find("://") == std::string::npos &&
                !Catalogue::isServableFileName(value)) {
                *error = std::string("\"") + shape.seedKey + "\" entry " + std::to_string(i) + ": \"" +
                         field + "\" is neither a URL nor a plain file name";
                return false;
            }
        }
        out->append(item);
    }
    return true;
}

Json::Value listReply(const Json::Value& list, const ListShape& shape, const std::string& filesBaseUrl) {
    Json::Value reply(Json::objectValue);
    reply["result"] = 1;
    Json::Value entries(Json::arrayValue);
    for (const Json::Value& source : list) {
        Json::Value entry = source;
        for (const char* field : shape.imageFields) {
            const std::string value = entry[field].asString();
            if (!value.empty() && value.find("://") == std::string::npos)
                entry[field] = filesBaseUrl + "files/" + value;
        }
        entries.append(entry);
    }
    reply["List"] = entries;
    return reply;
}

} // namespace

// Accepts 1 to 128 ASCII letters, digits, '_', '-' and '.', without a leading dot. That rules out
// "..", hidden files and path separators, so an accepted name cannot point into another directory.
bool Catalogue::isServableFileName(const std::string& name) {
    if (name.empty() || name.size() > 128 || name.front() == '.')
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '-' || c == '.'))
            return false;
    return true;
}

std::optional<Catalogue> Catalogue::load(const std::string& seedPath, std::string* error) {
    std::ifstream file(seedPath, std::ios::binary);
    if (!file) {
        *error = "cannot read seed file " + seedPath;
        return std::nullopt;
    }
    std::ostringstream text;
    text << file.rdbuf();
    const std::string content = text.str();
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string parseErrors;
    if (!reader->parse(content.data(), content.data() + content.size(), &root, &parseErrors) ||
        !root.isObject()) {
        *error = "seed file " + seedPath + " is not a JSON object: " + parseErrors;
        return std::nullopt;
    }

    Catalogue catalogue;
    std::string problem;
    if (!readList(root, kApps, &catalogue.m_apps, &problem) ||
        !readList(root, kNotices, &catalogue.m_notices, &problem) ||
        !readList(root, kPromotions, &catalogue.m_promotions, &problem)) {
        *error = "seed file " + seedPath + ": " + problem;
        return std::nullopt;
    }

    const Json::Value start = root.get("start", Json::Value(Json::objectValue));
    if (!start.isObject()) {
        *error = "seed file " + seedPath + ": \"start\" must be an object";
        return std::nullopt;
    }
    // Missing keys default to 0. A string such as "1" or a number beyond the range of int fails
    // the whole load.
    for (const char* key : {"IsShow", "IsUpdate", "AppVersion", "IsMTShow"}) {
        const Json::Value value = start.get(key, 0);
        if (!value.isInt()) {
            *error = "seed file " + seedPath + ": \"start\"." + key + " must be an integer";
            return std::nullopt;
        }
        catalogue.m_start[key] = value.asInt();
    }
    const Json::Value notice = start.get("NoticeText", "");
    if (!notice.isString()) {
        *error = "seed file " + seedPath + ": \"start\".NoticeText must be a string";
        return std::nullopt;
    }
    catalogue.m_start["NoticeText"] = notice;

    // Defaults to the number of apps just read, so this has to follow readList. A value in the
    // file wins and is not compared with the list: three apps with an AppsNum of 10 report 10.
    const Json::Value appsNum = root.get("AppsNum", static_cast<int>(catalogue.m_apps.size()));
    if (!appsNum.isInt() || appsNum.asInt() < 0) {
        *error = "seed file " + seedPath + ": \"AppsNum\" must be a non-negative integer";
        return std::nullopt;
    }
    catalogue.m_appsNum = appsNum.asInt();
    return catalogue;
}

Json::Value Catalogue::appsNumReply() const {
    Json::Value reply(Json::objectValue);
    reply["result"] = 1;
    reply["AppsNum"] = m_appsNum;
    return reply;
}

Json::Value Catalogue::appsReply(const std::string& filesBaseUrl) const {
    return listReply(m_apps, kApps, filesBaseUrl);
}

Json::Value Catalogue::noticesReply(const std::string& filesBaseUrl) const {
    return listReply(m_notices, kNotices, filesBaseUrl);
}

Json::Value Catalogue::promotionsReply(const std::string& filesBaseUrl) const {
    return listReply(m_promotions, kPromotions, filesBaseUrl);
}

Json::Value Catalogue::startReply() const {
    Json::Value reply(Json::objectValue);
    reply["result"] = 1;
    // These keys have to match the ones load() stores in m_start; one that load() did not set
    // would go out as null.
    for (const char* key : {"IsShow", "NoticeText", "IsUpdate", "AppVersion", "IsMTShow"})
        reply[key] = m_start[key];
    return reply;
}

} // namespace sorvane::server
