/*
 * Builds the main menu screen and handles the presses made on it. init() lays out the background,
 * the menu, the decorations and the app strip; on the first menu of a run it also puts the start
 * popup layer on top and keeps the controls off until onStartClose(). A category press goes
 * through leaveFor(), which preloads the next scene's pictures before it replaces the scene. Strip
 * touches arrive in touchEvent(), which relies on one number being the button's tag, the index in
 * `cells` and the index in AppsInfo::AppsList. prepare() can run beforehand, so that the slow
 * loading is done before init() needs its results.
 */
#include "app/scenes/MainScene.h"

#include "app/net/Stores.h"
#include "app/scenes/StageScene.h"
#include "app/scenes/StageScene3.h"
#include "app/scenes/Start.h"
#include "app/shell/QKEnvironment.h"
#include "app/ui/QKSpriteImageDown.h"
#include "app/ui/QKUtils.h"
#include "se/actions/ActionComposite.h"
#include "se/actions/ActionFade.h"
#include "se/actions/ActionTransform.h"
#include "se/base/Engine.h"
#include "se/core/MainThreadQueue.h"
#include "se/core/WorkerPool.h"
#include "se/director/Director.h"
#include "se/image/PicturePreload.h"
#include "se/image/TextureCache.h"
#include "se/scene/Label.h"
#include "se/scene/LayerColor.h"
#include "se/scene/Scene.h"
#include "se/scene/Sprite.h"
#include "se/storage/UserDefaults.h"
#include "se/text/Font.h"
#include "se/text/GlyphAtlas.h"
#include "se/widgets/Button.h"
#include "se/widgets/Menu.h"
#include "se/widgets/MenuItemSprite.h"
#include "se/widgets/ScrollView.h"

#include <algorithm>
#include <climits>
#include <memory>

namespace {

constexpr const char* kClickSound = "sounds/sound_btn_click.wav";
constexpr float kStripHeight = 230;
// The strip's bottom edge, and also the height of the grey band below it, so the two meet without
// a gap. With kStripHeight the strip covers y 126 to 356.
constexpr float kStripY = 126;
// Offsets that give a cell's three nodes different tags in the scroll view: cell 5 has button 5,
// icon 1005 and highlight 2005.
constexpr int kIconTagBase = 1000;
constexpr int kHighlightTagBase = 2000;
// A finger that moves further than this from where it went down is no longer pressing a cell.
constexpr float kHighlightSlop = 30;

// What the first main menu of a run draws from local files: the menu, its strip cells, the download
// widgets' refresh button, the image notice's close button and the cross-promotion popup.
constexpr const char* kFirstMenuPictures[] = {
    "images/main/main_bg.png",
    "images/main/main_type1_btn_n.png",
    "images/main/main_type1_btn_s.png",
    "images/main/main_type2_btn_n.png",
    "images/main/main_type2_btn_s.png",
    "images/main/main_type3_btn_n.png",
    "images/main/main_type3_btn_s.png",
    "images/main/main_type4_btn_n.png",
    "images/main/main_type4_btn_s.png",
    "images/main/main_notice_btn_n.png",
    "images/main/main_notice_btn_s.png",
    "images/main/main_apps_bg.png",
    "images/main/main_apps_title.png",
    "images/main/main_top_img.png",
    "images/main/main_top_char_img.png",
    "images/main/main_apps_icon_bg_n.png",
    "images/main/main_apps_icon_bg_s.png",
    "images/main/main_apps_down.png",
    "images/progress_img.png",
    "images/refresh_img.png",
    "images/notice_image_dialog_close_btn_n.png",
    "images/notice_image_dialog_close_btn_s.png",
    "images/popup_bg.png",
    "images/popup_btn_left_n.png",
    "images/popup_btn_left_s.png",
    "images/popup_btn_right_n.png",
    "images/popup_btn_right_s.png",
};

// The callback is taken by value and moved into the item. Callers pass lambdas that capture the
// scene, so an item must not outlive the scene it calls.
se::MenuItemSprite* imageItem(const char* normal, const char* selected, const se::Vec2& anchor,
                              const se::Vec2& position, se::MenuItem::Callback callback) {
    se::MenuItemSprite* item = se::MenuItemSprite::create(se::Sprite::create(normal),
                                                          se::Sprite::create(selected), std::move(callback));
    item->setAnchorPoint(anchor);
    item->setPosition(position);
    return item;
}

// With the anchor at (0, 0) the position is the picture's bottom left corner, not its centre.
se::Sprite* cornerSprite(const char* file, const se::Vec2& position) {
    se::Sprite* sprite = se::Sprite::create(file);
    sprite->setAnchorPoint(se::Vec2(0, 0));
    sprite->setPosition(position);
    return sprite;
}

} // namespace

