#pragma once

#include "app/shell/QKEnvironmentAlertDelegate.h"
#include "app/ui/QKButtonImageDownDelegate.h"
#include "se/scene/Layer.h"

namespace se {
class LayerColor;
class Ref;
} // namespace se

class AppsADSInfoItem;
class QKButtonImageDown;
class QKSpriteImageDown;
class StartDelegate;

// The start popups over the first main menu of a run: the notice alert, the update alert, the
// image notice and then the cross-promotion popup, the last two rotating through their lists
// from one run to the next (kept in the user defaults).
class Start : public se::Layer, public QKEnvironmentAlertDelegate, public QKButtonImageDownDelegate {
public:
    static constexpr const char* kFirstPKName = "UDKey_MainPopup_FirstPKName";
    static constexpr const char* kCnt = "UDKey_MainPopup_CNT";
    static constexpr const char* kCurPKName = "UDKey_MainPopup_CurPKName";
    static constexpr const char* kFirstPKName2 = "UDKey_MainPopup_FirstPKName2";
    static constexpr const char* kCnt2 = "UDKey_MainPopup_CNT2";
    static constexpr int kNoticeAlertTag = -1;
    static constexpr int kUpdateAlertTag = 0;

    static Start* create();

    // A released layer hears of no alert any more.
    ~Start() override;
    void onEnter() override;
    void onExit() override;
    bool init() override;

    // The two alerts, then the image notice (or the end), synchronously; startDelegate is set first.
    void start();
    void noticePopup();
    void isUpdate();
    void noticeImagePopup();
    void isMTPopup();

    void closeBtnCallBack(se::Ref* sender);
    void leftBtnCallBack(se::Ref* sender);
    void rightBtnCallBack(se::Ref* sender);
    // Tells the main menu once and takes the layer away (which may free it).
    void close();

    void onQKEnvironmentAlertDone(int tag) override;
    void onQKEnvironmentAlertCancel(int tag) override;
    void onQKButtonImageDownTouchEvent(se::Ref* sender, se::Widget::TouchEventType type) override;

    se::LayerColor* noticeLayer = nullptr;
    se::LayerColor* dialogLayer = nullptr;
    AppsADSInfoItem* noticeItem = nullptr;
    AppsADSInfoItem* dialogItem = nullptr;
    QKButtonImageDown* noticeButton = nullptr;
    QKSpriteImageDown* dialogIcon = nullptr;
    StartDelegate* startDelegate = nullptr; // not owned

private:
    void reportFullADSClose();
    void buildCrossPromotion(AppsADSInfoItem* item);

    bool fullADSCloseReported = false;
    bool closed = false;
};
