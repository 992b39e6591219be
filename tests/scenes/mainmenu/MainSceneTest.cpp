/*
 * Drives the main menu by touches at fixed design points and checks its app strip, category
 * buttons, start popups and icon downloads. The menu is built from static lists and flags, so a
 * test fills AppsInfo and StartInfo and, where popups are unwanted, sets isStartPopupShown before
 * it calls openMainMenu(). Touches then lead to host calls, new scenes or cut downloads, some of
 * which need further frames or deliverUntil() before they can be seen. The download tests run a
 * local image server that can hold a reply back, which keeps a request in flight for as long as
 * the test needs.
 */
#include "MainMenuFixture.h"

#include "ImageServer.h"

#include "app/ui/QKSpriteImageDown.h"
#include "se/base/RefPtr.h"
#include "se/net/HttpClient.h"
#include "se/scene/Label.h"
#include "se/scene/Sprite.h"
#include "se/widgets/Button.h"
#include "se/widgets/Menu.h"
#include "se/widgets/ScrollView.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace mainmenu {
namespace {

// appsNum is the announced count, listed the number of items really in the list and cells the
// number expected on the strip. The smaller of the first two wins: 0 announced with 3 listed gives
// 0 cells, 5 announced with 2 listed gives 2.
struct StripCase {
    const char* name;
    int appsNum, listed, cells;
};

// gtest finds this by argument lookup and prints the case's name; without it a failure would show
// the struct as raw bytes.
void PrintTo(const StripCase& c, std::ostream* os) {
    *os << c.name;
}

class StripTest : public MainMenuTest, public ::testing::WithParamInterface<StripCase> {};

TEST_P(StripTest, CellsSitEvery159PointsInAContainer159NPlus17Wide) {
    const StripCase& c = GetParam();
    AppsInfo::AppsNum = c.appsNum;
    for (int i = 0; i < c.listed; ++i)
        addApp("kr.test.app" + std::to_string(i), "앱 " + std::to_string(i), "icon-without-server");
    QKEnvironment::getInstance()->isStartPopupShown = true; // a later main menu: no popups
    MainScene* menu = openMainMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getAppCount(), c.cells);
    se::ScrollView* strip = menu->appsScrollView;
    EXPECT_EQ(strip->getPosition(), se::Vec2(0, 126));
    EXPECT_EQ(strip->getContentSize(), se::Size(720, 230));
    // One cell makes the container 176 wide and two make it 335. An empty strip is 0 wide, so the
    // extra 17 is added only when there are cells.
    EXPECT_EQ(strip->getInnerContainerSize(), se::Size(c.cells ? 159.f * c.cells + 17 : 0, 230));
    EXPECT_EQ(strip->getDirection(), se::ScrollView::Direction::Horizontal);
    EXPECT_TRUE(strip->isBounceEnabled());
    EXPECT_EQ(strip->getScrollBarColor(), se::Color3B::WHITE);
    EXPECT_EQ(strip->getScrollBarOpacity(), 200);
    EXPECT_EQ(strip->getScrollBarWidth(), 4);
    EXPECT_EQ(strip->getScrollBarPositionFromCorner(), se::Vec2(2, 2));
    // Three nodes a cell and nothing else.
    EXPECT_EQ(strip->getInnerContainer()->getChildrenCount(), size_t(3 * c.cells));
    // A cell's three nodes are found by tag: i for the button, 1000 + i for the icon and 2000 + i
    // for the highlight. That is unambiguous for the few cells used here.
    for (int i = 0; i < c.cells; ++i) {
        SCOPED_TRACE(i);
        auto* cell = dynamic_cast<se::Button*>(strip->getChildByTag(i));
        auto* icon = dynamic_cast<QKSpriteImageDown*>(strip->getChildByTag(1000 + i));
        auto* highlight = dynamic_cast<se::Sprite*>(strip->getChildByTag(2000 + i));
        ASSERT_NE(cell, nullptr);
        ASSERT_NE(icon, nullptr);
        ASSERT_NE(highlight, nullptr);
        EXPECT_EQ(cell->getPosition(), se::Vec2(cellX(i), 97));
        // addApp() sets no position, so building the strip must have written the cell's place back
        // into the list item: x is 88 for cell 0 and 247 for cell 1.
        EXPECT_EQ(AppsInfo::AppsList.at(size_t(i))->posX, cellX(i));
        EXPECT_EQ(AppsInfo::AppsList.at(size_t(i))->posY, 97);
        EXPECT_EQ(icon->getPosition(), se::Vec2(cellX(i), 128));
        EXPECT_EQ(icon->getContentSize(), se::Size(96, 96));
        EXPECT_EQ(highlight->getPosition(), cell->getPosition());
        EXPECT_FALSE(highlight->isVisible());
        // Drawn over the button and the icon of its cell.
        EXPECT_GT(strip->getInnerContainer()->getChildren().getIndex(highlight),
                  strip->getInnerContainer()->getChildren().getIndex(icon));
        // The order of the button's children matters to the checks below: the name label comes
        // first, the corner node second.
        ASSERT_EQ(cell->getChildrenCount(), 2u);
        auto* name = dynamic_cast<se::Label*>(cell->getChildren().at(0));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->getString(), "앱 " + std::to_string(i));
        EXPECT_EQ(name->getDimensions(), se::Size(120, 0));
        EXPECT_EQ(name->getPosition(), se::Vec2(143 / 2.f, 65));
        EXPECT_EQ(cell->getChildren().at(1)->getPosition(), se::Vec2(143 - 6, 6));
    }
    // The icon URLs used here aren't usable ones, so building the strip must not have started a
    // download.
    EXPECT_EQ(se::HttpClient::getInstance()->getInFlightCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Apps, StripTest,
                         ::testing::Values(StripCase{"none", 0, 0, 0}, StripCase{"none_counted", 0, 3, 0},
                                           StripCase{"one", 1, 1, 1}, StripCase{"two", 2, 2, 2},
                                           StripCase{"counted_past_the_list", 5, 2, 2}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// Opens a menu with two live cells for each test, so the touches can go to either cell and be told
// apart by package name.
class CellTouchTest : public MainMenuTest {
protected:
    void SetUp() override {
        MainMenuTest::SetUp();
        // Has to match the number of items added below, because the strip shows no more cells than
        // this count.
        AppsInfo::AppsNum = 2;
        addApp("kr.test.first", "첫째", "icon-a");
        addApp("kr.test.second", "둘째", "icon-b");
        // Must be set before the menu is built; a menu that opens with the start popups keeps its
        // controls off.
        QKEnvironment::getInstance()->isStartPopupShown = true;
        menu = openMainMenu();
        // A fatal failure in SetUp() makes gtest skip the test body, so the tests can use menu
        // without checking it.
        ASSERT_NE(menu, nullptr);
    }
    se::Node* highlight(int i) { return menu->appsScrollView->getChildByTag(2000 + i); }
    MainScene* menu = nullptr;
};

TEST_F(CellTouchTest, HighlightSurvivesAMoveOfThirtyPointsButNotThirtyAndAHalf) {
    // Vertical moves: the strip scrolls only sideways, so the cell keeps the touch.
    const float x = cellX(1);
    // Exactly 30 points in either direction still counts as holding the cell; the loop after this
    // one goes half a point further and loses the highlight.
    for (float dy : {30.f, -30.f}) {
        touchBegin(x, kCellTouchY);
        EXPECT_TRUE(highlight(1)->isVisible());
        touchMove(x, kCellTouchY + dy);
        EXPECT_TRUE(highlight(1)->isVisible()) << dy;
        // The touches end as canceled, not released, because a release on the cell would open its
        // store page and upset the count at the end.
        touchCancel(x, kCellTouchY + dy);
        EXPECT_FALSE(highlight(1)->isVisible());
    }
    for (float dy : {30.5f, -30.5f}) {
        touchBegin(x, kCellTouchY);
        touchMove(x, kCellTouchY + dy);
        EXPECT_FALSE(highlight(1)->isVisible()) << dy;
        // Back at the starting point the distance is 0 again, yet the highlight must not return:
        // once hidden, it stays so for the rest of the touch.
        touchMove(x, kCellTouchY);
        EXPECT_FALSE(highlight(1)->isVisible()) << "a hidden highlight stays hidden";
        touchCancel(x, kCellTouchY);
    }
    EXPECT_EQ(host.count("JniShowAndroidMarket"), 0u);
}

TEST_F(CellTouchTest, ReleaseOnTheCellOpensItsStorePageEvenAfterALongMove) {
    tap(cellX(0), kCellTouchY);
    touchBegin(cellX(1), kCellTouchY);
    // The 60 points are twice what the highlight tolerates, but the release still counts as a
    // click. Hiding the highlight doesn't cancel the touch.
    touchMove(cellX(1), kCellTouchY + 60);
    EXPECT_FALSE(highlight(1)->isVisible());
    touchEnd(cellX(1), kCellTouchY + 60);
    step();
    const auto calls = host.callsTo("JniShowAndroidMarket");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].text(0), "kr.test.first");
    EXPECT_EQ(calls[1].text(0), "kr.test.second");
    EXPECT_FALSE(highlight(0)->isVisible());
    EXPECT_FALSE(highlight(1)->isVisible());

    // A sideways drag is the strip's: the cell's touch ends as canceled and opens nothing.
    touchBegin(cellX(0), kCellTouchY);
    touchMove(cellX(0) + 40, kCellTouchY);
    touchEnd(cellX(0) + 40, kCellTouchY);
    step();
    EXPECT_EQ(host.count("JniShowAndroidMarket"), 2u);
    EXPECT_FALSE(highlight(0)->isVisible());
}