// The layer carries kLayerTag so that it can be found again among the scene's children. If the
// layer can't be created, the scene is still returned, without it.
se::Scene* MainScene::createScene() {
    se::Scene* scene = se::Scene::create();
    if (!scene)
        return nullptr;
    if (MainScene* layer = MainScene::create()) {
        layer->setTag(kLayerTag);
        scene->addChild(layer);
    }
    return scene;
}

// The parts run side by side and finish in no fixed order, so a shared countdown decides when
// `ready` is called. With the 27 pictures listed above it starts at 28.
void MainScene::prepare(se::Ref* owner, std::function<void()> ready) {
    se::FontCache::locateSystemFontInBackground();
    se::Engine::current().glyphs().prepareNextPage(); // the strip's names open the atlas
    // One count per picture and one for the user defaults; the last to finish calls `ready`.
    auto left = std::make_shared<size_t>(std::size(kFirstMenuPictures) + 1);
    // Copies of this lambda share one counter through the shared_ptr. The counter is a plain
    // size_t, not an atomic, so decrements must stay on one thread; the worker job therefore posts
    // its own back to the main queue.
    auto oneDone = [left, ready = std::move(ready)] {
        if (--*left == 0 && ready)
            ready();
    };
    // The worker job carries a weak reference, so a long disk write does not keep the owner alive.
    // It is looked at on the main thread, just before counting; if the owner has gone, the count
    // stays above zero and `ready` is not called.
    se::WeakRef<se::Ref> alive(owner);
    se::Engine::current().workers().post([alive, oneDone] {
        se::UserDefaults::getInstance(); // the first open creates the file: several syncs to disk
        se::Engine::current().mainQueue().post([alive, oneDone] {
            if (alive.get())
                oneDone();
        });
    });
    // The texture passed to the callback is not looked at: a picture is counted when its callback
    // runs, whatever the result.
    for (const char* picture : kFirstMenuPictures)
        se::Engine::current().textures().addImageAsync(picture, owner,
                                                       [oneDone](se::Texture*) { oneDone(); });
}

std::vector<std::string> MainScene::pictures() {
    return {std::begin(kFirstMenuPictures), std::end(kFirstMenuPictures)};
}

MainScene* MainScene::create() {
    return se::createAutoreleased<MainScene>();
}

MainScene::MainScene() {
    QKEnvironment* env = QKEnvironment::getInstance();
    env->JniAdmobInterstitialLoad();
    env->setCurSceneScreen(1001);
}

MainScene::~MainScene() = default;

void MainScene::onEnter() {
    QKMainLayer::onEnter();
}

void MainScene::onExit() {
    QKMainLayer::onExit();
}

