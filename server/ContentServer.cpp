#include "ContentServer.h"

#include "FormBody.h"
#include "ResultCodes.h"
#include "net/QKBase64.h"

#include <httplib.h>
#include <json/json.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace sorvane::server {

namespace {

constexpr std::array<int, 8> kTypeCodes = {17, 111, 21, 28, 29, 40, 45, 47};
constexpr size_t kMaxParameterLength = 1024;
constexpr size_t kMaxTextLength = 256;

// A reply and, for bad input, the reason logged with it.
struct Reply {
    Json::Value body;
    int status = 200;
    std::string problem;
};

Reply success(Json::Value body) {
    return Reply{std::move(body), 200, {}};
}

Json::Value resultOnly(int code) {
    Json::Value body(Json::objectValue);
    body["result"] = code;
    return body;
}

Reply failure(int code, std::string problem, int status = 200) {
    return Reply{resultOnly(code), status, std::move(problem)};
}

std::string toJson(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

void sendJson(httplib::Response& res, int status, const Json::Value& body) {
    res.status = status;
    res.set_content(toJson(body), "application/json; charset=utf-8");
}

// Outside input in a log line: printable ASCII only, and short.
std::string printable(std::string_view text) {
    std::string out;
    for (char c : text.substr(0, 64)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            out += hex;
        }
    }
    if (text.size() > 64)
        out += "...";
    return out;
}

void logLine(const std::string& line) {
    const std::string text = "sorvane-server: " + line + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
}

std::string regexEscape(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (std::string_view(".^$|()[]{}*+?\\").find(c) != std::string_view::npos)
            out += '\\';
        out += c;
    }
    return out;
}

bool isUsableText(std::string_view text) {
    if (text.empty() || text.size() > kMaxTextLength)
        return false;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return false;
    }
    return true;
}

// Decimal with an optional minus sign, at most 18 digits.
std::optional<long long> parseDecimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

// A required parameter; on failure `reply` holds the answer.
const std::string* requireParam(const FormParams& params, const char* name, Reply* reply) {
    const auto it = params.find(name);
    if (it == params.end() || it->second.empty()) {
        *reply = failure(kResultMissingParameter, std::string("missing ") + name);
        return nullptr;
    }
    if (it->second.size() > kMaxParameterLength) {
        *reply = failure(kResultUndecodableParameter, std::string(name) + " is too long");
        return nullptr;
    }
    return &it->second;
}

// A required parameter encoded with the shared alphabet, decoded to a usable text.
std::optional<std::string> requireEncoded(const FormParams& params, const char* name, Reply* reply) {
    const std::string* raw = requireParam(params, name, reply);
    if (!raw)
        return std::nullopt;
    std::string decoded(raw->size(), '\0');
    unsigned int written = 0;
    const int errors = QKBase64::getInstance()->_base64Decode(
        reinterpret_cast<const unsigned char*>(raw->data()), static_cast<unsigned>(raw->size()),
        reinterpret_cast<unsigned char*>(decoded.data()), &written);
    decoded.resize(written);
    if (errors != 0 || !isUsableText(decoded)) {
        *reply = failure(kResultUndecodableParameter,
                         std::string(name) + " \"" + printable(*raw) + "\" does not decode");
        return std::nullopt;
    }
    return decoded;
}

std::optional<std::string> requirePlainText(const FormParams& params, const char* name, Reply* reply) {
    const std::string* raw = requireParam(params, name, reply);
    if (!raw)
        return std::nullopt;
    if (!isUsableText(*raw)) {
        *reply = failure(kResultUndecodableParameter, std::string(name) + " is not a usable text");
        return std::nullopt;
    }
    return *raw;
}

Reply storeFailure(MemberStore::Outcome outcome, const std::string& memberId) {
    switch (outcome) {
    case MemberStore::Outcome::UnknownMember:
        return failure(kResultUnknownMember, "unknown member \"" + printable(memberId) + "\"");
    case MemberStore::Outcome::BalanceLimit:
        return failure(kResultBalanceLimit, "credit would pass the balance limit");
    case MemberStore::Outcome::NotEnoughCoins:
        return failure(kResultNotEnoughCoins, {});
    default:
        return failure(kResultInternalError, "the member store failed", 500);
    }
}

} // namespace

struct ContentServer::Handlers {
    using Handler = std::function<Reply(const FormParams&)>;

