/*
 * Loads a JSON config file, checks two of its values and hands settings out under one mutex. A
 * load first restores the defaults, then parses the file and applies each valid value on its own,
 * so a bad one costs only itself and a message in Status. The URL is kept here and the alphabet
 * goes to QKBase64, while the parsed tree stays for stringValue to search. A new URL has to pass
 * parseBaseUrl before setBaseUrl stores it.
 */
#include "protocol/ServerConfig.h"

#include "protocol/QKBase64.h"

#include <json/json.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

namespace {

// Guards g_baseUrl and g_root. It is not recursive, so code holding it must not call setBaseUrl,
// baseUrl or resetToDefaults.
std::mutex g_mutex;
std::string g_baseUrl = ServerConfig::kDefaultBaseUrl;
// Has to remain a JSON object, because stringValue calls find() on it.
Json::Value g_root(Json::objectValue);

bool isHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

bool isPathChar(char c) {
    return isHostChar(c) || c == '/' || c == '_' || c == '~';
}

// A bracketed host may hold only hex digits and colons, as in "[::1]", and keeps its brackets in
// the result. *host is written only on success.
bool parseHost(std::string_view text, std::string* host) {
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        for (char c : text.substr(1, text.size() - 2))
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':'))
                return false;
        if (text.size() == 2)
            return false;
    } else {
        if (text.empty() || text.front() == '.' || text.front() == '-')
            return false;
        for (char c : text)
            if (!isHostChar(c))
                return false;
    }
    *host = std::string(text);
    return true;
}

// JsonCpp's first complaint ("* Line 3, Column 1\n  Syntax error: ...") on one line.
std::string firstParseError(const std::string& errors) {
    std::istringstream lines(errors);
    std::string where, what, line;
    while (std::getline(lines, line)) {
        const size_t start = line.find_first_not_of(" *");
        if (start == std::string::npos)
            continue;
        if (where.empty())
            where = line.substr(start);
        else if (what.empty())
            what = line.substr(start);
    }
    if (where.empty())
        return "";
    for (char& c : where)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return " (" + where + (what.empty() ? "" : ": " + what) + ")";
}

// A value as the file has it, for a message.
std::string shown(const Json::Value& value) {
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    std::string text = Json::writeString(writer, value);
    if (text.size() > 80)
        text = text.substr(0, 77) + "...";
    return text;
}

} // namespace

std::string ServerConfig::Status::message() const {
    std::string text;
    for (const auto& error : errors) {
        if (!text.empty())
            text += "; ";
        text += error;
    }
    return text;
}

bool ServerConfig::parseBaseUrl(std::string_view url, UrlParts* parts) {
    constexpr std::string_view scheme = "http://";
    if (url.substr(0, scheme.size()) != scheme)
        return false;
    url.remove_prefix(scheme.size());
    const size_t slash = url.find('/');
    if (slash == std::string_view::npos)
        return false;
    const std::string_view authority = url.substr(0, slash);
    const std::string_view path = url.substr(slash);
    // The last colon is the one before the port, since a bracketed host has its own: "[::1]:80"
    // splits into "[::1]" and "80", while "[::1]" alone leaves "1]", which fails as a port.
    const size_t colon = authority.rfind(':');
    if (colon == std::string_view::npos)
        return false;
    const std::string_view portText = authority.substr(colon + 1);
    // Five digits reach at most 99999, so the sum below cannot overflow before the range check.
    if (portText.empty() || portText.size() > 5)
        return false;
    int port = 0;
    for (char c : portText) {
        if (c < '0' || c > '9')
            return false;
        port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535)
        return false;
    UrlParts result;
    if (!parseHost(authority.substr(0, colon), &result.host))
        return false;
    // Because a final slash is required, "/./" and "/../" also catch a dot segment at the end of
    // the path.
    if (path.back() != '/' || path.find("//") != std::string_view::npos ||
        path.find("/./") != std::string_view::npos || path.find("/../") != std::string_view::npos)
        return false;
    for (char c : path)
        if (!isPathChar(c))
            return false;
    result.port = port;
    result.path = std::string(path);
    if (parts)
        *parts = std::move(result);
    return true;
}

bool ServerConfig::setBaseUrl(std::string_view url) {
    if (!parseBaseUrl(url, nullptr))
        return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_baseUrl = std::string(url);
    return true;
}

std::string ServerConfig::baseUrl() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_baseUrl;
}

void ServerConfig::resetToDefaults() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_baseUrl = kDefaultBaseUrl;
    g_root = Json::Value(Json::objectValue);
    QKBase64::setAlphabet(QKBase64::kDefaultAlphabet);
}

ServerConfig::Status ServerConfig::load(const std::string& path) {
    // Done before the file is opened, so that the early returns below leave the defaults and not
    // the values of an earlier load.
    resetToDefaults();
    Status status;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        status.errors.push_back("cannot read config file " + path);
        return status;
    }
    std::ostringstream text;
    text << file.rdbuf();

    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    Json::Value root;
    std::string parseErrors;
    const std::string content = text.str();
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(content.data(), content.data() + content.size(), &root, &parseErrors)) {
        status.errors.push_back("config file " + path + " is not valid JSON" + firstParseError(parseErrors));
        return status;
    }
    if (!root.isObject()) {
        status.errors.push_back("config file " + path + " does not hold a JSON object");
        return status;
    }

    // A missing key and an explicit null both keep the default without an error.
    const Json::Value url = root.get("baseUrl", Json::Value());
    if (!url.isNull()) {
        if (!url.isString() || !setBaseUrl(url.asString()))
            status.errors.push_back(
                "baseUrl must be a plain-HTTP URL with host and port (1-65535) ending in \"/\", "
                "e.g. http://127.0.0.1:18080/, not " +
                shown(url));
    }
    const Json::Value chars = root.get("base64Alphabet", Json::Value());
    if (!chars.isNull()) {
        if (!chars.isString() || !QKBase64::setAlphabet(chars.asString()))
            status.errors.push_back("base64Alphabet must hold the 64 base64 characters, each once, not " +
                                    shown(chars));
    }
    // Locked only now because setBaseUrl takes the same mutex. The tree is stored even when a
    // value above was rejected, so the other keys stay readable.
    std::lock_guard<std::mutex> lock(g_mutex);
    g_root = std::move(root);
    return status;
}

ServerConfig::Status ServerConfig::loadFromEnvironment() {
    const char* path = std::getenv(kEnvironmentVariable);
    if (!path || !*path) {
        resetToDefaults();
        return {};
    }
    return load(path);
}

std::string ServerConfig::stringValue(const std::string& key, const std::string& fallback) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // find() adds nothing to the tree, and a value of another type, such as a number, gives the
    // fallback just as a missing key does.
    const Json::Value* value = g_root.find(key.data(), key.data() + key.size());
    return value && value->isString() ? value->asString() : fallback;
}
