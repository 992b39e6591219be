/*
 * Builds one content list screen from a StageCategory and runs what happens on it. init() stacks
 * the layers: the list at z 0, the information overlay at 1, the item view at 2, and the spinner,
 * popup and offer layer on top. listMenu is the shared gate: it goes off when something opens over
 * the list, and the matching close, cancel or reply handler turns it on again. A press on an
 * unbought paid item goes through the popup to DoPurchaseCoinUpdate() and ends in the success or
 * fail handler, while any other item opens the view directly. Each step also reports its screen
 * code to QKEnvironment.
 */
#include "app/scenes/StageScene.h"

#include "app/net/NetManager.h"
#include "app/net/Stores.h"
#include "app/scenes/OfferLayer.h"
#include "app/shell/QKEnvironment.h"
#include "app/ui/QKPopup.h"
#include "app/ui/QKUtils.h"
#include "se/actions/ActionComposite.h"
#include "se/actions/ActionFade.h"
#include "se/actions/ActionTransform.h"
#include "se/base/Engine.h"
#include "se/director/Director.h"
#include "se/image/PicturePreload.h"
#include "se/image/TextureCache.h"
#include "se/scene/Label.h"
#include "se/scene/LayerColor.h"
#include "se/scene/Scene.h"
#include "se/scene/Sprite.h"
#include "se/widgets/Menu.h"
#include "se/widgets/MenuItemSprite.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// The largest 32-bit int, shared by the spinner, the popup and the offer layer, so that each lies
// over the list, the overlay and the item view.
constexpr int kStageTopZ = 2147483647;
// 227 from one cell's left edge to the next. With the first cell at 38, the columns start at 38,
// 265 and 492, and rows use the same step downwards.
constexpr float kCellPitch = 189 + 38;
const char* const kStageClickSound = "sounds/sound_btn_click.wav";

// The pattern must hold exactly one int conversion, since it is used as the format itself. A path
// longer than 255 characters is cut, not overrun.
std::string stageAssetPath(const char* pattern, int n) {
    char path[256];
    std::snprintf(path, sizeof path, pattern, n);
    return path;
}

se::MenuItemSprite* stageSpriteItem(const std::string& normal, const std::string& pressed,
                                    se::MenuItem::Callback callback) {
    return se::MenuItemSprite::create(se::Sprite::create(normal), se::Sprite::create(pressed),
                                      std::move(callback));
}

// Looks the flag up on every call, so a purchase counts from the next press on without rebuilding
// the grid. A type code that has no flag counts as not bought, and its item stays locked.
bool isBought(const StagePaidItem& item) {
    const bool* flag = MemberInfo::lockFlagForType(item.typeCode);
    return flag && *flag;
}

} // namespace

// Only a reference to the category is kept, so the category must outlive the scene. The overlay's
// code is set here because the overlay is what covers the screen once init() has run.
StageScene::StageScene(const StageCategory& category) : m_category(category) {
    QKEnvironment* env = QKEnvironment::getInstance();
    env->JniShowFullBanner();
    env->setCurSceneScreen(m_category.overlayCode);
}

StageScene::~StageScene() = default;

// Passes a null layer through as a null scene, so callers can hand over the result of create()
// unchecked. The tag comes from the layer's own category.
se::Scene* StageScene::wrapInScene(StageScene* layer) {
    if (!layer)
        return nullptr;
    se::Scene* scene = se::Scene::create();
    layer->setTag(layer->m_category.layerTag);
    scene->addChild(layer);
    return scene;
}

// Has to be kept in step with init(), buildOverlay() and buildGrid(): a picture drawn there but
// absent here is not decoded ahead. There are 11 fixed entries and two per item, so 8 items give
// 27 before lock marks and the character button. Paths may repeat when paid items share a lock
// picture.
std::vector<std::string> StageScene::pictures(const StageCategory& category) {
    std::vector<std::string> out = {category.infoImage,
                                    "images/stage/close_btn_n.png",
                                    "images/stage/close_btn_s.png",
                                    "images/main/bg.png",
                                    "images/stage/list_coin_bg.png",
                                    category.title1,
                                    category.title2,
                                    "images/stage/list_offerwall_btn_n.png",
                                    "images/stage/list_offerwall_btn_s.png",
                                    category.firstItemView,
                                    "images/progress_img.png"};
    for (int n = 1; n <= category.itemCount; ++n) {
        out.push_back(stageAssetPath(category.itemNormal, n));
        out.push_back(stageAssetPath(category.itemPressed, n));
    }
    // The same test as in buildGrid(): a bought item gets no lock mark, so its picture is not
    // needed.
    for (const StagePaidItem& paid : category.paid)
        if (!isBought(paid))
            out.emplace_back(paid.lockImage);
    if (category.characterAfter > 0) {
        out.emplace_back("images/stage/type4/list_type4_char_btn_n.png");
        out.emplace_back("images/stage/type4/list_type4_char_btn_s.png");
    }
    return out;
}

