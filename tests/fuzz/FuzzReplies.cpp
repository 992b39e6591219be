// Arbitrary reply bodies through the transport's reply path into each request's handling:
// exactly one callback, a refusal leaves every store as it was, a success only with the
// stores holding what the reply says.

#include "app/net/NetManager.h"
#include "app/net/Stores.h"
#include "se/base/AutoreleasePool.h"
#include "se/net/HttpResponse.h"

#include "RequestReceiver.h"

#include <json/json.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Pairs with kLockKeys index by index: the type at i has its lock state in the reply under the key
// at i, so 17 goes with LockStatusType_1_7 and 111 with LockStatusType_1_11. Adding a type means
// extending both arrays and the loops that count to 8.
const int kTypes[] = {17, 111, 21, 28, 29, 40, 45, 47};
const char* const kLockKeys[] = {"LockStatusType_1_7", "LockStatusType_1_11", "LockStatusType_2_1",
                                 "LockStatusType_2_8", "LockStatusType_2_9",  "LockStatusType_4_0",
                                 "LockStatusType_4_5", "LockStatusType_4_7"};

// Aborting makes libFuzzer count the input as a crash and keep it, which a printed message alone
// would not do.
void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "reply handling broke: %s\n", what);
        std::abort();
    }
}

// Known values in every store, so that a store left alone can be told from one rewritten.
void fillStores() {
    // The stores are static and outlive one input, so each list is emptied before its single item
    // goes in; at(0) below relies on that.
    AppsInfo::AppsList.clear();
    AppsInfo::AppsList.pushBack(AppsInfoItem::create());
    AppsInfo::AppsList.at(0)->AppName = "before";
    AppsInfo::AppsNum = 31;
    AppsADSInfo::ADSList.clear();
    AppsADSInfo::ADSList.pushBack(AppsADSInfoItem::create());
    AppsADSInfo::ADSDialogList.clear();
    AppsADSInfo::ADSDialogList.pushBack(AppsADSInfoItem::create());
    MemberInfo::Coin = 777;
    // Alternating flags (17 open, 111 shut, 21 open, ...) mean that a reply opening or shutting
    // all of them at once still shows up as a change.
    for (int i = 0; i < 8; ++i)
        *MemberInfo::lockFlagForType(kTypes[i]) = i % 2 == 0;
    StartInfo::IsShow = StartInfo::IsUpdate = StartInfo::IsMTShow = false;
    StartInfo::NoticeText = "before";
    StartInfo::AppVersion = 5;
}

std::string snapshot() {
    // Straight after fillStores this gives "31/1/1/1/77710101010/before000before5". Some parts run
    // together without a separator, as the text is only compared for equality. Of the two ad lists
    // only the lengths are recorded.
    std::string s = std::to_string(AppsInfo::AppsNum) + "/" + std::to_string(AppsInfo::AppsList.size()) +
                    "/" + std::to_string(AppsADSInfo::ADSList.size()) + "/" +
                    std::to_string(AppsADSInfo::ADSDialogList.size()) + "/" +
                    std::to_string(MemberInfo::Coin);
    for (int type : kTypes)
        s += *MemberInfo::lockFlagForType(type) ? '1' : '0';
    for (auto* item : AppsInfo::AppsList)
        s += "/" + item->AppName;
    return s + std::to_string(StartInfo::IsShow) + std::to_string(StartInfo::IsUpdate) +
           std::to_string(StartInfo::IsMTShow) + StartInfo::NoticeText +
           std::to_string(StartInfo::AppVersion);
}

// A missing "List" reads as null from a const value, and then the store must be empty; otherwise
// only the counts are compared here.
template <typename Item> bool listHolds(const se::Vector<Item*>& list, const Json::Value& root) {
    const Json::Value& entries = root["List"];
    return entries.isNull() ? list.empty() : list.size() == entries.size();
}

