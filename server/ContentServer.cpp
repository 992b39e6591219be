/*
 * Turns an HTTP request into a JSON or file reply. handle() strips the path prefix, lets an armed
 * fault take precedence, then runs the route's handler, which answers at once or passes a callback
 * to the member store. Replies travel through two nested callbacks: one logs refusals and builds
 * the JSON, the other writes the request log. m_pending counts the open store calls, and run()
 * returns only once it is zero, because the callbacks refer to the server. bind() has to come
 * before run(), as it sets the base URL the lists use.
 */
#include "ContentServer.h"

#include "RequestParams.h"
#include "ResultCodes.h"
#include "protocol/QKBase64.h"

#include <json/json.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace sorvane::server {

namespace {

// memberInfo() has its own table of the same eight codes. A code added to one alone could be
// bought but not reported, or reported but not bought.
constexpr std::array<int, 8> kTypeCodes = {17, 111, 21, 28, 29, 40, 45, 47};

using Answer = std::function<void(Reply)>;

std::string toJson(const Json::Value& value) {
    // A writer per thread: making one costs more than writing a reply.
    thread_local const std::unique_ptr<Json::StreamWriter> writer = [] {
        Json::StreamWriterBuilder builder;
        // Without indentation the output has no line breaks, which logRequest() needs to keep one
        // record on one line.
        builder["indentation"] = "";
        builder["emitUTF8"] = true;
        return std::unique_ptr<Json::StreamWriter>(builder.newStreamWriter());
    }();
    std::ostringstream out;
    writer->write(value, &out);
    return out.str();
}

HttpResponse jsonResponse(int status, const Json::Value& body) {
    HttpResponse response;
    response.status = status;
    response.body = toJson(body);
    return response;
}

void logLine(const std::string& line) {
    // The line is built whole and written in one call, so lines from several threads do not mix.
    const std::string text = "sorvane-server: " + line + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
}

// Callers rule out Ok first, so default means some other store trouble. Refusals that follow from
// the member's data keep failure()'s default status; an outcome the store is unsure of sends 503.
Reply storeFailure(MemberStore::Outcome outcome, const std::string& memberId) {
    switch (outcome) {
    case MemberStore::Outcome::UnknownMember:
        return failure(kResultUnknownMember, "unknown member \"" + printable(memberId) + "\"");
    case MemberStore::Outcome::BalanceLimit:
        return failure(kResultBalanceLimit, "credit would pass the balance limit");
    case MemberStore::Outcome::NotEnoughCoins:
        return failure(kResultNotEnoughCoins, {});
    case MemberStore::Outcome::Unknown:
        return failure(kResultOutcomeUnknown, "the member store did not tell whether the change was made",
                       503);
    default:
        return failure(kResultInternalError, "the member store failed", 500);
    }
}

// Uses fault.result in Mode::Result only: a fault with result 7 gives HTTP 200 and result 7, while
// Http500 sends its own code and Drop no body at all.
HttpResponse faultResponse(const FaultInjector::Fault& fault) {
    switch (fault.mode) {
    case FaultInjector::Mode::Drop: {
        HttpResponse dropped;
        dropped.drop = true;
        return dropped;
    }
    case FaultInjector::Mode::Http500:
        return jsonResponse(500, resultOnly(kResultInternalError));
    case FaultInjector::Mode::Result:
        break;
    }
    return jsonResponse(200, resultOnly(fault.result));
}

} // namespace

// Nested in ContentServer so that these static functions may use its private members. The handlers
// check their parameters in turn and answer at the first bad one, before any store call.
struct ContentServer::Handlers {
    // A store call whose answer keeps the server from finishing until it has been handed on.
    // The reply is built on the store's thread that calls back (never the one that commits).
    static MemberStore::Done track(ContentServer& server, std::function<Reply(MemberStore::Result)> build,
                                   Answer answer) {
        // Counted before the store can get the callback. Counted later, a fast callback could end
        // the call first, and run() could see zero with a call still open.
        server.storeCallStarted();
        return [&server, build = std::move(build),
                answer = std::move(answer)](MemberStore::Result result) mutable {
            Reply built;
            try {
                built = build(std::move(result));
            } catch (const std::exception&) {
                built = failure(kResultInternalError, "the reply could not be built", 500);
            }
            // The answer holds its connection. It is dropped before the server may finish, or the
            // connection's last reference would go after the server that counts connections.
            Answer handOn = std::move(answer);
            answer = nullptr;
            handOn(std::move(built));
            handOn = nullptr;
            // Last, because run() may return after it and the server may be destroyed.
            server.storeCallEnded();
        };
    }