// The order of the steps matters where one uses another's node: coinLabel must exist before
// updateCoin(), and listMenu before buildGrid() and buttonDisable(). A failed base init stops here
// with none of the nodes built.
bool StageScene::init() {
    if (!QKMainLayer::init())
        return false;
    const float W = winSize.width, H = winSize.height;

    // Added before the list, yet shown over it, because its z of 1 beats the list's 0.
    buildOverlay();

    se::Sprite* background = se::Sprite::create("images/main/bg.png");
    background->setPosition(W / 2, H / 2);
    addChild(background, 0);

    se::Sprite* coinPanel = se::Sprite::create("images/stage/list_coin_bg.png");
    coinPanel->setAnchorPoint({0, 0});
    coinPanel->setPosition(364, 1179);
    addChild(coinPanel, 0);
    const se::Size panel = coinPanel->getContentSize();
    coinLabel = se::Label::createWithSystemFont("", "", 32, se::Size(0, 0), se::TextHAlignment::Right,
                                                se::TextVAlignment::Center);
    // Anchored at its right edge, 21 inside the panel, so a longer amount grows to the left and
    // stays clear of the border.
    coinLabel->setAnchorPoint({1, 0.5f});
    coinLabel->setPosition(panel.width - 21, panel.height / 2);
    coinLabel->setColor(se::Color3B::BLACK);
    coinPanel->addChild(coinLabel, 0);
    updateCoin();

    se::Sprite* title1 = se::Sprite::create(m_category.title1);
    title1->setAnchorPoint({0, 0});
    title1->setPosition(18, 1198);
    addChild(title1, 0);
    se::Sprite* title2 = se::Sprite::create(m_category.title2);
    title2->setAnchorPoint({0.5f, 0});
    title2->setPosition(W / 2, 1084);
    addChild(title2, 0);

    // The menu sits at the origin, so its items are placed directly in the layer's coordinates.
    // The offer button joins the same menu as the grid, which lets one switch turn both off.
    listMenu = se::Menu::create();
    listMenu->setPosition(0, 0);
    buildGrid();
    se::MenuItemSprite* offer =
        stageSpriteItem("images/stage/list_offerwall_btn_n.png", "images/stage/list_offerwall_btn_s.png",
                        [this](se::Ref* sender) { offerCallBack(sender); });
    offer->setAnchorPoint({0, 0});
    offer->setPosition(623, 1182);
    listMenu->addChild(offer);
    addChild(listMenu, 0);

    // The list waits under the information overlay until it is closed.
    buttonDisable();

    // The item view is built once and kept hidden. btnCallBack() swaps the picture and shows it,
    // and closeContents() hides it again; its z of 2 covers the list.
    contentsBg = se::Sprite::create("images/main/bg.png");
    contentsBg->setPosition(W / 2, H / 2);
    contentsBg->setVisible(false);
    addChild(contentsBg, 2);
    const se::Size view = contentsBg->getContentSize();
    // The first item's picture only gives the sprite something to start with; each opening
    // replaces its texture. The sprite sits 90 above the middle of the view.
    contentsSprite = se::Sprite::create(m_category.firstItemView);
    contentsSprite->setPosition(view.width / 2, view.height / 2 + 90);
    contentsBg->addChild(contentsSprite, 0);

    // The spinner's endless rotation is started once here. The purchase code afterwards only
    // switches its visibility.
    progressSprite = se::Sprite::create("images/progress_img.png");
    progressSprite->setPosition(W / 2, H / 2);
    progressSprite->setVisible(false);
    addChild(progressSprite, kStageTopZ);
    progressSprite->runAction(se::RepeatForever::create(se::RotateBy::create(1.0f, 260)));
    // The offer layer's pictures decode on the workers while the list is up, so that opening it
    // decodes nothing on the GL thread.
    se::preloadPictures(OfferLayer::pictures(), this, nullptr);
    return true;
}

