#pragma once

#include <json/json.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "base/Vector.h"
#include "net/NetManager.h"

// The reply handling every server request shares.
namespace SpReply {

constexpr int NoUsableReply = -999;

// Parses the reply text. True when it is a JSON object whose "result" is 1; otherwise
// false with the code the caller's failure callback gets (-999, or the server's result).
inline bool parse(const char* text, Json::Value& root, int& failCode) {
    Json::Reader reader;
    // Parsed where it lies: a reply is not copied again on its way in.
    const char* begin = text ? text : "";
    if (!reader.parse(begin, begin + std::strlen(begin), root, true)) {
        failCode = NoUsableReply;
        return false;
    }
    // Member look-ups need an object; anything else is no usable reply.
    if (!root.isObject()) {
        failCode = NoUsableReply;
        return false;
    }
    const int result = root.get("result", NoUsableReply).asInt();
    if (result != 1) {
        failCode = result;
        return false;
    }
    return true;
}

// Text of a reply member: strings as they are, null as "", booleans as "true"/"false".
// Numbers, arrays and objects are no text the app accepts (false).
inline bool asText(const Json::Value& value, std::string& out) {
    if (!(value.isString() || value.isNull() || value.isBool()))
        return false;
    out = value.asString();
    return true;
}

template <typename Item> using Field = std::pair<const char*, std::string Item::*>;

// Replaces list with the records of root["List"], each filled in field order; records are
// appended before they are filled. False (no usable reply) when "List" is not an array, an
// element is not an object or a member is not text, leaving the list as reached.
template <typename Item, size_t N>
bool refillList(const Json::Value& root, se::Vector<Item*>& list, const std::array<Field<Item>, N>& fields) {
    list.clear();
    const Json::Value& entries = root["List"];
    if (entries.isNull())
        return true;
    if (!entries.isArray())
        return false;
    for (Json::ArrayIndex i = 0; i < entries.size(); ++i) {
        Item* item = Item::create();
        list.pushBack(item);
        const Json::Value& entry = entries[i];
        if (!entry.isObject())
            return false;
        for (const auto& [key, member] : fields)
            if (!asText(entry.get(key, ""), item->*member))
                return false;
    }
    return true;
}

} // namespace SpReply

namespace SpReply {

// The request's transport, created on first use and aimed at the request object.
inline NetManager* transport(std::unique_ptr<NetManager>& netManager, NetManagerDelegate* owner) {
    if (!netManager) {
        netManager = std::make_unique<NetManager>();
        netManager->delegate = owner;
    }
    return netManager.get();
}

} // namespace SpReply

namespace SpReply {

// Runs the shared reply steps for a request whose receiver is D: parse and check
// "result", then store(root) reads the fields in order; store returns false when the
// reply is unusable (wrong shape). Exceptions from conversions reach the transport.
template <typename D, typename Store, typename... SuccessArgs>
void deliver(const char* text, D* delegate, void (D::*success)(SuccessArgs...), void (D::*failure)(int),
             Store&& store) {
    Json::Value root;
    int code = NoUsableReply;
    if (!parse(text, root, code)) {
        if (delegate)
            (delegate->*failure)(code);
        return;
    }
    if constexpr (sizeof...(SuccessArgs) == 0) {
        if (!store(root)) {
            if (delegate)
                (delegate->*failure)(NoUsableReply);
            return;
        }
        if (delegate)
            (delegate->*success)();
    } else {
        int value = 0;
        if (!store(root, value)) {
            if (delegate)
                (delegate->*failure)(NoUsableReply);
            return;
        }
        if (delegate)
            (delegate->*success)(value);
    }
}

template <typename D> void failNoReply(D* delegate, void (D::*failure)(int)) {
    if (delegate)
        (delegate->*failure)(NoUsableReply);
}

} // namespace SpReply
