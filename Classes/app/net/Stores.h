#pragma once

#include "se/base/Ref.h"
#include "se/base/Vector.h"

#include <string>

// What the content server sent, kept for the rest of the process. The requests are the
// only writers; the screens read the members in place. Nothing here is saved.

class AppsInfoItem : public se::Ref {
public:
    static AppsInfoItem* create();
    virtual bool init() { return true; }

    std::string PackageName;
    std::string AppName;
    std::string AppContent;
    std::string AppIconUrl;
    std::string LinkUrl;
    float posX = 0;
    float posY = 0;
};

class AppsADSInfoItem : public se::Ref {
public:
    static AppsADSInfoItem* create();
    virtual bool init() { return true; }

    std::string PackageName;
    std::string LinkUrl;
    std::string ImageUrl;
    std::string Title;
    std::string Content;
    std::string IconUrl;
};

class AppsInfo {
public:
    static se::Vector<AppsInfoItem*> AppsList;
    static int AppsNum;
};

class AppsADSInfo {
public:
    static se::Vector<AppsADSInfoItem*> ADSList;
    static se::Vector<AppsADSInfoItem*> ADSDialogList;
};

class MemberInfo {
public:
    static int Coin;
    static bool LockStatusType_1_7;
    static bool LockStatusType_1_11;
    static bool LockStatusType_2_1;
    static bool LockStatusType_2_8;
    static bool LockStatusType_2_9;
    static bool LockStatusType_4_0;
    static bool LockStatusType_4_5;
    static bool LockStatusType_4_7;

    // The lock flag of a paid item's type code (17, 111, 21, 28, 29, 40, 45, 47), or nullptr.
    static bool* lockFlagForType(int typeCode);
};

class StartInfo {
public:
    static bool IsShow;
    static std::string NoticeText;
    static bool IsUpdate;
    static int AppVersion;
    static bool IsMTShow;
};

// Empties every store, as at the start of the process. Each engine does it when it goes: a new
// engine is a new run.
void resetStores();
