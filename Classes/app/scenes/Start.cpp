/*
 * Takes the user through the start-up notices: a text alert, an update alert, a large image notice
 * and a dialog recommending an app. start() raises the first three; leaving the image notice leads
 * to isMTPopup(), which shows the dialog or closes the layer. The image and the dialog each rotate
 * through a list with an index kept in UserDefaults, and kCurPKName carries the app just shown
 * from one to the other. startDelegate hears once that the image stage is over and once that the
 * whole layer is closing.
 */
#include "app/scenes/Start.h"

#include "app/net/Stores.h"
#include "app/scenes/StartDelegate.h"
#include "app/shell/QKEnvironment.h"
#include "app/ui/QKButtonImageDown.h"
#include "app/ui/QKPopupParts.h"
#include "app/ui/QKSpriteImageDown.h"
#include "app/ui/QKUtils.h"
#include "se/director/Director.h"
#include "se/scene/Label.h"
#include "se/scene/LayerColor.h"
#include "se/scene/Sprite.h"
#include "se/storage/UserDefaults.h"
#include "se/widgets/Menu.h"
#include "se/widgets/MenuItemSprite.h"

#include <string>

namespace {

constexpr const char* kStartClickSound = "sounds/sound_btn_click.wav";

// The rotation's next index into a list of `size` entries whose first entry is `firstName`:
// the stored index while it is valid and the stored first entry is unchanged, else 0 (and
// the new first entry is remembered).
int rotationIndex(se::UserDefaults& store, const char* firstKey, const char* countKey, int size,
                  const std::string& firstName) {
    int index = store.getIntegerForKey(countKey, 0);
    // Callers store the shown index plus one. After the last of 3 entries the store holds 3, which
    // is out of range here and starts again at 0.
    if (index < 0 || index >= size)
        index = 0;
    // Only the first entry's name is compared, so changes further down the list let the rotation
    // run on.
    if (firstName != store.getStringForKey(firstKey, "")) {
        index = 0;
        store.setStringForKey(firstKey, firstName);
    }
    return index;
}

} // namespace

Start* Start::create() {
    return se::createAutoreleased<Start>();
}

// The alerts were given this layer as their delegate, so it is withdrawn before an answer could
// reach a destroyed object.
Start::~Start() {
    QKEnvironment::getInstance()->clearAlertDelegate(this);
}

void Start::onEnter() {
    se::Layer::onEnter();
}

void Start::onExit() {
    se::Layer::onExit();
}

bool Start::init() {
    return se::Layer::init();
}

// startDelegate has to be set before this call, because noticeImagePopup() may report and close
// the layer right inside it.
void Start::start() {
    noticePopup();
    isUpdate();
    noticeImagePopup();
}

void Start::noticePopup() {
    if (!StartInfo::NoticeText.empty())
        QKEnvironment::getInstance()->showAlertView("공지사항", StartInfo::NoticeText.c_str(), "확인", "",
                                                    kNoticeAlertTag, this);
}

void Start::isUpdate() {
    if (!StartInfo::IsUpdate)
        return;
    // Versions are compared as whole numbers, and only a higher one asks: AppVersion 12 prompts on
    // 11 but not on 12 or 13.
    const int installed = QKUtils::to_int(QKEnvironment::getInstance()->getVersion());
    if (StartInfo::AppVersion > installed)
        QKEnvironment::getInstance()->showAlertView("업데이트",
                                                    "최신버전이 나왔습니다.\n최신버전으로 업데이트 해주세요.",
                                                    "업데이트", "취소", kUpdateAlertTag, this);
}