// The dimming layer is black at alpha 190 of 255, about 75 percent, so the list stays faintly
// visible. The picture and the close button are its children and go away with it.
void StageScene::buildOverlay() {
    const float W = winSize.width, H = winSize.height;
    infoLayer = se::LayerColor::create(se::Color4B(0, 0, 0, 190), W, H);
    infoLayer->setPosition(0, 0);
    addChild(infoLayer, 1);

    se::Sprite* info = se::Sprite::create(m_category.infoImage);
    info->setScale(1.1f);
    info->setPosition(W / 2, H / 2);
    infoLayer->addChild(info, 0);

    const se::Vec2 p = info->getPosition();
    const se::Size s = info->getContentSize();
    se::MenuItemSprite* close =
        stageSpriteItem("images/stage/close_btn_n.png", "images/stage/close_btn_s.png",
                        [this](se::Ref* sender) { closeCallBack(sender); });
    close->setAnchorPoint({1, 1});
    // Places the button's top right corner 40 left of and 10 below the corner computed from the
    // content size; the 1.1 scale does not enter the sum. A 600 x 800 picture centred at (360,
    // 640) gives (620, 1030).
    close->setPosition(p.x + s.width / 2 - 40, p.y + s.height / 2 - 10);
    infoMenu = se::Menu::create({close});
    infoMenu->setPosition(0, 0);
    infoLayer->addChild(infoMenu, 1);
}

// Lays the items out left to right and top to bottom, with y falling by one pitch per row. With a
// break after item 3, items 1 to 3 stand at x 38, 265 and 492, and item 4 starts at 38 one row
// lower. Breaks are given as item numbers, not cells, so the character button, which takes a cell
// but no number, does not shift them.
void StageScene::buildGrid() {
    const std::vector<int>& breaks = m_category.rowBreaksAfter;
    float x = 38, y = m_category.gridStartY;
    for (int n = 1; n <= m_category.itemCount; ++n) {
        se::MenuItemSprite* item = stageSpriteItem(stageAssetPath(m_category.itemNormal, n),
                                                   stageAssetPath(m_category.itemPressed, n),
                                                   [this](se::Ref* sender) { btnCallBack(sender); });
        item->setAnchorPoint({0, 0});
        item->setPosition(x, y);
        // The one-based item number is the button's identity: btnCallBack() uses it to find the
        // paid entry and to form the picture path.
        item->setTag(n);
        listMenu->addChild(item);

        // Built once: later purchases fade the mark instead of rebuilding the grid.
        const StagePaidItem* paid = m_category.paidItem(n);
        // The mark is a child of its button and carries kLockTag, which is how btnCallBack() finds
        // it again for the fade after a purchase.
        if (paid && !isBought(*paid)) {
            se::Sprite* lock = se::Sprite::create(paid->lockImage);
            lock->setAnchorPoint({0, 0});
            lock->setPosition(0, 0);
            item->addChild(lock, 1, kLockTag);
        }

        // Moves on before the character test, so that button lands in the cell after its item and
        // not on top of it.
        x += kCellPitch;
        if (n == m_category.characterAfter) {
            se::MenuItemSprite* character = stageSpriteItem("images/stage/type4/list_type4_char_btn_n.png",
                                                            "images/stage/type4/list_type4_char_btn_s.png",
                                                            [this](se::Ref* sender) { btnCallBack(sender); });
            character->setAnchorPoint({0, 0});
            // Shifted 53 right and 44 up from the cell's corner. If it follows item 2 of the first
            // row, x is already 38 + 2 * 227 = 492, so the button stands at 545.
            character->setPosition(x + 94 - 41, y + 94 - 50);
            character->setTag(kCharacterTag);
            listMenu->addChild(character);
            x += kCellPitch;
        }
        // Tested after the character button, so when both belong to the same item, the button
        // still ends the current row and the break starts the next one.
        if (std::find(breaks.begin(), breaks.end(), n) != breaks.end()) {
            x = 38;
            y -= kCellPitch;
        }
    }
}

