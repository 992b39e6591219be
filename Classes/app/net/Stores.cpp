/*
 * Defines the process-wide stores for server data and the reset that empties them. The stores are
 * static members, so whatever is left in them is seen by the next reader until resetStores runs,
 * which is registered with the engine while the library's statics are set up.
 */
#include "app/net/Stores.h"

#include "se/base/Engine.h"

AppsInfoItem* AppsInfoItem::create() {
    return se::createAutoreleased<AppsInfoItem>();
}
AppsADSInfoItem* AppsADSInfoItem::create() {
    return se::createAutoreleased<AppsADSInfoItem>();
}

se::Vector<AppsInfoItem*> AppsInfo::AppsList;
int AppsInfo::AppsNum = 0;

se::Vector<AppsADSInfoItem*> AppsADSInfo::ADSList;
se::Vector<AppsADSInfoItem*> AppsADSInfo::ADSDialogList;

int MemberInfo::Coin = 0;
bool MemberInfo::LockStatusType_1_7 = false;
bool MemberInfo::LockStatusType_1_11 = false;
bool MemberInfo::LockStatusType_2_1 = false;
bool MemberInfo::LockStatusType_2_8 = false;
bool MemberInfo::LockStatusType_2_9 = false;
bool MemberInfo::LockStatusType_4_0 = false;
bool MemberInfo::LockStatusType_4_5 = false;
bool MemberInfo::LockStatusType_4_7 = false;

// The code is the flag name's digits joined: 1_11 is 111 and 4_0 is 40. The pointer leads to the
// store itself, so writing through it changes the flag for all readers.
bool* MemberInfo::lockFlagForType(int typeCode) {
    switch (typeCode) {
    case 17:
        return &LockStatusType_1_7;
    case 111:
        return &LockStatusType_1_11;
    case 21:
        return &LockStatusType_2_1;
    case 28:
        return &LockStatusType_2_8;
    case 29:
        return &LockStatusType_2_9;
    case 40:
        return &LockStatusType_4_0;
    case 45:
        return &LockStatusType_4_5;
    case 47:
        return &LockStatusType_4_7;
    default:
        return nullptr;
    }
}

bool StartInfo::IsShow = false;
std::string StartInfo::NoticeText;
bool StartInfo::IsUpdate = false;
int StartInfo::AppVersion = 0;
bool StartInfo::IsMTShow = false;

void resetStores() {
    AppsInfo::AppsList.clear();
    AppsInfo::AppsNum = 0;
    AppsADSInfo::ADSList.clear();
    AppsADSInfo::ADSDialogList.clear();
    MemberInfo::Coin = 0;
    // The result is dereferenced unchecked, so each code listed here needs its case in
    // lockFlagForType.
    for (int type : {17, 111, 21, 28, 29, 40, 45, 47})
        *MemberInfo::lockFlagForType(type) = false;
    StartInfo::IsShow = false;
    StartInfo::NoticeText.clear();
    StartInfo::IsUpdate = false;
    StartInfo::AppVersion = 0;
    StartInfo::IsMTShow = false;
}

namespace {
// The comma expression registers the reset and yields true merely to initialize the constant.
const bool g_storesGoWithTheEngine = (se::Engine::registerRunStateReset(&resetStores), true);
} // namespace