    static Reply memberInfo(ContentServer& server, const FormParams& params) {
        Reply reply;
        const auto memberId = requireEncoded(params, "MemberID", &reply);
        if (!memberId)
            return reply;
        const auto result = server.m_store.fetchOrCreate(*memberId);
        if (result.outcome != MemberStore::Outcome::Ok)
            return storeFailure(result.outcome, *memberId);
        Json::Value body = resultOnly(kResultOk);
        body["Coin"] = result.coin;
        static const std::array<std::pair<int, const char*>, 8> kFlags = {{{17, "LockStatusType_1_7"},
                                                                           {111, "LockStatusType_1_11"},
                                                                           {21, "LockStatusType_2_1"},
                                                                           {28, "LockStatusType_2_8"},
                                                                           {29, "LockStatusType_2_9"},
                                                                           {40, "LockStatusType_4_0"},
                                                                           {45, "LockStatusType_4_5"},
                                                                           {47, "LockStatusType_4_7"}}};
        for (const auto& [type, key] : kFlags) {
            const bool unlocked =
                std::find(result.unlocked.begin(), result.unlocked.end(), type) != result.unlocked.end();
            body[key] = unlocked ? 1 : 0;
        }
        return success(body);
    }

    static Reply purchase(ContentServer& server, const FormParams& params) {
        Reply reply;
        const auto memberId = requireEncoded(params, "MemberID", &reply);
        if (!memberId)
            return reply;
        const std::string* typeText = requireParam(params, "Type", &reply);
        if (!typeText)
            return reply;
        const auto type = parseDecimal(*typeText);
        if (!type)
            return failure(kResultNotANumber, "Type \"" + printable(*typeText) + "\" is not a number");
        if (std::find(kTypeCodes.begin(), kTypeCodes.end(), *type) == kTypeCodes.end())
            return failure(kResultUnknownType, "unknown Type " + std::to_string(*type));
        const auto result = server.m_store.purchase(*memberId, static_cast<int>(*type));
        if (result.outcome != MemberStore::Outcome::Ok) {
            Reply refused = storeFailure(result.outcome, *memberId);
            if (result.outcome == MemberStore::Outcome::NotEnoughCoins)
                refused.body["Coin"] = result.coin;
            return refused;
        }
        Json::Value body = resultOnly(kResultOk);
        body["Coin"] = result.coin;
        body["Type"] = static_cast<int>(*type);
        return success(body);
    }

    static Reply credit(ContentServer& server, const FormParams& params) {
        Reply reply;
        const auto memberId = requireEncoded(params, "MemberID", &reply);
        if (!memberId)
            return reply;
        const auto coinText = requireEncoded(params, "Coin", &reply);
        if (!coinText)
            return reply;
        const auto amount = parseDecimal(*coinText);
        if (!amount || *amount <= 0)
            return failure(kResultNotANumber,
                           "Coin \"" + printable(*coinText) + "\" is not a positive number");
        if (*amount > MemberStore::kMaxBalance)
            return failure(kResultBalanceLimit, "credit would pass the balance limit");
        const auto result = server.m_store.credit(*memberId, static_cast<int>(*amount));
        if (result.outcome != MemberStore::Outcome::Ok)
            return storeFailure(result.outcome, *memberId);
        Json::Value body = resultOnly(kResultOk);
        body["Coin"] = result.coin;
        return success(body);
    }

    // The list endpoints need the caller's package name, encoded.
    static Reply list(ContentServer& server, const FormParams& params,
                      Json::Value (Catalogue::*build)(const std::string&) const) {
        Reply reply;
        if (!requireEncoded(params, "PackageName", &reply))
            return reply;
        return success((server.m_catalogue.*build)(server.m_filesBaseUrl));
    }

    static Reply start(ContentServer& server, const FormParams& params) {
        Reply reply;
        if (!requirePlainText(params, "PackageName", &reply))
            return reply;
        return success(server.m_catalogue.startReply());
    }

    static void applyFault(const FaultInjector::Fault& fault, httplib::Response& res) {
        switch (fault.mode) {
        case FaultInjector::Mode::Drop:
            // Promises a body and closes the connection before sending any of it.
            res.set_content_provider(64, "application/json",
                                     [](size_t, size_t, httplib::DataSink&) { return false; });
            break;
        case FaultInjector::Mode::Http500:
            sendJson(res, 500, resultOnly(kResultInternalError));
            break;
        case FaultInjector::Mode::Result:
            sendJson(res, 200, resultOnly(fault.result));
            break;
        }
    }

    static void serveEndpoint(ContentServer& server, const std::string& path, const Handler& handler,
                              const httplib::Request& req, httplib::Response& res) {
        if (const auto fault = server.m_faults.take(path)) {
            applyFault(*fault, res);
            return;
        }
        Reply reply;
        if (const auto params = parseFormBody(req.body))
            reply = handler(*params);
        else
            reply = failure(kResultMalformedBody, "malformed body \"" + printable(req.body) + "\"");
        if (!reply.problem.empty())
            logLine(req.method + " " + req.path + ": " + reply.problem + " (result " +
                    std::to_string(reply.body["result"].asInt()) + ")");
        sendJson(res, reply.status, reply.body);
    }