TEST_F(CellTouchTest, NoticeButtonAsksForTheNoticePageAndCategoriesOpenTheirScenes) {
    tap(kNoticeX, kNoticeY);
    EXPECT_EQ(host.count("JniShowNoticeWeb"), 1u);
    EXPECT_EQ(running()->getChildByTag(MainScene::kLayerTag), menu);

    // Each category's scene, then back (past a list's information overlay) to a new main menu.
    struct Category {
        float x, y;
        // backs is how many back key presses lead to the main menu: the first closes the overlay
        // where there is one. The scene with layer 4001 needs just one press.
        int layerTag, backs;
    };
    const Category categories[] = {{kCategory1X, kCategory1Y, 2001, 2},
                                   {379 + 158, 639 + 65, 3001, 2},
                                   {24 + 158, 500 + 65, 4001, 1},
                                   {379 + 158, 500 + 65, 5001, 2}};
    for (const Category& c : categories) {
        const se::RefPtr<MainScene> before(mainMenu()); // alive, so that its address is not reused
        tap(c.x, c.y);
        // Built once its pictures are decoded on the workers.
        EXPECT_TRUE(deliverUntil([&] { return running()->getChildByTag(c.layerTag) != nullptr; }))
            << c.layerTag;
        for (int i = 0; i < c.backs; ++i)
            backKey();
        EXPECT_TRUE(deliverUntil([&] { return mainMenu() != nullptr; })) << c.layerTag; // its pictures first
        MainScene* after = mainMenu();
        ASSERT_NE(after, nullptr) << c.layerTag;
        EXPECT_NE(after, before.get());
        // The old menu may go once `before` gives up its reference at the end of this round, so
        // the fixture's pointer moves on to the new one.
        menu = after;
    }
    // The host record isn't cleared between rounds, so this counts from the menu opened in SetUp()
    // through the whole trip.
    EXPECT_EQ(host.count("JniAdmobInterstitialLoad"), 5u);
    EXPECT_EQ(screen(), 1001);
}

