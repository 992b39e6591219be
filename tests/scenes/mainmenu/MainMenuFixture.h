#pragma once

#include "SceneTest.h"

#include "app/net/Stores.h"
#include "app/scenes/MainScene.h"
#include "app/scenes/Start.h"
#include "app/shell/QKEnvironment.h"
#include "se/director/Director.h"
#include "se/scene/Scene.h"
#include "se/storage/UserDefaults.h"

#include <climits>
#include <string>
#include <vector>

namespace mainmenu {

// Points of the main menu's controls, in design units.
inline constexpr float kCategory1X = 24 + 317 / 2.f, kCategory1Y = 639 + 130 / 2.f;
inline constexpr float kNoticeX = 5 + 150 / 2.f, kNoticeY = 1275 - 64 / 2.f;
inline constexpr float kStripY = 126;
// Low on a cell: a failed icon's refresh button covers its middle.
inline constexpr float kCellTouchY = kStripY + 40;
inline constexpr float kCloseX = 720 - 14 - 32.f, kCloseY = 640 + 600 - 14 - 32.f;
inline constexpr float kPopupLeftX = 80 + 140, kPopupRightX = 640 - 140, kPopupButtonY = 450 + 45;

inline float cellX(int i) {
    return 88 + 159.f * float(i);
}

struct Entry {
    std::string package, image, icon;
};

class MainMenuTest : public apptest::SceneTest {
protected:
    static void addApp(const std::string& package, const std::string& name, const std::string& iconUrl) {
        AppsInfoItem* item = AppsInfoItem::create();
        AppsInfo::AppsList.pushBack(item);
        item->PackageName = package;
        item->AppName = name;
        item->AppIconUrl = iconUrl;
    }
    // Entries without a usable URL show their refresh button at once and ask no server.
    static AppsADSInfoItem* addEntry(se::Vector<AppsADSInfoItem*>& list, const std::string& package,
                                     const std::string& imageUrl = "no-image",
                                     const std::string& iconUrl = "no-icon") {
        AppsADSInfoItem* item = AppsADSInfoItem::create();
        list.pushBack(item);
        item->PackageName = package;
        item->LinkUrl = "market://details?id=" + package;
        item->ImageUrl = imageUrl;
        item->IconUrl = iconUrl;
        item->Title = package;
        item->Content = "설명 " + package;
        return item;
    }

    // A new main menu as the running scene, one frame drawn.
    MainScene* openMainMenu() {
        se::Scene* scene = MainScene::createScene();
        if (running())
            se::Director::getInstance().replaceScene(scene);
        else
            se::Director::getInstance().runWithScene(scene);
        step();
        return mainMenu();
    }
    MainScene* mainMenu() { return dynamic_cast<MainScene*>(find({MainScene::kLayerTag})); }

    // The next launch of the app: the bridge starts afresh, the user defaults are read again.
    void newRun() {
        se::Director::reset();
        reopenUserDefaults();
        QKEnvironment::releaseInstance();
    }

    // Nodes at the top z: the start popup layer while it is there.
    static size_t topLayers(se::Node* node) {
        size_t n = 0;
        for (se::Node* child : node->getChildren())
            n += child->getLocalZOrder() == INT_MAX;
        return n;
    }

    int screen() { return QKEnvironment::getInstance()->getCurSceneScreen(); }
    se::UserDefaults& defaults() { return *se::UserDefaults::getInstance(); }
    std::vector<int> alertTags() {
        std::vector<int> tags;
        for (const auto& call : host.callsTo("JniShowAlertDialog"))
            tags.push_back(call.number(4));
        return tags;
    }
};

} // namespace mainmenu
