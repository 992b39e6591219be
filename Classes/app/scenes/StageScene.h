#pragma once

#include <string>
#include <vector>

#include "app/net/OfferWallCoinUpdate.h"
#include "app/net/Sp_UpdateCoinPurchase.h"
#include "app/scenes/OfferLayerDelegate.h"
#include "app/scenes/StageCategory.h"
#include "app/shell/QKMainLayer.h"
#include "app/ui/QKPopupDelegate.h"
#include "se/base/RefPtr.h"

#include <memory>

namespace se {
class Label;
class LayerColor;
class Menu;
class Ref;
class Scene;
class Sprite;
} // namespace se

class OfferLayer;
class QKPopup;

// A content list category (1, 2 or 4): the grid of picture items under the titles and the
// coin balance, lock marks on the unbought paid items, the information overlay on entry, the
// full-screen item view, the coin purchase through the popup and the offer layer. What
// differs between the categories is all in its StageCategory.
class StageScene : public QKMainLayer,
                   public QKPopupDelegate,
                   public Sp_UpdateCoinPurchaseDelegate,
                   public OfferLayerDelegate,
                   public CoinBalanceView {
public:
    static constexpr int kCharacterTag = 9;
    static constexpr int kLockTag = 1001;
    static constexpr int kPurchaseCode = 800001;
    static constexpr int kPrice = 100;

    // Every local picture a fresh build of the category's screen draws on (its overlay, list and
    // first item view): what a caller decodes ahead (se::preloadPictures) before building it.
    static std::vector<std::string> pictures(const StageCategory& category);

    explicit StageScene(const StageCategory& category);
    ~StageScene() override;
    bool init() override;

    void closeCallBack(se::Ref* sender);
    void btnCallBack(se::Ref* sender);
    void offerCallBack(se::Ref* sender);
    void buttonDisable();
    void buttonEnable();
    void updateCoin() override;
    void closeContents();
    void closeOffer();
    void removePopup();
    void DoPurchaseCoinUpdate(int type);

    void onQKPopupOk(int tag) override;
    void onQKPopupCancel(int tag) override;
    void onSp_UpdateCoinPurchaseSuccess(int type) override;
    void onSp_UpdateCoinPurchaseFail(int result) override;
    void onOfferLayerClose() override;

    const StageCategory& getCategory() const { return m_category; }
    const char* getTypeName() const override { return "StageScene"; }

    OfferLayer* offerLayer = nullptr;    // not owned
    se::LayerColor* infoLayer = nullptr; // not owned
    se::Menu* infoMenu = nullptr;
    se::Menu* listMenu = nullptr;
    se::Sprite* contentsBg = nullptr;
    se::Sprite* contentsSprite = nullptr;
    se::Label* coinLabel = nullptr;
    QKPopup* popup = nullptr; // not owned
    // Destroying the request detaches its pending reply: a late one reaches nothing.
    std::unique_ptr<Sp_UpdateCoinPurchase> purchase;
    se::Sprite* progressSprite = nullptr;
    se::Sprite* purchaseLock = nullptr; // not owned; a child of its item

protected:
    // The layer in a new scene under the category's tag, or nullptr.
    static se::Scene* wrapInScene(StageScene* layer);

private:
    void buildOverlay();
    void buildGrid();
    // Removes the purchase popup if it is still attached, and forgets it. A pressed popup has
    // detached itself and may be gone: it is reached only through the weak reference.
    void dropPopup();

    se::WeakRef<QKPopup> m_popupRef;

    const StageCategory& m_category;
};

class StageScene1 final : public StageScene {
public:
    StageScene1() : StageScene(stageCategory1()) {}
    static se::Scene* createScene();
    static StageScene1* create();
};

class StageScene2 final : public StageScene {
public:
    StageScene2() : StageScene(stageCategory2()) {}
    static se::Scene* createScene();
    static StageScene2* create();
};

class StageScene4 final : public StageScene {
public:
    StageScene4() : StageScene(stageCategory4()) {}
    static se::Scene* createScene();
    static StageScene4* create();
};
