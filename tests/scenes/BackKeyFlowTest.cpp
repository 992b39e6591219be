/*
 * Presses the back key on the list categories, category 3, the main menu and its start popups, and
 * checks where each press leads. The tests start a scene, tap or press, then compare the screen
 * code kept in QKEnvironment with the one expected. Weak references taken before a press show
 * whether the layer or scene left behind was really freed. The last two tests write a code into
 * QKEnvironment by hand, so that the code and the running scene disagree and the press has to
 * change nothing.
 */
#include "StageFixture.h"

#include "app/net/Stores.h"
#include "app/scenes/MainScene.h"
#include "app/scenes/StageScene3.h"
#include "app/scenes/Start.h"
#include "app/shell/QKEnvironment.h"

namespace apptest {
namespace {

// Asks for the instance on each call, because a test here releases the singleton between passes
// and a kept pointer would dangle.
int screenCode() {
    return QKEnvironment::getInstance()->getCurSceneScreen();
}

class BackKeyFlowTest : public StageFixture, public ::testing::WithParamInterface<CategoryCase> {};

// Main menu → overlay → list → item view → list → offer layer → list → main menu → out.
TEST_P(BackKeyFlowTest, EveryScreenOfACategoryBackToTheMainMenu) {
    const CategoryCase& c = GetParam();
    run(MainScene::createScene());
    EXPECT_EQ(screenCode(), 1001);
    tap(c.menuButton.x, c.menuButton.y);
    ASSERT_TRUE(deliverUntil([&] { return stage(c.layerTag) != nullptr; })); // its pictures decoded first
    StageScene* s = stage(c.layerTag);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(screenCode(), c.overlayCode);

    // The first press closes only the overlay: in category 1 the code goes from 2004 to 2001 and
    // the list scene stays.
    backKey();
    EXPECT_EQ(screenCode(), c.listCode);
    EXPECT_EQ(s->infoLayer, nullptr);
    EXPECT_TRUE(s->listMenu->isEnabled());

    // The item has to be a free one, as a paid one opens the purchase popup instead of the item
    // view. Item 1 is free in categories 1 and 2 but paid in category 4, where item 2 is free.
    tapItem(s, c.layerTag == 5001 ? 2 : 1);
    EXPECT_EQ(screenCode(), c.itemViewCode);
    backKey();
    EXPECT_EQ(screenCode(), c.listCode);
    EXPECT_FALSE(s->contentsBg->isVisible());

    tapOfferButton(s);
    EXPECT_EQ(screenCode(), c.offerCode);
    // Taken before the press, which sets offerLayer to null; the layer is expected to be freed
    // after one more frame.
    se::WeakRef<OfferLayer> offer(s->offerLayer);
    backKey();
    EXPECT_EQ(screenCode(), c.listCode);
    EXPECT_EQ(s->offerLayer, nullptr);
    EXPECT_TRUE(s->listMenu->isEnabled());
    step();
    EXPECT_EQ(offer.get(), nullptr);
    EXPECT_EQ(host.count("JniOfferWallPointCheck"), 2u);

    se::WeakRef<StageScene> list(s);
    backKey();
    ASSERT_TRUE(untilMainMenu());
    EXPECT_EQ(list.get(), nullptr);
    EXPECT_NE(dynamic_cast<MainScene*>(find({MainScene::kLayerTag})), nullptr);
    EXPECT_EQ(screenCode(), 1001);

    EXPECT_EQ(host.count("JniAppExit"), 0u);
    backKey();
    EXPECT_EQ(host.count("JniAppExit"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Categories, BackKeyFlowTest, ::testing::ValuesIn(categoryCases()), caseName);

class Category3Test : public StageFixture {};
class ScreenCodeTest : public StageFixture {};

// The start popups over the first main menu: the image notice (6001) closes like its close
// button; the cross-promotion popup (6002) ignores the key.
TEST_F(ScreenCodeTest, ImageNoticeClosesAndTheCrossPromotionStays) {
    for (bool promotion : {false, true}) {
        // Both passes share one test body, so the second has to drop the scene, the environment
        // and the stores of the first; a new environment also forgets that the start popups were
        // shown.
        se::Director::reset();
        QKEnvironment::releaseInstance();
        resetStores();
        StartInfo::IsShow = true;
        AppsADSInfoItem* notice = AppsADSInfoItem::create();
        AppsADSInfo::ADSList.pushBack(notice);
        notice->PackageName = "kr.test.notice";
        notice->ImageUrl = "no-image";
        // Both popups have an item in either pass; this flag alone decides whether 6002 follows
        // once 6001 is closed.
        StartInfo::IsMTShow = promotion;
        AppsADSInfoItem* promo = AppsADSInfoItem::create();
        AppsADSInfo::ADSDialogList.pushBack(promo);
        promo->PackageName = "kr.test.promo";
        promo->IconUrl = "no-icon";
        run(MainScene::createScene());
        auto* menu = dynamic_cast<MainScene*>(find({MainScene::kLayerTag}));
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(screenCode(), 6001);
        backKey();
        if (!promotion) {
            EXPECT_EQ(screenCode(), 1001);
            EXPECT_EQ(menu->startLayer, nullptr);
            continue;
        }
        ASSERT_EQ(screenCode(), 6002);
        ASSERT_NE(menu->startLayer, nullptr);
        const size_t before = menu->startLayer->getChildrenCount();
        backKey();
        EXPECT_EQ(screenCode(), 6002);
        ASSERT_NE(menu->startLayer, nullptr);
        EXPECT_EQ(menu->startLayer->getChildrenCount(), before);
        EXPECT_EQ(host.count("JniAppExit"), 0u);
    }
}

TEST_F(ScreenCodeTest, ProgressSpinnerOnlyOverTheMainMenu) {
    QKEnvironment::getInstance()->isStartPopupShown = true;
    run(MainScene::createScene());
    auto* menu = dynamic_cast<MainScene*>(find({MainScene::kLayerTag}));
    ASSERT_NE(menu, nullptr);
    QKEnvironment* env = QKEnvironment::getInstance();
    env->showProgress();
    // The second call must not add a second spinner, and the single hideProgress below undoes
    // both.
    env->showProgress();
    size_t spinners = 0;
    for (se::Node* child : menu->getChildren())
        spinners += child->getTag() == 900001 ? 1 : 0;
    EXPECT_EQ(spinners, 1u);
    EXPECT_EQ(menu->getChildByTag(900001)->getLocalZOrder(), 2147483647);
    EXPECT_FALSE(menu->menu->isEnabled());
    const float angle = menu->getChildByTag(900001)->getRotation();
    step(0.5f);
    // Half a second turns it by 130 degrees, a rate of 260 a second; the difference is used so the
    // starting angle does not matter.
    EXPECT_FLOAT_EQ(menu->getChildByTag(900001)->getRotation() - angle, 130.0f);
    env->hideProgress();
    EXPECT_EQ(menu->getChildByTag(900001), nullptr);
    EXPECT_TRUE(menu->menu->isEnabled());

    // Any other screen: nothing happens.
    replace(StageScene1::createScene());
    StageScene* s = stage(2001);
    ASSERT_NE(s, nullptr);
    closeOverlay(s);
    env->showProgress();
    EXPECT_EQ(s->getChildByTag(900001), nullptr);
    EXPECT_TRUE(s->listMenu->isEnabled());
}

TEST_F(Category3Test, BackReturnsToTheMainMenuWithoutTheClick) {
    run(StageScene3::createScene());
    EXPECT_EQ(screenCode(), 4001);
    EXPECT_TRUE(host.calls().empty()); // opening category 3 asks the host nothing
    se::AudioPlayer::getInstance()->clearRecord();
    backKey();
    ASSERT_TRUE(untilMainMenu());
    EXPECT_NE(dynamic_cast<MainScene*>(find({MainScene::kLayerTag})), nullptr);
    EXPECT_EQ(screenCode(), 1001);
    EXPECT_EQ(effectPlays(kClickSound), 0);
}

TEST_F(Category3Test, CloseButtonReturnsToTheMainMenuWithTheClick) {
    run(StageScene3::createScene());
    auto* layer = dynamic_cast<StageScene3*>(find({StageScene3::kLayerTag}));
    ASSERT_NE(layer, nullptr);
    se::Node* close = layer->menu->getChildren().at(0);
    // Its top right corner on the picture's top right corner.
    se::Node* picture = layer->getChildren().at(1);
    const se::Rect box = picture->getBoundingBox();
    EXPECT_EQ(close->getPosition(), se::Vec2(box.getMaxX(), box.getMaxY()));
    se::AudioPlayer::getInstance()->clearRecord();
    tapNode(close);
    ASSERT_TRUE(untilMainMenu());
    EXPECT_NE(dynamic_cast<MainScene*>(find({MainScene::kLayerTag})), nullptr);
    EXPECT_EQ(effectPlays(kClickSound), 1);
}

TEST_F(ScreenCodeTest, CodesWithoutARowDoNothing) {
    run(StageScene1::createScene());
    StageScene* s = stage(2001);
    closeOverlay(s);
    for (int code : {800001, 6002, 0, 2005, -1}) {
        // Changes only the number, not the scene. 2005, for instance, is one past category 1's
        // codes 2001 to 2004.
        QKEnvironment::getInstance()->setCurSceneScreen(code);
        backKey();
        EXPECT_EQ(stage(2001), s) << code;
        EXPECT_EQ(screenCode(), code);
    }
    EXPECT_TRUE(host.callsTo("JniAppExit").empty());
}

TEST_F(ScreenCodeTest, ARowWhoseSceneIsMissingDoesNothing) {
    run(StageScene4::createScene());
    // Codes of sub-screens of categories 1 and 2 while category 4 runs: the layer they belong to
    // cannot be found, so neither scene nor code may change.
    for (int code : {2002, 2003, 2004, 3002, 3003, 3004}) {
        QKEnvironment::getInstance()->setCurSceneScreen(code);
        backKey();
        EXPECT_NE(stage(5001), nullptr) << code;
        EXPECT_EQ(screenCode(), code);
    }
}

} // namespace
} // namespace apptest