    static void serveFile(ContentServer& server, const httplib::Request& req, httplib::Response& res) {
        const std::string name = req.matches[1];
        if (const auto fault = server.m_faults.take("files/" + name)) {
            applyFault(*fault, res);
            return;
        }
        if (!Catalogue::isServableFileName(name)) {
            sendJson(res, 404, resultOnly(kResultNoSuchEndpoint));
            return;
        }
        const std::filesystem::path file = std::filesystem::path(server.m_settings.imagesDir) / name;
        std::ifstream in(file, std::ios::binary);
        std::error_code ec;
        if (!in || !std::filesystem::is_regular_file(file, ec)) {
            sendJson(res, 404, resultOnly(kResultNoSuchEndpoint));
            return;
        }
        std::ostringstream bytes;
        bytes << in.rdbuf();
        const std::string extension = file.extension().string();
        const char* type = extension == ".png"                           ? "image/png"
                           : extension == ".jpg" || extension == ".jpeg" ? "image/jpeg"
                                                                         : "application/octet-stream";
        res.set_content(bytes.str(), type);
    }

    static bool isFaultablePath(const std::string& path) {
        static const std::array<const char*, 8> kPaths = {"Apps/AppsNum.jsp",
                                                          "Apps/Apps.jsp",
                                                          "Sorvane/SorvaneMemberInfo.jsp",
                                                          "Start/Start.jsp",
                                                          "AppsADS/AppsADS.jsp",
                                                          "AppsADS/AppsADSDialog.jsp",
                                                          "Sorvane/UpdateCoinPurchase.jsp",
                                                          "Sorvane/SorvaneUpdateCoin.jsp"};
        for (const char* known : kPaths)
            if (path == known)
                return true;
        return path.rfind("files/", 0) == 0 && Catalogue::isServableFileName(path.substr(6));
    }

    static void controlFail(ContentServer& server, const httplib::Request& req, httplib::Response& res) {
        Json::CharReaderBuilder builder;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::Value root;
        std::string errors;
        auto refuse = [&](const std::string& why) {
            logLine("control: " + why);
            Json::Value body = resultOnly(kResultMalformedBody);
            body["error"] = why;
            sendJson(res, 400, body);
        };
        if (!reader->parse(req.body.data(), req.body.data() + req.body.size(), &root, &errors) ||
            !root.isObject())
            return refuse("body is not a JSON object");
        std::string path = root.get("path", "").isString() ? root.get("path", "").asString() : "";
        if (!path.empty() && path.front() == '/')
            path.erase(0, 1);
        if (!isFaultablePath(path))
            return refuse("unknown path");
        const Json::Value modeValue = root.get("mode", "");
        const auto mode =
            modeValue.isString() ? FaultInjector::parseMode(modeValue.asString()) : std::nullopt;
        if (!mode)
            return refuse("mode must be drop, http500 or result");
        const Json::Value result = root.get("result", 0);
        const Json::Value count = root.get("count", 1);
        if (!result.isInt() || !count.isInt() || count.asInt() < 1)
            return refuse("result must be an integer and count a positive integer");
        server.m_faults.arm(path, FaultInjector::Fault{*mode, result.asInt()}, count.asInt());
        sendJson(res, 200, resultOnly(kResultOk));
    }
};

ContentServer::ContentServer(Settings settings, MemberStore& store, const Catalogue& catalogue)
    : m_settings(std::move(settings)), m_store(store), m_catalogue(catalogue),
      m_http(std::make_unique<httplib::Server>()) {
    if (m_settings.pathPrefix.empty() || m_settings.pathPrefix.back() != '/')
        m_settings.pathPrefix += '/';
    if (m_settings.pathPrefix.front() != '/')
        m_settings.pathPrefix.insert(0, 1, '/');
    QKBase64::getInstance();
    installRoutes();
}

ContentServer::~ContentServer() = default;