// The menu and the strip must exist before the popup part at the end, because buttonDisable()
// dereferences both. Returns false before any node is built when the base layer fails to
// initialise.
bool MainScene::init() {
    if (!QKMainLayer::init())
        return false;
    // The height matters for the background's centre and for the notice button, which hangs 5
    // below the top edge by its top left corner. The other positions are fixed distances from the
    // bottom left.
    const float W = winSize.width, H = winSize.height;

    se::Sprite* background = se::Sprite::create("images/main/main_bg.png");
    background->setPosition(se::Vec2(W / 2, H / 2));
    addChild(background, 0);

    menu = se::Menu::create({
        imageItem("images/main/main_type1_btn_n.png", "images/main/main_type1_btn_s.png", {0, 0}, {24, 639},
                  [this](se::Ref* s) { menuBtnCallBack1(s); }),
        imageItem("images/main/main_type2_btn_n.png", "images/main/main_type2_btn_s.png", {0, 0}, {379, 639},
                  [this](se::Ref* s) { menuBtnCallBack2(s); }),
        imageItem("images/main/main_type3_btn_n.png", "images/main/main_type3_btn_s.png", {0, 0}, {24, 500},
                  [this](se::Ref* s) { menuBtnCallBack3(s); }),
        imageItem("images/main/main_type4_btn_n.png", "images/main/main_type4_btn_s.png", {0, 0}, {379, 500},
                  [this](se::Ref* s) { menuBtnCallBack4(s); }),
        imageItem("images/main/main_notice_btn_n.png", "images/main/main_notice_btn_s.png", {0, 1},
                  {5, H - 5}, [this](se::Ref* s) { noticeBtnCallBack(s); }),
    });
    menu->setPosition(se::Vec2(0, 0));
    addChild(menu, 1);

    se::Sprite* stripBackground = se::Sprite::create("images/main/main_apps_bg.png");
    stripBackground->setAnchorPoint(se::Vec2(0.5f, 0));
    stripBackground->setPosition(se::Vec2(W / 2, kStripY));
    // Stretches the picture sideways to the full width: a 360 wide picture in a 720 wide window
    // gets scale 2. The test avoids dividing by zero when the picture has no size.
    if (stripBackground->getContentSize().width > 0)
        stripBackground->setScaleX(W / stripBackground->getContentSize().width);
    addChild(stripBackground, 0);
    addChild(cornerSprite("images/main/main_apps_title.png", {14, 316}), 0);
    se::LayerColor* band = se::LayerColor::create(se::Color4B{183, 183, 183, 255}, W, kStripY);
    band->setPosition(se::Vec2(0, 0));
    addChild(band, 0);

    addDecorations();
    addAppsStrip();

    QKEnvironment* env = QKEnvironment::getInstance();
    // The flag lives in the environment object rather than in this scene, so it outlasts the scene
    // and later menus skip the popups.
    if (!env->isStartPopupShown) {
        env->isStartPopupShown = true;
        // Must come before start(): the layer may close inside that call, and onStartClose() then
        // turns the controls on again. Disabling afterwards would leave the menu dead.
        buttonDisable();
        Start* layer = Start::create();
        // Set before start() for the same reason: onStartClose() clears it, and a later assignment
        // would bring back a pointer to a layer that has already closed.
        startLayer = layer;
        layer->startDelegate = this;
        layer->start();
        // Added even when it closed inside start(): it then stays here, empty.
        addChild(layer, INT_MAX);
    }
    return true;
}

void MainScene::addDecorations() {
    se::Sprite* top = cornerSprite("images/main/main_top_img.png", {441, 1196});
    addChild(top, 0);
    // One round takes 4 seconds: 1 s fully visible, 1.5 s fading out and 1.5 s fading in.
    top->runAction(se::RepeatForever::create(se::Sequence::create(
        se::DelayTime::create(1.0f), se::FadeOut::create(1.5f), se::FadeIn::create(1.5f))));

    se::Sprite* character = cornerSprite("images/main/main_top_char_img.png", {471, 1008});
    addChild(character, 0);
    // A jump with no displacement lands where it began, so the character hops 50 units up and down
    // every 1.5 s without drifting away.
    character->runAction(se::RepeatForever::create(se::JumpBy::create(1.5f, se::Vec2(0, 0), 50, 1)));
}