// With nothing to show, both reports are still made, the image stage first and then the close, so
// the delegate sees the same order as after a real notice.
void Start::noticeImagePopup() {
    se::Vector<AppsADSInfoItem*>& list = AppsADSInfo::ADSList;
    if (!StartInfo::IsShow || list.empty()) {
        reportFullADSClose();
        close();
        return;
    }
    se::UserDefaults& store = *se::UserDefaults::getInstance();
    const int i = rotationIndex(store, kFirstPKName, kCnt, int(list.size()), list.at(0)->PackageName);
    AppsADSInfoItem* item = list.at(size_t(i));
    // Remembered so that isMTPopup() does not recommend the same app straight afterwards.
    store.setStringForKey(kCurPKName, item->PackageName);

    const se::Size win = se::Director::getInstance().getWinSize();
    noticeLayer = se::LayerColor::create(se::Color4B{0, 0, 0, 255}, win.width, win.height);
    addChild(noticeLayer);
    // Points to the list's own entry, which therefore has to stay alive until the picture's touch
    // handler has read its link.
    noticeItem = item;
    const se::Size layer = noticeLayer->getContentSize();
    noticeButton = QKButtonImageDown::create(item->ImageUrl.c_str(), 720, 1200, 720, 1200, true);
    noticeButton->setPosition(se::Vec2(layer.width / 2, layer.height / 2));
    noticeButton->delegate = this;
    noticeLayer->addChild(noticeButton);

    auto* closeItem =
        se::MenuItemSprite::create(se::Sprite::create("images/notice_image_dialog_close_btn_n.png"),
                                   se::Sprite::create("images/notice_image_dialog_close_btn_s.png"),
                                   [this](se::Ref* sender) { closeBtnCallBack(sender); });
    const se::Size closeSize = closeItem->getContentSize();
    // 360 and 600 are half of the 720 x 1200 picture, and 14 is the gap to its edges. On a 720 x
    // 1280 layer an 80 x 80 button goes to (666, 1186).
    closeItem->setPosition(se::Vec2(layer.width / 2 + 360 - closeSize.width / 2 - 14,
                                    layer.height / 2 + 600 - closeSize.height / 2 - 14));
    se::Menu* closeMenu = se::Menu::create({closeItem});
    closeMenu->setPosition(se::Vec2(0, 0));
    noticeLayer->addChild(closeMenu);

    store.setIntegerForKey(kCnt, i + 1); // wrapped at the next read
    store.flush();
    QKEnvironment::getInstance()->setCurSceneScreen(6001);
}

// Both the close button and a tap on the picture end here. noticeLayer serves as the guard: it is
// cleared on the first pass, so a second one does nothing.
void Start::isMTPopup() {
    if (!noticeLayer)
        return; // the image notice was already left
    reportFullADSClose();
    noticeLayer->removeFromParentAndCleanup(true);
    noticeLayer = nullptr;
    noticeButton = nullptr;

    se::Vector<AppsADSInfoItem*>& list = AppsADSInfo::ADSDialogList;
    if (!StartInfo::IsMTShow || list.empty()) {
        close();
        return;
    }
    se::UserDefaults& store = *se::UserDefaults::getInstance();
    int j = rotationIndex(store, kFirstPKName2, kCnt2, int(list.size()), list.at(0)->PackageName);
    const std::string shown = store.getStringForKey(kCurPKName, "");
    if (!shown.empty() && shown == list.at(size_t(j))->PackageName) {
        // The app just shown in the image notice is skipped, once.
        if (list.size() == 1) {
            // No dialog is shown, but rotationIndex() may have stored a new first name, so the
            // store is still written out.
            store.flush();
            close();
            return;
        }
        // Steps to the following entry and wraps at the end: in a list of 3, index 2 becomes 0,
        // and 1 is stored for the next time.
        j = j + 1 < int(list.size()) ? j + 1 : 0;
    }
    buildCrossPromotion(list.at(size_t(j)));
    store.setIntegerForKey(kCnt2, j + 1);
    store.setStringForKey(kCurPKName, "");
    store.flush();
    QKEnvironment::getInstance()->setCurSceneScreen(6002);
}

