#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/scenes/StartDelegate.h"
#include "app/shell/QKMainLayer.h"
#include "se/widgets/Widget.h"

class QKSpriteImageDown;

namespace se {
class Button;
class Menu;
class Ref;
class Scene;
class ScrollView;
class Sprite;
} // namespace se

class Start;

// The main menu: four categories, the notice button, two animated decorations and the strip of
// recommended apps. The first main menu of a run puts the start popups on top and keeps its
// controls off until they close.
class MainScene : public QKMainLayer, public StartDelegate {
public:
    static constexpr int kLayerTag = 1001;

    static se::Scene* createScene();
    static MainScene* create();
    // Decodes the pictures of the main menu and of its start popups on the worker pool, opens the
    // user defaults and finds the system font there and readies a glyph atlas page, so that building
    // and drawing the first menu does none of it on the GL thread; `ready` runs on the main thread
    // once the pictures and the user defaults are ready, unless `owner` has gone.
    static void prepare(se::Ref* owner, std::function<void()> ready);
    // The local pictures a main menu is built from (its start popups' included), for a screen
    // that leaves for a new main menu to decode ahead (se::preloadPictures).
    static std::vector<std::string> pictures();

    // Each construction asks the host to preload an interstitial ad and makes the main menu the
    // current screen.
    MainScene();
    ~MainScene() override;
    void onEnter() override;
    void onExit() override;
    bool init() override;

    void menuBtnCallBack1(se::Ref* sender);
    void menuBtnCallBack2(se::Ref* sender);
    void menuBtnCallBack3(se::Ref* sender);
    void menuBtnCallBack4(se::Ref* sender);
    void noticeBtnCallBack(se::Ref* sender);
    // Every cell button's touches.
    void touchEvent(se::Ref* sender, se::Widget::TouchEventType type);

    void buttonDisable();
    void buttonEnable();

    void onStartFullADSClose() override;
    void onStartClose() override;

    // The start popup layer while it is open (the scene graph owns it); null once it has closed.
    Start* startLayer = nullptr;
    se::Menu* menu = nullptr;
    se::ScrollView* appsScrollView = nullptr;

    // Cells in the strip: AppsInfo::AppsNum, never more than the list holds.
    int getAppCount() const { return int(cells.size()); }

private:
    void addDecorations();
    void addAppsStrip();
    void setControlsEnabled(bool enabled);
    // Click, controls off, cut every icon's download; once the next screen's pictures are decoded
    // on the worker pool, the next screen in place of this one: neither the touch nor the frame
    // that shows the new screen decodes a picture.
    void leaveFor(se::Scene* (*createNext)(), const std::vector<std::string>& pictures);

    // The nodes of cell i, held here because their tags i, 1000 + i and 2000 + i repeat among
    // each other once there are 1000 cells or more. The strip owns them and outlives every use.
    struct Cell {
        se::Button* button;
        QKSpriteImageDown* icon;
        se::Sprite* highlight;
    };
    std::vector<Cell> cells;
};