// The sender lives inside the layer removed here and must not be used afterwards. infoMenu is a
// child of that layer too, so both pointers are cleared together, and a second call finds nothing
// to remove.
void StageScene::closeCallBack(se::Ref* /*sender*/) {
    QKEnvironment::getInstance()->setCurSceneScreen(m_category.listCode);
    QKUtils::playEffect(kStageClickSound);
    if (infoLayer) {
        infoLayer->removeFromParentAndCleanup(true);
        infoLayer = nullptr;
        infoMenu = nullptr;
    }
    buttonEnable();
}

// Decides between ignoring the press, asking for a purchase and opening the item. Past the
// character test the list is off, and it stays off until closeContents(), removePopup() or a
// purchase reply turns it on.
void StageScene::btnCallBack(se::Ref* sender) {
    QKUtils::playEffect(kStageClickSound);
    auto* item = static_cast<se::Node*>(sender);
    const int tag = item->getTag();
    // Returns before buttonDisable(), since nothing opens that could enable the list again. In a
    // category with this button, item numbers must stay below kCharacterTag, or the item with that
    // number would be ignored too.
    if (m_category.characterAfter != 0 && tag == kCharacterTag)
        return;
    buttonDisable();
    QKEnvironment* env = QKEnvironment::getInstance();

    const StagePaidItem* paid = m_category.paidItem(tag);
    if (paid && !isBought(*paid)) {
        // Remembered at the press because the success handler does not look the item up again. It
        // is null when the button has no mark, which that handler accepts.
        purchaseLock = static_cast<se::Sprite*>(item->getChildByTag(kLockTag));
        dropPopup();
        popup = QKPopup::create();
        m_popupRef = popup;
        // The last argument is the type code; onQKPopupOk() passes its tag on as the type to buy.
        // The price is spelled out in the text, so changing kPrice does not change what is shown.
        popup->show("구매", "구매 하시겠습니까?\n가격 : 100원", "취소", "구매", this, paid->typeCode);
        addChild(popup, kStageTopZ);
        env->setCurSceneScreen(kPurchaseCode);
        return;
    }

    env->JniAdmobInterstitialLoad();
    env->setCurSceneScreen(m_category.itemViewCode);
    contentsBg->setVisible(true);
    // Cached while this screen is up: reopening an item decodes nothing again.
    se::Texture* picture =
        se::Engine::current().textures().addImage(stageAssetPath(m_category.itemView, tag));
    contentsSprite->setTexture(picture, true);
}

// A layer left from an earlier opening is removed first, so the scene holds at most one. The point
// check and the resend of credits run here and again when the layer closes.
void StageScene::offerCallBack(se::Ref* /*sender*/) {
    QKUtils::playEffect(kStageClickSound);
    QKEnvironment* env = QKEnvironment::getInstance();
    env->setCurSceneScreen(m_category.offerCode);
    if (offerLayer) {
        offerLayer->removeFromParentAndCleanup(true);
        offerLayer = nullptr;
    }
    offerLayer = OfferLayer::create();
    offerLayer->delegate = this;
    addChild(offerLayer, kStageTopZ);
    buttonDisable();
    env->JniOfferWallPointCheck();
    env->resendOfferCredits();
}

// Only forgets the layer and does not remove it; closeOffer() removes it first and then comes here
// for the rest.
void StageScene::onOfferLayerClose() {
    offerLayer = nullptr;
    buttonEnable();
    QKEnvironment* env = QKEnvironment::getInstance();
    env->setCurSceneScreen(m_category.listCode);
    env->JniOfferWallPointCheck();
    env->resendOfferCredits();
}

// Works without an open layer as well: the list code, the menu and the point check are then still
// brought up to date.
void StageScene::closeOffer() {
    if (offerLayer) {
        offerLayer->removeFromParentAndCleanup(true);
        offerLayer = nullptr;
    }
    onOfferLayerClose();
}

// A plain switch, not a counter: a single buttonEnable() undoes any number of calls to this.
void StageScene::buttonDisable() {
    listMenu->setEnabled(false);
}

void StageScene::buttonEnable() {
    listMenu->setEnabled(true);
}

// Needs coinLabel, so it must not run before init() has created it. The 16 characters hold any
// 32-bit int, whose longest form, -2147483648, takes 11 and the terminator.
void StageScene::updateCoin() {
    char amount[16];
    std::snprintf(amount, sizeof amount, "%d", MemberInfo::Coin);
    char text[64];
    std::snprintf(text, sizeof text, "%s 원", QKUtils::toComma(amount).c_str());
    coinLabel->setString(text);
}