// Builds the dialog on the background sprite, so positions below are relative to that picture. The
// entry is kept in dialogItem for the download button.
void Start::buildCrossPromotion(AppsADSInfoItem* item) {
    const se::Size win = se::Director::getInstance().getWinSize();
    dialogLayer = se::LayerColor::create(se::Color4B{0, 0, 0, 190}, win.width, win.height);
    addChild(dialogLayer);
    se::Sprite* background = se::Sprite::create("images/popup_bg.png");
    background->setPosition(se::Vec2(win.width / 2, win.height / 2));
    dialogLayer->addChild(background);
    const se::Size bg = background->getContentSize();
    dialogItem = item;

    dialogIcon = QKSpriteImageDown::create(item->IconUrl.c_str(), 108, 108);
    const se::Size icon = dialogIcon->getContentSize();
    // Leaves 13 free at the left and the top: a 108 x 108 icon is centred 67 from both edges. The
    // title then starts at 67 + 54 + 13 = 134.
    dialogIcon->setPosition(se::Vec2(icon.width / 2 + 13, bg.height - icon.height / 2 - 13));
    background->addChild(dialogIcon);

    se::Label* title = se::Label::createWithSystemFont("추천앱:" + item->Title, "", 33, se::Size(0, 0),
                                                       se::TextHAlignment::Left, se::TextVAlignment::Top);
    title->setAnchorPoint(se::Vec2(0, 1));
    title->setTextColor(se::Color4B{0, 0, 0, 255});
    title->enableOutline(se::Color4B{0, 0, 0, 255}, 1);
    title->setPosition(se::Vec2(dialogIcon->getPositionX() + icon.width / 2 + 13, bg.height - 40));
    background->addChild(title);

    se::Label* description = qkpopup::messageLabel(item->Content);
    description->setPosition(se::Vec2(bg.width / 2, 180));
    background->addChild(description);

    background->addChild(qkpopup::buttonMenu(
        bg.width, "닫기", "다운로드", [this](se::Ref* sender) { leftBtnCallBack(sender); },
        [this](se::Ref* sender) { rightBtnCallBack(sender); }));
}

// The picture's pending reply is stopped first, because isMTPopup() removes the button and clears
// the pointer.
void Start::closeBtnCallBack(se::Ref*) {
    if (noticeButton)
        noticeButton->stopResponseCallBack();
    QKUtils::playEffect(kStartClickSound);
    isMTPopup();
}

// A touch reports several phases; acting only on its end makes one tap open the link once.
void Start::onQKButtonImageDownTouchEvent(se::Ref*, se::Widget::TouchEventType type) {
    if (type != se::Widget::TouchEventType::ENDED)
        return;
    QKUtils::playEffect(kStartClickSound);
    if (noticeItem)
        QKEnvironment::getInstance()->JniShowAndroidMarketLinkUrl(noticeItem->LinkUrl.c_str());
    isMTPopup();
}

void Start::leftBtnCallBack(se::Ref*) {
    QKUtils::playEffect(kStartClickSound);
    close();
}

// The link is read before close(), which may free this layer.
void Start::rightBtnCallBack(se::Ref*) {
    QKUtils::playEffect(kStartClickSound);
    if (dialogItem)
        QKEnvironment::getInstance()->JniShowAndroidMarketLinkUrl(dialogItem->LinkUrl.c_str());
    close();
}

void Start::close() {
    if (closed)
        return;
    // Set before the delegate is told, so a call back into close() returns at once. The icon's
    // pending reply is stopped before the layer goes.
    closed = true;
    if (dialogIcon)
        dialogIcon->stopResponseCallBack();
    if (startDelegate)
        startDelegate->onStartClose();
    // Without a parent yet (closed inside start()) this does nothing; the main menu adds the
    // layer afterwards. With one, it may free the layer: nothing of it is used from here on.
    removeFromParentAndCleanup(true);
}

// Reached from noticeImagePopup() or isMTPopup(). The flag is set ahead of the call, so the
// delegate hears it at most once even if it calls back in.
void Start::reportFullADSClose() {
    if (fullADSCloseReported)
        return;
    fullADSCloseReported = true;
    if (startDelegate)
        startDelegate->onStartFullADSClose();
}

// The tag tells the two alerts apart: confirming the update opens this app's own market page,
// while confirming the notice only plays the click.
void Start::onQKEnvironmentAlertDone(int tag) {
    QKEnvironment* env = QKEnvironment::getInstance();
    if (tag == kUpdateAlertTag)
        env->JniShowAndroidMarket(env->getPackageName().c_str());
    QKUtils::playEffect(kStartClickSound);
}

void Start::onQKEnvironmentAlertCancel(int tag) {
    if (tag == kUpdateAlertTag)
        QKUtils::playEffect(kStartClickSound);
}