// What a success must have left in the stores, read from the reply on its own.
bool successMatches(int kind, const Json::Value& root, int type) {
    // The numbers are the positions in the requests array of the fuzz entry point, so the two must
    // be reordered together. Kind 7 takes the default branch, and type matters to kind 6 alone.
    switch (kind) {
    case 0:
        return AppsInfo::AppsNum == root["AppsNum"].asInt();
    case 1: {
        if (!listHolds(AppsInfo::AppsList, root))
            return false;
        // Indexing the reply by the store's size is sound because listHolds has already matched
        // the two counts.
        for (Json::ArrayIndex i = 0; i < AppsInfo::AppsList.size(); ++i)
            if (AppsInfo::AppsList.at(i)->AppName != root["List"][i].get("AppName", "").asString())
                return false;
        return true;
    }
    case 2:
        if (MemberInfo::Coin != root["Coin"].asInt())
            return false;
        // A lock key absent from the reply counts as 0, so a success has to shut even the flags
        // that fillStores opened. Nonzero values all count as open.
        for (int i = 0; i < 8; ++i)
            if (*MemberInfo::lockFlagForType(kTypes[i]) != (root.get(kLockKeys[i], 0).asInt() != 0))
                return false;
        return true;
    case 3:
        // Only exactly 1 counts as shown: an IsShow of 2 must leave the flag false, unlike the
        // lock flags above.
        return StartInfo::AppVersion == root.get("AppVersion", 0).asInt() &&
               StartInfo::NoticeText == root.get("NoticeText", "").asString() &&
               StartInfo::IsShow == (root.get("IsShow", 0).asInt() == 1);
    case 4:
        return listHolds(AppsADSInfo::ADSList, root);
    case 5:
        return listHolds(AppsADSInfo::ADSDialogList, root);
    case 6: {
        // A type without a lock flag yields null here; then the type and the coins alone decide.
        bool* flag = MemberInfo::lockFlagForType(type);
        return type == root.get("Type", 0).asInt() && MemberInfo::Coin == root.get("Coin", 0).asInt() &&
               (!flag || *flag);
    }
    default:
        return MemberInfo::Coin == root.get("Coin", 0).asInt();
    }
}

// Keeps the new object in the caller's list under its base type, so the caller must delete it and
// remember which type sits at which index.
template <typename Sp>
NetManagerDelegate* make(apptest::Receiver& r, std::vector<NetManagerDelegate*>& keep) {
    auto* sp = new Sp();
    sp->delegate = &r;
    keep.push_back(sp);
    return sp;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks the request and the rest is the reply: a leading 14 gives 14 % 8 = 6,
    // Sp_UpdateCoinPurchase. A one-byte input tests an empty body.
    const int kind = data[0] % 8;
    const std::vector<char> body(reinterpret_cast<const char*>(data) + 1,
                                 reinterpret_cast<const char*>(data) + size);

    fillStores();
    const std::string before = snapshot();
    apptest::Receiver r;
    std::vector<NetManagerDelegate*> owned;
    NetManagerDelegate* requests[] = {make<Sp_AppsNum>(r, owned),
                                      make<Sp_Apps>(r, owned),
                                      make<Sp_MemberInfo>(r, owned),
                                      make<Sp_Start>(r, owned),
                                      make<Sp_AppsADS>(r, owned),
                                      make<Sp_AppsADSDialog>(r, owned),
                                      make<Sp_UpdateCoinPurchase>(r, owned),
                                      make<Sp_UpdateOfferCoin>(r, owned)};

    // Only the chosen request is wired up, and the response claims a successful 200, so that the
    // body is what decides the outcome.
    NetManager transport;
    transport.delegate = requests[kind];
    auto* response = new se::HttpResponse(nullptr);
    response->setSucceed(true);
    response->setResponseCode(200);
    response->setResponseData(body);
    transport.onHttpRequestCompleted(nullptr, response);
    response->release();

    check(r.successes + r.failures == 1, "not exactly one callback");
    // Failures reported with code -999 are exempt from the comparison with the earlier snapshot.
    if (r.failures == 1 && r.lastFail != -999)
        check(snapshot() == before, "a refusal changed a store");
    if (r.successes == 1) {
        // Zero bytes are dropped before this independent parse, so the bytes 7B 00 7D read as an
        // empty object. The isObject test has to precede get, which is meant for objects.
        std::string text(body.begin(), body.end());
        text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
        Json::Value root;
        Json::Reader reader;
        check(reader.parse(text, root, true) && root.isObject() && root.get("result", 0).asInt() == 1,
              "success for a reply that is not a result 1");
        check(successMatches(kind, root, r.lastType), "success with stores not holding the reply");
    }

    // The casts rely on braced initialisers being evaluated left to right, which puts each request
    // in owned at its position in the array. Deleting through the concrete type runs the right
    // destructor.
    delete static_cast<Sp_AppsNum*>(owned[0]);
    delete static_cast<Sp_Apps*>(owned[1]);
    delete static_cast<Sp_MemberInfo*>(owned[2]);
    delete static_cast<Sp_Start*>(owned[3]);
    delete static_cast<Sp_AppsADS*>(owned[4]);
    delete static_cast<Sp_AppsADSDialog*>(owned[5]);
    delete static_cast<Sp_UpdateCoinPurchase*>(owned[6]);
    delete static_cast<Sp_UpdateOfferCoin*>(owned[7]);
    // No frame loop runs here to empty the pool, so it is drained by hand; otherwise autoreleased
    // objects would pile up from input to input.
    se::AutoreleasePool::current().drain();
    return 0;
}
