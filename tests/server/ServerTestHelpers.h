#pragma once

#include "ReferenceServer.h"
#include "protocol/QKBase64.h"

#include <json/json.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace sorvane::test {

inline std::string enc(const std::string& text) {
    return QKBase64::getInstance()->Base64Encode(text.c_str());
}

inline bool parseJson(const std::string& text, Json::Value* root) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(text.data(), text.data() + text.size(), root, &errors) && root->isObject();
}

// A reply that must be a JSON object; its "result", or -999 when it is not one.
struct JsonReply {
    int status = 0;
    bool isJson = false;
    Json::Value body;
    int result() const { return isJson && body.isMember("result") ? body["result"].asInt() : -999; }
};

inline JsonReply postJson(const ReferenceServer& server, const std::string& path, const std::string& body) {
    const auto reply = server.post(path, body);
    JsonReply out;
    out.status = reply.status;
    out.isJson = parseJson(reply.body, &out.body);
    return out;
}

inline JsonReply memberInfo(const ReferenceServer& server, const std::string& member) {
    return postJson(server, "Sorvane/SorvaneMemberInfo.jsp", "MemberID=" + enc(member) + "&Version=1");
}

inline JsonReply purchase(const ReferenceServer& server, const std::string& member, int type) {
    return postJson(server, "Sorvane/UpdateCoinPurchase.jsp",
                    "MemberID=" + enc(member) + "&Type=" + std::to_string(type));
}

inline JsonReply credit(const ReferenceServer& server, const std::string& member, int amount) {
    return postJson(server, "Sorvane/SorvaneUpdateCoin.jsp",
                    "MemberID=" + enc(member) + "&Coin=" + enc(std::to_string(amount)));
}

// A credit the client names with `creditId`, which the server makes at most once.
inline JsonReply namedCredit(const ReferenceServer& server, const std::string& member, int amount,
                             const std::string& creditId) {
    return postJson(server, "Sorvane/SorvaneUpdateCoin.jsp",
                    "MemberID=" + enc(member) + "&Coin=" + enc(std::to_string(amount)) +
                        "&CreditID=" + enc(creditId));
}

// Lines of the server's own log (the codec adds lines of its own).
inline size_t countServerLines(const std::string& log) {
    size_t lines = 0;
    for (size_t at = log.find("sorvane-server: "); at != std::string::npos;
         at = log.find("sorvane-server: ", at + 1))
        ++lines;
    return lines;
}

// All sums of subsets of `amounts`: the balances a member may have when each of these changes
// may or may not have been made.
inline std::set<long long> subsetSums(const std::vector<int>& amounts) {
    std::set<long long> sums = {0};
    for (int amount : amounts) {
        std::set<long long> more = sums;
        for (long long s : sums)
            more.insert(s + amount);
        sums = std::move(more);
    }
    return sums;
}

} // namespace sorvane::test