    static void memberInfo(ContentServer& server, const FormParams& params, Answer answer) {
        Reply reply;
        auto memberId = requireEncoded(params, "MemberID", &reply);
        if (!memberId)
            return answer(std::move(reply));
        const std::string id = *memberId;
        auto build = [id](MemberStore::Result result) {
            if (result.outcome != MemberStore::Outcome::Ok)
                return storeFailure(result.outcome, id);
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
            // All eight keys are sent, locked ones as 0. With 21 and 40 unlocked,
            // LockStatusType_2_1 and LockStatusType_4_0 are 1 and the other six 0.
            for (const auto& [type, key] : kFlags) {
                const bool unlocked =
                    std::find(result.unlocked.begin(), result.unlocked.end(), type) != result.unlocked.end();
                body[key] = unlocked ? 1 : 0;
            }
            return success(body);
        };
        server.m_store.fetchOrCreate(std::move(*memberId),
                                     track(server, std::move(build), std::move(answer)));
    }

    static void purchase(ContentServer& server, const FormParams& params, Answer answer) {
        Reply reply;
        auto memberId = requireEncoded(params, "MemberID", &reply);
        if (!memberId)
            return answer(std::move(reply));
        const std::string* typeText = requireParam(params, "Type", &reply);
        if (!typeText)
            return answer(std::move(reply));
        const auto type = parseDecimal(*typeText);
        if (!type)
            return answer(
                failure(kResultNotANumber, "Type \"" + printable(*typeText) + "\" is not a number"));
        // Compared before the cast to int, so an oversized number cannot turn into a listed code:
        // 4294967313 cut to 32 bits would be 17.
        if (std::find(kTypeCodes.begin(), kTypeCodes.end(), *type) == kTypeCodes.end())
            return answer(failure(kResultUnknownType, "unknown Type " + std::to_string(*type)));
        const int code = static_cast<int>(*type);
        // The id is copied here, while *memberId still holds it; the store call below moves it
        // away.
        auto build = [id = *memberId, code](const MemberStore::Result& result) {
            if (result.outcome != MemberStore::Outcome::Ok) {
                Reply refused = storeFailure(result.outcome, id);
                if (result.outcome == MemberStore::Outcome::NotEnoughCoins)
                    refused.body["Coin"] = result.coin;
                return refused;
            }
            Json::Value body = resultOnly(kResultOk);
            body["Coin"] = result.coin;
            body["Type"] = code;
            return success(body);
        };
        server.m_store.purchase(std::move(*memberId), code,
                                track(server, std::move(build), std::move(answer)));
    }

    // Coin is encoded like MemberID, so it is decoded first and then parsed. A decoded "0" or "-5"
    // gets the same not-a-number result as text does.
    static void credit(ContentServer& server, const FormParams& params, Answer answer) {
        Reply reply;
        auto memberId = requireEncoded(params, "MemberID", &reply);
        if (!memberId)
            return answer(std::move(reply));
        const auto coinText = requireEncoded(params, "Coin", &reply);
        if (!coinText)
            return answer(std::move(reply));
        const auto amount = parseDecimal(*coinText);
        if (!amount || *amount <= 0)
            return answer(
                failure(kResultNotANumber, "Coin \"" + printable(*coinText) + "\" is not a positive number"));
        // No balance can take more than kMaxBalance, whatever it is now, so this needs no store
        // call. It also bounds the value before the cast to int below.
        if (*amount > MemberStore::kMaxBalance)
            return answer(failure(kResultBalanceLimit, "credit would pass the balance limit"));
        std::optional<std::string> creditId;
        if (!optionalEncoded(params, "CreditID", &creditId, &reply))
            return answer(std::move(reply));
        if (creditId && !MemberStore::isCreditId(*creditId))
            return answer(failure(kResultUndecodableParameter, "CreditID \"" + printable(*creditId) +
                                                                   "\" is not 1 to 64 of [0-9A-Za-z_-]"));
        auto build = [id = *memberId](const MemberStore::Result& result) {
            if (result.outcome != MemberStore::Outcome::Ok)
                return storeFailure(result.outcome, id);
            Json::Value body = resultOnly(kResultOk);
            body["Coin"] = result.coin;
            return success(body);
        };
        server.m_store.credit(std::move(*memberId), static_cast<int>(*amount), creditId.value_or(""),
                              track(server, std::move(build), std::move(answer)));
    }