// The first main menu of a run keeps its controls off while the start popups are up.
TEST_F(MainMenuTest, ControlsAreInertUnderTheStartPopupsAndLiveAfterThem) {
    AppsInfo::AppsNum = 1;
    addApp("kr.test.only", "하나", "icon-a");
    // Unlike the tests above, this one leaves isStartPopupShown alone, so the menu counts as the
    // first of the run and brings up its popup layer.
    StartInfo::IsShow = true;
    addEntry(AppsADSInfo::ADSList, "kr.test.notice");
    MainScene* menu = openMainMenu();
    ASSERT_NE(menu->startLayer, nullptr);
    EXPECT_EQ(menu->startLayer->getParent(), menu);
    EXPECT_EQ(menu->startLayer->getLocalZOrder(), INT_MAX);
    EXPECT_EQ(screen(), 6001);
    // Already set while the popups are still up; this flag is what makes the second menu below
    // start without them.
    EXPECT_TRUE(QKEnvironment::getInstance()->isStartPopupShown);

    tap(kNoticeX, kNoticeY);
    tap(kCategory1X, kCategory1Y);
    tap(cellX(0), kCellTouchY);
    // A sideways drag that starts beside the only cell, at x 200 against the cell's 88, to see
    // that the strip itself doesn't scroll either.
    touchBegin(200, kCellTouchY);
    touchMove(100, kCellTouchY);
    touchEnd(100, kCellTouchY);
    step();
    EXPECT_EQ(mainMenu(), menu);
    EXPECT_EQ(menu->appsScrollView->getInnerContainerPosition(), se::Vec2(0, 0));
    EXPECT_EQ(host.count("JniShowNoticeWeb"), 0u);
    EXPECT_EQ(host.count("JniShowAndroidMarket"), 0u);
    EXPECT_EQ(host.count("JniShowAdBanner"), 0u);

    tap(kCloseX, kCloseY);
    EXPECT_EQ(screen(), 1001);
    ASSERT_EQ(host.count("JniShowAdBanner"), 1u);
    EXPECT_TRUE(host.callsTo("JniShowAdBanner")[0].flag(0));
    // These points were dead under the popups. That they work now shows the earlier touches were
    // on target and were held off by the popups.
    tap(kNoticeX, kNoticeY);
    tap(cellX(0), kCellTouchY);
    EXPECT_EQ(host.count("JniShowNoticeWeb"), 1u);
    EXPECT_EQ(host.count("JniShowAndroidMarket"), 1u);

    // The next main menu of the run (after category 3) shows no popups and starts live. The first
    // is kept alive so that the second cannot take its address.
    const se::RefPtr<MainScene> first(menu);
    tap(24 + 158, 500 + 65);
    ASSERT_TRUE(deliverUntil([&] { return find({4001}) != nullptr; }));
    backKey();
    ASSERT_TRUE(deliverUntil([&] { return mainMenu() != nullptr; })); // its pictures decoded first
    MainScene* second = mainMenu();
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, menu);
    EXPECT_EQ(second->startLayer, nullptr);
    EXPECT_EQ(screen(), 1001);
    tap(kNoticeX, kNoticeY);
    // The host record runs on from the first menu: this is the second notice request, while the
    // banner count below must stay at one.
    EXPECT_EQ(host.count("JniShowNoticeWeb"), 2u);
    EXPECT_EQ(host.count("JniShowAdBanner"), 1u);
}