// Works in two passes over the app list. The first assigns positions and finds the total width, so
// the scroll view has its inner size before the second adds a button, an icon and a highlight per
// app. Icons and highlights are children of the scroll view beside the button, so they use strip
// coordinates; the name and the badge are children of the button and use its own.
void MainScene::addAppsStrip() {
    const float W = winSize.width;
    appsScrollView = se::ScrollView::create();
    appsScrollView->setDirection(se::ScrollView::Direction::Horizontal);
    appsScrollView->setContentSize(se::Size(W, kStripHeight));
    appsScrollView->setPosition(se::Vec2(0, kStripY));
    appsScrollView->setScrollBarWidth(4);
    appsScrollView->setScrollBarPositionFromCorner(se::Vec2(2, 2));
    appsScrollView->setScrollBarColor(se::Color3B::WHITE);
    appsScrollView->setScrollBarOpacity(200);
    appsScrollView->setBounceEnabled(true);
    // A provisional width; the measured one replaces it after the first pass.
    appsScrollView->setInnerContainerSize(se::Size(1000, kStripHeight));
    addChild(appsScrollView, 0);

    // Takes the smaller of the announced count and the real list length, and turns a negative
    // count into 0. An AppsNum of 10 with 4 list entries gives 4, which keeps the at() calls below
    // in range.
    const int appCount = std::max(0, std::min(AppsInfo::AppsNum, int(AppsInfo::AppsList.size())));
    int x = 88;
    // Stays 0 when there are no apps, as it is set by the last one alone.
    int innerWidth = 0;
    for (int i = 0; i < appCount; ++i) {
        AppsInfoItem* item = AppsInfo::AppsList.at(size_t(i));
        // The position is written into the shared list item, not kept locally; the second pass
        // reads it back from there.
        item->posX = float(x);
        item->posY = 97;
        // The last centre plus 72 for about half a cell and 16 for the margin. With 3 apps the
        // centres are 88, 247 and 406, so the width is 494.
        if (i == appCount - 1)
            innerWidth = int(item->posX + 72 + 16);
        // Cells are 143 wide with a gap of 16, so the centres are 159 apart.
        x += 143 + 16;
    }
    appsScrollView->setInnerContainerSize(se::Size(float(innerWidth), kStripHeight));

    cells.reserve(size_t(appCount));
    for (int i = 0; i < appCount; ++i) {
        AppsInfoItem* item = AppsInfo::AppsList.at(size_t(i));
        const se::Vec2 centre(item->posX, item->posY);

        // All three button states use the same picture, so the button itself does not change when
        // pressed. The pressed look is the separate highlight sprite, which touchEvent() shows and
        // hides.
        se::Button* cell =
            se::Button::create("images/main/main_apps_icon_bg_n.png", "images/main/main_apps_icon_bg_n.png",
                               "images/main/main_apps_icon_bg_n.png");
        // touchEvent() reads this tag as the index into `cells` and AppsInfo::AppsList, so it must
        // stay equal to i.
        cell->setTag(i);
        cell->setPosition(centre);
        cell->addTouchEventListener(
            [this](se::Ref* sender, se::Widget::TouchEventType type) { touchEvent(sender, type); });
        appsScrollView->addChild(cell);

        QKSpriteImageDown* icon = QKSpriteImageDown::create(item->AppIconUrl.c_str(), 96, 96);
        icon->setTag(kIconTagBase + i);
        icon->setPosition(se::Vec2(centre.x, centre.y + 31));
        appsScrollView->addChild(icon);

        const se::Size cellSize = cell->getContentSize();
        // The text has a fixed width of 120 and no fixed height. Anchoring it at the top centre
        // keeps the first line in place at y 65, and further lines extend downwards.
        se::Label* name = se::Label::createWithSystemFont(item->AppName, "", 17, se::Size(120, 0),
                                                          se::TextHAlignment::Left, se::TextVAlignment::Top);
        name->setAnchorPoint(se::Vec2(0.5f, 1));
        name->setTextColor(se::Color4B{0, 0, 0, 255});
        name->setPosition(se::Vec2(cellSize.width / 2, 65));
        cell->addChild(name);

        se::Sprite* badge = se::Sprite::create("images/main/main_apps_down.png");
        // Anchored by its bottom right corner, 6 in from the button's right and bottom edges.
        badge->setAnchorPoint(se::Vec2(1, 0));
        badge->setPosition(se::Vec2(cellSize.width - 6, 6));
        cell->addChild(badge);

        se::Sprite* highlight = se::Sprite::create("images/main/main_apps_icon_bg_s.png");
        highlight->setPosition(centre);
        highlight->setTag(kHighlightTagBase + i);
        highlight->setVisible(false);
        appsScrollView->addChild(highlight);
        // Pushed once per pass in loop order, so position i here belongs to the button with tag i.
        cells.push_back(Cell{cell, icon, highlight});
    }
}

void MainScene::leaveFor(se::Scene* (*createNext)(), const std::vector<std::string>& pictures) {
    QKUtils::playEffect(kClickSound);
    setControlsEnabled(false); // one way out: no second tap while the pictures decode
    // Done right away and not at the scene change, because this scene stays on screen until the
    // preload has finished.
    for (const Cell& c : cells)
        c.icon->stopResponseCallBack();
    // The next scene is created inside the callback, when its pictures are ready, and not before.
    // Only the function pointer is captured, so the callback reads nothing from this scene.
    se::preloadPictures(pictures, this, [createNext] {
        if (se::Scene* next = createNext())
            se::Director::getInstance().replaceScene(next);
    });
}