    // The list endpoints need the caller's package name, encoded.
    static Reply list(ContentServer& server, const FormParams& params,
                      Json::Value (Catalogue::*build)(const std::string&) const) {
        // The package name is checked and then dropped: the reply does not depend on it. build
        // points to the Catalogue method that makes the list.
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

    // One signature for every route; the ones that answer later keep the answer, so it comes by value.
    using Route = void (*)(ContentServer&, const FormParams&, Answer);

    // The handler of an endpoint below the base URL, or null.
    static Route route(std::string_view path) {
        // NOLINTBEGIN(performance-unnecessary-value-param): the route signature above
        static const std::map<std::string, Route, std::less<>> kRoutes = {
            {"Apps/AppsNum.jsp",
             [](ContentServer& s, const FormParams&, Answer a) { a(success(s.m_catalogue.appsNumReply())); }},
            {"Apps/Apps.jsp",
             [](ContentServer& s, const FormParams& p, Answer a) { a(list(s, p, &Catalogue::appsReply)); }},
            {"Sorvane/SorvaneMemberInfo.jsp", &memberInfo},
            {"Start/Start.jsp", [](ContentServer& s, const FormParams& p, Answer a) { a(start(s, p)); }},
            {"AppsADS/AppsADS.jsp", [](ContentServer& s, const FormParams& p,
                                       Answer a) { a(list(s, p, &Catalogue::noticesReply)); }},
            {"AppsADS/AppsADSDialog.jsp", [](ContentServer& s, const FormParams& p,
                                             Answer a) { a(list(s, p, &Catalogue::promotionsReply)); }},
            {"Sorvane/UpdateCoinPurchase.jsp", &purchase},
            {"Sorvane/SorvaneUpdateCoin.jsp", &credit},
        };
        // NOLINTEND(performance-unnecessary-value-param)
        const auto it = kRoutes.find(path);
        // The match is exact, letter case included. Null tells handle() to go on to its other
        // cases and isFaultablePath() to try the files.
        return it == kRoutes.end() ? nullptr : it->second;
    }

    static Reply serveFile(ContentServer& server, const std::string& name, HttpResponse* file) {
        // Checked before the join below: a name with "/" or a leading "." could point outside
        // imagesDir.
        if (!Catalogue::isServableFileName(name))
            return failure(kResultNoSuchEndpoint, {}, 404);
        const std::filesystem::path path = std::filesystem::path(server.m_settings.imagesDir) / name;
        std::ifstream in(path, std::ios::binary);
        std::error_code ec;
        // On some platforms a directory opens as a stream too, so the file type is checked as
        // well.
        if (!in || !std::filesystem::is_regular_file(path, ec))
            return failure(kResultNoSuchEndpoint, {}, 404);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        const std::string extension = path.extension().string();
        file->contentType = extension == ".png"                           ? "image/png"
                            : extension == ".jpg" || extension == ".jpeg" ? "image/jpeg"
                                                                          : "application/octet-stream";
        file->body = bytes.str();
        return success(Json::Value());
    }

    // Accepts the texts handle() passes to take(), so a fault is not armed where it could never
    // fire. "files/a.png" passes whether or not the file exists.
    static bool isFaultablePath(const std::string& path) {
        if (route(path))
            return true;
        return path.rfind("files/", 0) == 0 && Catalogue::isServableFileName(path.substr(6));
    }

    // Arms a fault from a JSON body. With path "/Apps/Apps.jsp", mode "result", result 5 and count
    // 2, the next two POST requests to that endpoint get result 5, and the third is handled
    // normally.
    static Reply controlFail(ContentServer& server, const std::string& body) {
        Json::CharReaderBuilder builder;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::Value root;
        std::string errors;
        auto refuse = [&](const std::string& why) {
            Reply reply = failure(kResultMalformedBody, "control: " + why, 400);
            reply.body["error"] = why;
            return reply;
        };
        if (!reader->parse(body.data(), body.data() + body.size(), &root, &errors) || !root.isObject())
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
        // The types are tested first because asInt() throws on a value it cannot convert. A count
        // below 1 has to be refused, since arm() would take it as an order to disarm.
        if (!result.isInt() || !count.isInt() || count.asInt() < 1)
            return refuse("result must be an integer and count a positive integer");
        server.m_faults.arm(path, FaultInjector::Fault{*mode, result.asInt()}, count.asInt());
        return success(resultOnly(kResultOk));
    }
};

ContentServer::ContentServer(Settings settings, MemberStore& store, const Catalogue& catalogue)
    : m_settings(std::move(settings)), m_store(store), m_catalogue(catalogue),
      m_http(*this, m_settings.limits) {
    // The empty test comes first, as back() and front() need at least one character. "api" becomes
    // "/api/", so cutting the prefix off a request path leaves no leading slash.
    if (m_settings.pathPrefix.empty() || m_settings.pathPrefix.back() != '/')
        m_settings.pathPrefix += '/';
    if (m_settings.pathPrefix.front() != '/')
        m_settings.pathPrefix.insert(0, 1, '/');
    QKBase64::getInstance();
    if (!m_settings.requestLog.empty()) {
        // Opened for appending, so earlier records stay. If it cannot be opened the server still
        // runs, and handle() finds the stream closed and logs no requests.
        m_requestLog.open(m_settings.requestLog, std::ios::out | std::ios::app);
        if (!m_requestLog)
            logLine("cannot write the request log " + printable(m_settings.requestLog));
    }
}

ContentServer::~ContentServer() = default;

// May return before the reply is sent, since store calls answer later from another thread. What
// the callbacks need is therefore copied or moved into them, not referred to in request.
void ContentServer::handle(HttpRequest request, HttpRespond sendReply) {
    HttpRespond respond = std::move(sendReply);
    if (m_requestLog.is_open()) {
        // Wraps the sender, so faults, files and dropped replies are logged too. The old sender is
        // moved into the closure before the assignment, so it does not call itself.
        respond = [this, method = request.method, path = request.path,
                   send = std::move(respond)](HttpResponse r) {
            logRequest(method, path, r);
            send(std::move(r));
        };
    }
    // Logs what was refused and why, then hands the reply to the connection.
    auto answer = [method = request.method, path = request.path, respond](Reply reply) {
        if (!reply.problem.empty())
            logLine(method + " " + printable(path) + ": " + reply.problem + " (result " +
                    std::to_string(reply.body["result"].asInt()) + ")");
        respond(jsonResponse(reply.status, reply.body));
    };
    try {
        const std::string& prefix = m_settings.pathPrefix;
        const bool below = request.path.rfind(prefix, 0) == 0;
        // With prefix "/api/", "/api/Apps/Apps.jsp" gives "Apps/Apps.jsp", the form routes and
        // faults are keyed by.
        const std::string rest = below ? request.path.substr(prefix.size()) : std::string();
        if (request.method == "POST" && below) {
            if (const Handlers::Route handler = Handlers::route(rest)) {
                // Taken before the body is parsed, so a request with a malformed body uses up a
                // fault too.
                if (const auto fault = m_faults.take(rest))
                    return respond(faultResponse(*fault));
                // params ends with this block, so a handler that answers later has to copy what it
                // needs out of it.
                if (const auto params = parseFormBody(request.body))
                    return handler(*this, *params, std::move(answer));
                return answer(
                    failure(kResultMalformedBody, "malformed body \"" + printable(request.body) + "\""));
            }
        }
        if (request.method == "GET" && below && rest.rfind("files/", 0) == 0) {
            const std::string name = rest.substr(6);
            if (const auto fault = m_faults.take(rest))
                return respond(faultResponse(*fault));
            HttpResponse file;
            Reply reply = Handlers::serveFile(*this, name, &file);
            if (reply.status != 200)
                return answer(std::move(reply));
            return respond(std::move(file));
        }
        // The control paths are compared with the full request path, so pathPrefix does not apply
        // to them. With control off they fall through to the 404.
        if (m_settings.control && request.method == "POST" && request.path == "/__control/fail")
            return answer(Handlers::controlFail(*this, request.body));
        if (m_settings.control && request.method == "POST" && request.path == "/__control/reset") {
            m_faults.reset();
            return answer(success(resultOnly(kResultOk)));
        }
        answer(failure(kResultNoSuchEndpoint, "HTTP 404", 404));
    } catch (const std::exception& e) {
        answer(failure(kResultInternalError, printable(e.what()), 500));
    }
}

HttpResponse ContentServer::refuse(int status, const std::string& reason, const std::string& peer) {
    const int code = status == 413 ? kResultBodyTooLarge : kResultMalformedBody;
    logLine(peer + ": HTTP " + std::to_string(status) + ", " + printable(reason) + " (result " +
            std::to_string(code) + ")");
    return jsonResponse(status, resultOnly(code));
}

// Reads the result back out of the finished body, so faults and normal replies are logged alike.
// Files and dropped replies get a line without "result".
void ContentServer::logRequest(const std::string& method, const std::string& path,
                               const HttpResponse& response) {
    Json::Value line(Json::objectValue);
    line["method"] = method;
    line["path"] = printable(path);
    line["status"] = response.status;
    Json::Value body;
    std::string ignored;
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    if (!response.drop && response.contentType.rfind("application/json", 0) == 0 &&
        reader->parse(response.body.data(), response.body.data() + response.body.size(), &body, &ignored) &&
        body.isObject() && body["result"].isInt())
        line["result"] = body["result"];
    const std::lock_guard<std::mutex> lock(m_requestLogMutex);
    // Flushed at once, and handle() logs before it sends, so a client that has its reply can
    // already find the line in the file.
    m_requestLog << toJson(line) << '\n' << std::flush;
}

void ContentServer::storeCallStarted() {
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    ++m_pending;
}

void ContentServer::storeCallEnded() {
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    // Notified with the mutex held: run() cannot leave its wait until it is released, so
    // m_pendingDone still exists here.
    if (--m_pending == 0)
        m_pendingDone.notify_all();
}

// Uses the port actually bound, so port 0 works for the URLs as well. m_filesBaseUrl is written
// without a lock, so this must finish before run() starts serving.
int ContentServer::bind(const std::string& host, int port, std::string* error) {
    const int bound = m_http.bind(host, port, error);
    if (bound <= 0)
        return -1;
    std::string publicHost = m_settings.publicHost.empty() ? host : m_settings.publicHost;
    // An IPv6 address needs brackets in a URL, or its colons would run into the port: "::1"
    // becomes "[::1]". One already bracketed is left alone.
    if (publicHost.find(':') != std::string::npos && publicHost.front() != '[')
        publicHost = "[" + publicHost + "]";
    m_filesBaseUrl = "http://" + publicHost + ":" + std::to_string(bound) + m_settings.pathPrefix;
    return bound;
}

bool ContentServer::run() {
    const bool served = m_http.run();
    // The store still calls back for what it had taken; those calls must not outlive this object.
    std::unique_lock<std::mutex> lock(m_pendingMutex);
    // With no call open the wait ends at once, also when serving could not start.
    m_pendingDone.wait(lock, [&] { return m_pending == 0; });
    return served;
}

void ContentServer::stop() {
    m_http.stop();
}

} // namespace sorvane::server