// From 1000 apps on, the tags of cells, icons and highlights (i, 1000 + i, 2000 + i) repeat: cell
// 1000 shares its tag with icon 0, icon 1500 with highlight 500.
TEST_F(MainMenuTest, EveryCellOfAStripOfThousandsIsInertUnderTheStartPopups) {
    // Enough cells for all three tag ranges to overlap: cells take 0 to 2499, icons 1000 to 3499
    // and highlights 2000 to 4499. The held icon's tag is 1000 + 1500 = 2500, the same as
    // highlight 500's.
    constexpr int kApps = 2500, kHeldIcon = 1500;
    sorvane::test::ImageServer server;
    ASSERT_TRUE(server.start());
    server.serve("held.png", sorvane::test::pngBytes(96, 96));
    // Keeps the reply back, so that the icon is still waiting when the category button is pressed.
    server.hold("held.png");
    AppsInfo::AppsNum = kApps;
    for (int i = 0; i < kApps; ++i)
        addApp("kr.test.app" + std::to_string(i), "앱", i == kHeldIcon ? server.url("held.png") : "no-icon");
    StartInfo::IsShow = true;
    addEntry(AppsADSInfo::ADSList, "kr.test.notice");
    MainScene* menu = openMainMenu();
    ASSERT_EQ(menu->getAppCount(), kApps);
    ASSERT_EQ(screen(), 6001);

    std::vector<se::Button*> cells;
    std::vector<QKSpriteImageDown*> icons;
    // Collects the nodes by type, since a lookup by tag could return another kind of node here.
    // The vectors follow the order of the children, and icons[kHeldIcon] relies on the icons
    // standing in app order.
    for (se::Node* child : menu->appsScrollView->getInnerContainer()->getChildren()) {
        if (auto* cell = dynamic_cast<se::Button*>(child))
            cells.push_back(cell);
        if (auto* icon = dynamic_cast<QKSpriteImageDown*>(child))
            icons.push_back(icon);
    }
    ASSERT_EQ(cells.size(), size_t(kApps));
    ASSERT_EQ(icons.size(), size_t(kApps));
    const auto enabledCells = [&] {
        return std::count_if(cells.begin(), cells.end(), [](se::Button* c) { return c->isEnabled(); });
    };
    EXPECT_EQ(enabledCells(), 0);

    tap(kCloseX, kCloseY);
    ASSERT_EQ(screen(), 1001);
    // Counting all the buttons catches cells that a lookup by a shared tag would have passed over
    // when the controls were switched back on.
    EXPECT_EQ(enabledCells(), kApps);

    // Leaving for a category cuts the download of an icon whose tag a highlight shares.
    ASSERT_TRUE(server.waitForRequests("held.png", 1));
    // Confirms that a download is really pending; without it the check after the touch could pass
    // with nothing to cut.
    EXPECT_TRUE(icons[kHeldIcon]->isAwaitingReply());
    touchBegin(kCategory1X, kCategory1Y);
    // No frame is stepped between the release and the next check, so the cut must happen in the
    // touch handling itself, and the icon is read before the scene changes.
    touchEnd(kCategory1X, kCategory1Y);
    EXPECT_FALSE(icons[kHeldIcon]->isAwaitingReply());
    step();
    server.release("held.png");
    // Lets the held request run out and shuts the client down while the local server still exists.
    ASSERT_TRUE(deliverUntil([] { return se::HttpClient::getInstance()->getInFlightCount() == 0; }));
    se::HttpClient::destroyInstance();
}