void MainScene::menuBtnCallBack1(se::Ref*) {
    leaveFor(&StageScene1::createScene, StageScene::pictures(stageCategory1()));
}

void MainScene::menuBtnCallBack2(se::Ref*) {
    leaveFor(&StageScene2::createScene, StageScene::pictures(stageCategory2()));
}

// Unlike the other three, this stage scene has no StageCategory record and lists its pictures
// itself.
void MainScene::menuBtnCallBack3(se::Ref*) {
    leaveFor(&StageScene3::createScene, StageScene3::pictures());
}

void MainScene::menuBtnCallBack4(se::Ref*) {
    leaveFor(&StageScene4::createScene, StageScene::pictures(stageCategory4()));
}

// The menu stays the current scene here, so the controls are not turned off.
void MainScene::noticeBtnCallBack(se::Ref*) {
    QKUtils::playEffect(kClickSound);
    QKEnvironment::getInstance()->JniShowNoticeWeb();
}

// Follows one touch from press to release. The highlight goes on at BEGAN and off when the finger
// strays, lifts or the touch ends in another way; the store page is opened at ENDED.
void MainScene::touchEvent(se::Ref* sender, se::Widget::TouchEventType type) {
    auto* cell = static_cast<se::Button*>(sender);
    const int index = cell->getTag();
    // A tag outside `cells` leaves the highlight null. Such a touch still clicks when it ends, but
    // opens nothing.
    const bool known = index >= 0 && size_t(index) < cells.size();
    se::Node* highlight = known ? cells[size_t(index)].highlight : nullptr;
    switch (type) {
    case se::Widget::TouchEventType::BEGAN:
        if (highlight)
            highlight->setVisible(true);
        break;
    case se::Widget::TouchEventType::MOVED:
        // A highlight that has been hidden is not shown again during the same touch, even if the
        // finger comes back.
        if (highlight && highlight->isVisible()) {
            // Each axis is compared separately with the starting point, so the allowed area is a
            // square. For a touch that began at x 200, 230 keeps the highlight and 231 hides it.
            const se::Vec2 m = cell->getTouchMovePosition(), b = cell->getTouchBeganPosition();
            if (m.x > b.x + kHighlightSlop || m.x < b.x - kHighlightSlop || m.y > b.y + kHighlightSlop ||
                m.y < b.y - kHighlightSlop)
                highlight->setVisible(false);
        }
        break;
    case se::Widget::TouchEventType::ENDED: {
        QKUtils::playEffect(kClickSound);
        if (highlight)
            highlight->setVisible(false);
        if (known)
            QKEnvironment::getInstance()->JniShowAndroidMarket(
                AppsInfo::AppsList.at(size_t(index))->PackageName.c_str());
        break;
    }
    // Any other ending, such as a cancelled touch, clears the highlight without a click or a store
    // page.
    default:
        if (highlight)
            highlight->setVisible(false);
        break;
    }
}

// The scroll view, the menu and the cell buttons are switched one by one so that they change
// together. Call it only after init() has created the menu and the strip, since neither pointer is
// checked.
void MainScene::setControlsEnabled(bool enabled) {
    appsScrollView->setTouchEnabled(enabled);
    menu->setEnabled(enabled);
    for (const Cell& c : cells)
        c.button->setEnabled(enabled);
}

void MainScene::buttonDisable() {
    setControlsEnabled(false);
}

void MainScene::buttonEnable() {
    setControlsEnabled(true);
}

void MainScene::onStartFullADSClose() {
    QKEnvironment::getInstance()->JniShowAdBanner(true);
}

// May run while init() is still inside start(), so it relies on nothing that init() does after
// that call. The screen number is the one the constructor set; it is set again as the menu takes
// over from the popups.
void MainScene::onStartClose() {
    startLayer = nullptr; // the layer takes itself away now
    buttonEnable();
    QKEnvironment::getInstance()->setCurSceneScreen(1001);
}