// Hides the view but keeps its nodes, so the next press only has to change the picture.
void StageScene::closeContents() {
    QKEnvironment* env = QKEnvironment::getInstance();
    env->setCurSceneScreen(m_category.listCode);
    contentsBg->setVisible(false);
    buttonEnable();
    env->JniShowFullBanner();
}

// The raw popup pointer is only cleared here and never read. The parent test limits the removal to
// a popup that is still a child of this scene.
void StageScene::dropPopup() {
    QKPopup* attached = m_popupRef.get();
    if (attached && attached->getParent() == this)
        removeChild(attached, true);
    m_popupRef.reset();
    popup = nullptr;
}

void StageScene::removePopup() {
    dropPopup();
    buttonEnable();
}

void StageScene::onQKPopupCancel(int /*tag*/) {
    removePopup();
    QKEnvironment::getInstance()->setCurSceneScreen(m_category.listCode);
}

// removePopup() turns the list on and DoPurchaseCoinUpdate() turns it off again within the same
// call, so no press gets in between. The screen code stays at kPurchaseCode until the reply.
void StageScene::onQKPopupOk(int tag) {
    removePopup();
    DoPurchaseCoinUpdate(tag);
}

// Keeps one request at a time: an earlier one is told to stop its callback and is destroyed before
// the next is made. The list stays off and the spinner visible until the success or fail handler
// runs.
void StageScene::DoPurchaseCoinUpdate(int type) {
    buttonDisable();
    if (purchase) {
        if (purchase->netManager)
            purchase->netManager->stopResponseCallBack();
        purchase.reset();
    }
    progressSprite->setVisible(true);
    purchase = std::make_unique<Sp_UpdateCoinPurchase>();
    // Set before execute(), so a reply finds its receiver however early it comes.
    purchase->delegate = this;
    char typeText[16];
    std::snprintf(typeText, sizeof typeText, "%d", type);
    // Held in a named string so that the pointer given to execute() stays valid throughout the
    // call.
    const std::string memberID = QKEnvironment::getInstance()->getMemberID();
    purchase->execute(memberID.c_str(), typeText);
}

// The type is not needed, because purchaseLock already points at the mark of the pressed item. The
// balance shown is MemberInfo::Coin as it stands at this call.
void StageScene::onSp_UpdateCoinPurchaseSuccess(int /*type*/) {
    progressSprite->setVisible(false);
    buttonEnable();
    updateCoin();
    QKUtils::playEffect("sounds/sound_levelup.mp3");
    // The mark is faded out over half a second but stays a child of its button, so purchaseLock
    // does not dangle after the fade.
    if (purchaseLock)
        purchaseLock->runAction(se::Sequence::create(se::FadeOut::create(0.5f)));
    QKEnvironment::getInstance()->setCurSceneScreen(m_category.listCode);
}

// Result -100 gets the message about too few coins, and any other value the general communication
// error. The lock mark is left as it is and the list is on again, so the user can retry.
void StageScene::onSp_UpdateCoinPurchaseFail(int result) {
    progressSprite->setVisible(false);
    buttonEnable();
    if (result == -100)
        QKUtils::showToast("코인이 부족합니다. 충전 후 재시도 해주세요.", ToastPosDown);
    else
        QKUtils::showToast("통신중 오류가 발생하였습니다. 재시도 해주세요.", ToastPosDown);
    QKEnvironment::getInstance()->setCurSceneScreen(m_category.listCode);
}

// The three classes differ only in the category their constructor passes on. create() returns an
// autoreleased layer, and wrapInScene() adds it to a scene.
se::Scene* StageScene1::createScene() {
    return wrapInScene(create());
}
StageScene1* StageScene1::create() {
    return se::createAutoreleased<StageScene1>();
}
se::Scene* StageScene2::createScene() {
    return wrapInScene(create());
}
StageScene2* StageScene2::create() {
    return se::createAutoreleased<StageScene2>();
}
se::Scene* StageScene4::createScene() {
    return wrapInScene(create());
}
StageScene4* StageScene4::create() {
    return se::createAutoreleased<StageScene4>();
}