TEST_F(MainMenuTest, IconsDownloadAndCategoryButtonsCutWhatIsStillInFlight) {
    sorvane::test::ImageServer server;
    ASSERT_TRUE(server.start());
    // Twice the 96 points an icon is shown at, which gives the scale checked below: 96 / 192 =
    // 0.5.
    server.serve("app0.png", sorvane::test::pngBytes(192, 192));
    server.serve("app1.png", sorvane::test::pngBytes(96, 96));
    server.hold("app1.png");
    AppsInfo::AppsNum = 2;
    addApp("kr.test.a", "가", server.url("app0.png"));
    addApp("kr.test.b", "나", server.url("app1.png"));
    QKEnvironment::getInstance()->isStartPopupShown = true;
    MainScene* menu = openMainMenu();
    auto* icon0 = static_cast<QKSpriteImageDown*>(menu->appsScrollView->getChildByTag(1000));
    auto* icon1 = static_cast<QKSpriteImageDown*>(menu->appsScrollView->getChildByTag(1001));
    // The first icon must finish although the second one's reply is held, so the downloads don't
    // wait for each other.
    ASSERT_TRUE(deliverUntil([&] { return !icon0->isAwaitingReply(); }));
    EXPECT_EQ(icon0->getFileName(), (dir / "app0.png").string());
    EXPECT_FLOAT_EQ(icon0->getScaleX(), 0.5f);
    // Waits for the request to arrive at the server, so that the cut below meets a download under
    // way and not one that was never sent.
    ASSERT_TRUE(server.waitForRequests("app1.png", 1));
    EXPECT_TRUE(icon1->isAwaitingReply());

    touchBegin(kCategory1X, kCategory1Y);
    touchEnd(kCategory1X, kCategory1Y);
    EXPECT_FALSE(icon1->isAwaitingReply()) << "cut before the scene goes";
    ASSERT_TRUE(deliverUntil([&] { return find({2001}) != nullptr; }));
    backKey(); // the list's overlay, then the list: a new main menu
    backKey();
    ASSERT_TRUE(deliverUntil([&] { return mainMenu() != nullptr; })); // its pictures decoded first
    server.release("app1.png");
    // The new main menu asks for both icons again; wait until every reply has landed.
    ASSERT_TRUE(server.waitForRequests("app1.png", 2));
    ASSERT_TRUE(deliverUntil([] { return se::HttpClient::getInstance()->getInFlightCount() == 0; }));
    MainScene* next = mainMenu();
    // icon1 belonged to the old menu, so the node has to be looked up again in the new one.
    auto* newIcon1 = static_cast<QKSpriteImageDown*>(next->appsScrollView->getChildByTag(1001));
    ASSERT_TRUE(deliverUntil([&] { return !newIcon1->isAwaitingReply(); })); // decoded in the background
    EXPECT_NE(newIcon1->getTexture(), nullptr);
    se::HttpClient::destroyInstance();
}

} // namespace
} // namespace mainmenu