void ContentServer::installRoutes() {
    httplib::Server& http = *m_http;
    // Enough workers that idle keep-alive connections of many clients never starve a request.
    http.new_task_queue = [] { return new httplib::ThreadPool(48); };
    http.set_keep_alive_timeout(2);
    // Headers and body leave in two writes: without this, Nagle holds the body back until the
    // client's delayed acknowledgement, some 40 ms per reply.
    http.set_tcp_nodelay(true);
    http.set_read_timeout(5);
    http.set_write_timeout(5);
    http.set_payload_max_length(16 * 1024);

    using Handler = Handlers::Handler;
    const std::pair<const char*, Handler> endpoints[] = {
        {"Apps/AppsNum.jsp", [this](const FormParams&) { return success(m_catalogue.appsNumReply()); }},
        {"Apps/Apps.jsp",
         [this](const FormParams& p) { return Handlers::list(*this, p, &Catalogue::appsReply); }},
        {"Sorvane/SorvaneMemberInfo.jsp",
         [this](const FormParams& p) { return Handlers::memberInfo(*this, p); }},
        {"Start/Start.jsp", [this](const FormParams& p) { return Handlers::start(*this, p); }},
        {"AppsADS/AppsADS.jsp",
         [this](const FormParams& p) { return Handlers::list(*this, p, &Catalogue::noticesReply); }},
        {"AppsADS/AppsADSDialog.jsp",
         [this](const FormParams& p) { return Handlers::list(*this, p, &Catalogue::promotionsReply); }},
        {"Sorvane/UpdateCoinPurchase.jsp",
         [this](const FormParams& p) { return Handlers::purchase(*this, p); }},
        {"Sorvane/SorvaneUpdateCoin.jsp", [this](const FormParams& p) { return Handlers::credit(*this, p); }},
    };
    for (const auto& [path, handler] : endpoints) {
        const std::string name = path;
        http.Post(regexEscape(m_settings.pathPrefix + path),
                  [this, name, handler](const httplib::Request& req, httplib::Response& res) {
                      Handlers::serveEndpoint(*this, name, handler, req, res);
                  });
    }
    http.Get(regexEscape(m_settings.pathPrefix + "files/") + "([^/]+)",
             [this](const httplib::Request& req, httplib::Response& res) {
                 Handlers::serveFile(*this, req, res);
             });

    if (m_settings.control) {
        http.Post("/__control/fail", [this](const httplib::Request& req, httplib::Response& res) {
            Handlers::controlFail(*this, req, res);
        });
        http.Post("/__control/reset", [this](const httplib::Request&, httplib::Response& res) {
            m_faults.reset();
            sendJson(res, 200, resultOnly(kResultOk));
        });
    }

    if (!m_settings.requestLog.empty()) {
        m_requestLog.open(m_settings.requestLog, std::ios::out | std::ios::app);
        if (!m_requestLog)
            logLine("cannot write the request log " + printable(m_settings.requestLog));
        http.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
            Json::Value line(Json::objectValue);
            line["method"] = req.method;
            line["path"] = printable(req.path);
            line["status"] = res.status;
            Json::Value body;
            std::string ignored;
            const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
            if (res.get_header_value("Content-Type").rfind("application/json", 0) == 0 &&
                reader->parse(res.body.data(), res.body.data() + res.body.size(), &body, &ignored) &&
                body.isObject() && body["result"].isInt())
                line["result"] = body["result"];
            const std::lock_guard<std::mutex> lock(m_requestLogMutex);
            m_requestLog << toJson(line) << '\n' << std::flush;
        });
    }

    // Every error leaves as JSON, never as an HTML page.
    http.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
        if (!res.body.empty())
            return;
        const int code = res.status == 404   ? kResultNoSuchEndpoint
                         : res.status == 413 ? kResultBodyTooLarge
                         : res.status >= 500 ? kResultInternalError
                                             : kResultMalformedBody;
        logLine(req.method + " " + printable(req.path) + ": HTTP " + std::to_string(res.status) +
                " (result " + std::to_string(code) + ")");
        res.set_content(toJson(resultOnly(code)), "application/json; charset=utf-8");
    });
    http.set_exception_handler(
        [](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
            std::string what = "unknown exception";
            try {
                std::rethrow_exception(ep);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            logLine(req.method + " " + printable(req.path) + ": " + printable(what) + " (result -500)");
            sendJson(res, 500, resultOnly(kResultInternalError));
        });
}

int ContentServer::bind(const std::string& host, int port) {
    const int bound =
        port == 0 ? m_http->bind_to_any_port(host) : (m_http->bind_to_port(host, port) ? port : -1);
    if (bound <= 0)
        return -1;
    std::string publicHost = m_settings.publicHost.empty() ? host : m_settings.publicHost;
    if (publicHost.find(':') != std::string::npos && publicHost.front() != '[')
        publicHost = "[" + publicHost + "]";
    m_filesBaseUrl = "http://" + publicHost + ":" + std::to_string(bound) + m_settings.pathPrefix;
    return bound;
}

bool ContentServer::run() {
    return m_http->listen_after_bind();
}

void ContentServer::stop() {
    m_http->stop();
}

} // namespace sorvane::server
