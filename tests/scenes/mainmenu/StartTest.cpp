/*
 * Drives the main menu's start layer through its stages: text alerts, the image notice (screen
 * 6001), the cross-promotion popup (6002) and the plain menu (1001). A test sets the StartInfo
 * flags and the two server lists, and only then opens the menu, because the layer picks what to
 * show while the menu opens. Results are read from the layer's own members, from the stored
 * defaults that carry the rotation into the next run, and from the calls recorded by the host.
 */
#include "MainMenuFixture.h"

#include "ImageServer.h"

#include "app/ui/QKButtonImageDown.h"
#include "app/ui/QKSpriteImageDown.h"
#include "se/net/HttpClient.h"
#include "se/scene/Label.h"
#include "se/scene/LayerColor.h"

#include <gtest/gtest.h>

namespace mainmenu {
namespace {

class StartTest : public MainMenuTest {
protected:
    void SetUp() override {
        MainMenuTest::SetUp();
        // Both flags start true. Setting IsShow back to false is enough to keep both popups away,
        // as the tests without popups do.
        StartInfo::IsShow = true;
        StartInfo::IsMTShow = true;
    }
    // Null when no main menu is up and also when the menu no longer holds a start layer, so the
    // helpers below can be asked at any stage.
    Start* startLayer() {
        MainScene* menu = mainMenu();
        return menu ? menu->startLayer : nullptr;
    }
    // The package the image notice of this run shows, read off the screen; "" for none.
    std::string shownNotice() {
        Start* start = startLayer();
        // The layer is tested as well as the item, so an entry whose notice is not on screen reads
        // as none.
        return start && start->noticeLayer && start->noticeItem ? start->noticeItem->PackageName : "";
    }
    std::string shownPromotion() {
        Start* start = startLayer();
        return start && start->dialogLayer && start->dialogItem ? start->dialogItem->PackageName : "";
    }
    // Replaces the list rather than adding to it. The order of the packages matters, as the
    // rotation follows it and the first one is remembered.
    void setList(se::Vector<AppsADSInfoItem*>& list, std::initializer_list<const char*> packages) {
        list.clear();
        for (const char* p : packages)
            addEntry(list, p);
    }
};

TEST_F(StartTest, ImageNoticeRotatesFromOneRunToTheNext) {
    StartInfo::IsMTShow = false;
    setList(AppsADSInfo::ADSList, {"A", "B", "C"});
    struct Run {
        const char* shown;
        int countAfter;
    };
    // The stored count is the shown index plus one. C at index 2 stores 3, which is past the end
    // of three entries, so the fourth run takes index 0 again and stores 1.
    for (const Run& run : {Run{"A", 1}, Run{"B", 2}, Run{"C", 3}, Run{"A", 1}}) {
        openMainMenu();
        EXPECT_EQ(shownNotice(), run.shown);
        EXPECT_EQ(screen(), 6001);
        // Read after newRun(), so these are the values the next run starts from.
        newRun();
        EXPECT_EQ(defaults().getStringForKey(Start::kFirstPKName), "A");
        EXPECT_EQ(defaults().getIntegerForKey(Start::kCnt), run.countAfter);
        EXPECT_EQ(defaults().getStringForKey(Start::kCurPKName), run.shown);
    }

    // The server's first entry changed while CNT is 2: the rotation starts over.
    defaults().setIntegerForKey(Start::kCnt, 2);
    defaults().flush();
    // Index 2 of this list is B. Seeing D shows that the changed first entry (A was stored)
    // outweighs a valid index.
    setList(AppsADSInfo::ADSList, {"D", "A", "B"});
    openMainMenu();
    EXPECT_EQ(shownNotice(), "D");
    EXPECT_EQ(defaults().getIntegerForKey(Start::kCnt), 1);
    EXPECT_EQ(defaults().getStringForKey(Start::kFirstPKName), "D");

    // A stored index past the end (or negative) starts over too, without a changed first entry.
    for (int stored : {7, -3}) {
        // The lists outlive newRun(), so D is still first and only the stored index can cause the
        // restart.
        newRun();
        defaults().setIntegerForKey(Start::kCnt, stored);
        openMainMenu();
        EXPECT_EQ(shownNotice(), "D") << stored;
        EXPECT_EQ(defaults().getIntegerForKey(Start::kCnt), 1);
    }
}

// The notice leaves P in kCurPKName. The popup's rotation meets P at index 0, passes over it and
// shows Q at index 1.
TEST_F(StartTest, CrossPromotionSkipsThePackageTheImageNoticeJustShowed) {
    setList(AppsADSInfo::ADSList, {"P"});
    setList(AppsADSInfo::ADSDialogList, {"P", "Q"});
    openMainMenu();
    EXPECT_EQ(shownNotice(), "P");
    backKey(); // the image notice's close button
    EXPECT_EQ(shownPromotion(), "Q");
    EXPECT_EQ(screen(), 6002);
    // One past the index of Q, not the number of popups shown.
    EXPECT_EQ(defaults().getIntegerForKey(Start::kCnt2), 2);
    // Cleared once the popup has been chosen, so the skip does not carry over.
    EXPECT_EQ(defaults().getStringForKey(Start::kCurPKName), "");
    // Holds the first entry of the list, P, although Q was the one shown.
    EXPECT_EQ(defaults().getStringForKey(Start::kFirstPKName2), "P");

    // Next run: index 2 is past the end, so 0 again: P, which this run's notice did not show.
    newRun();
    // The notice must show something other than P here, or P would be skipped again.
    setList(AppsADSInfo::ADSList, {"Z"});
    openMainMenu();
    backKey();
    EXPECT_EQ(shownPromotion(), "P");
    EXPECT_EQ(defaults().getIntegerForKey(Start::kCnt2), 1);
}

TEST_F(StartTest, SingleCrossPromotionEntryJustShownMeansNoPopup) {
    setList(AppsADSInfo::ADSList, {"P"});
    setList(AppsADSInfo::ADSDialogList, {"P"});
    // Stored explicitly so that the check below can tell an untouched 0 from a missing key, which
    // would read as -1.
    defaults().setIntegerForKey(Start::kCnt2, 0);
    openMainMenu();
    tap(kCloseX, kCloseY);
    EXPECT_EQ(startLayer(), nullptr) << "the layer closed";
    EXPECT_EQ(topLayers(mainMenu()), 0u);
    EXPECT_EQ(screen(), 1001);
    EXPECT_EQ(host.count("JniShowAdBanner"), 1u);
    EXPECT_EQ(defaults().getIntegerForKey(Start::kCnt2, -1), 0);
    // With no popup shown the name stays, unlike in the test above, where showing Q cleared it.
    EXPECT_EQ(defaults().getStringForKey(Start::kCurPKName), "P");
    EXPECT_EQ(defaults().getStringForKey(Start::kFirstPKName2), "P");
}

// The version is the text the host reports as installed; the server's version is 12 in each case.
struct UpdateCase {
    const char* name;
    const char* version;
    bool alert;
};

class UpdateAlertTest : public StartTest, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(UpdateAlertTest, ShownWhenTheServerVersionIsAboveTheInstalledOne) {
    StartInfo::IsShow = false;
    StartInfo::IsUpdate = true;
    StartInfo::AppVersion = 12;
    host.answer("JniGetVersion", std::string(GetParam().version));
    openMainMenu();
    const auto alerts = host.callsTo("JniShowAlertDialog");
    // An ASSERT, because the checks below index alerts[0].
    ASSERT_EQ(alerts.size(), GetParam().alert ? 1u : 0u);
    if (GetParam().alert) {
        EXPECT_EQ(alerts[0].text(0), "업데이트");
        EXPECT_EQ(alerts[0].text(1), "최신버전이 나왔습니다.\n최신버전으로 업데이트 해주세요.");
        EXPECT_EQ(alerts[0].text(2), "업데이트");
        EXPECT_EQ(alerts[0].text(3), "취소");
        EXPECT_EQ(alerts[0].number(4), 0);
    }
}

// Against 12, equal text gives no alert and 11 gives one. Text without digits counts as lower, so
// it alerts, while " 13beta" passes as 13 despite its blank and its letters.
INSTANTIATE_TEST_SUITE_P(Versions, UpdateAlertTest,
                         ::testing::Values(UpdateCase{"same", "12", false}, UpdateCase{"older", "11", true},
                                           UpdateCase{"no_digits", "abc", true},
                                           UpdateCase{"newer_after_blanks", " 13beta", false}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(StartTest, AlertsComeFirstAndTheirAnswersActByTag) {
    StartInfo::NoticeText = "공지 내용";
    StartInfo::IsUpdate = true;
    StartInfo::AppVersion = 99;
    setList(AppsADSInfo::ADSList, {"A"});
    openMainMenu();
    // The tags tell the alerts apart: -1 is the text notice, asked for first, and 0 is the update
    // alert.
    ASSERT_EQ(alertTags(), (std::vector<int>{-1, 0}));
    const auto notice = host.callsTo("JniShowAlertDialog")[0];
    EXPECT_EQ(notice.text(0), "공지사항");
    EXPECT_EQ(notice.text(1), "공지 내용");
    EXPECT_EQ(notice.text(2), "확인");
    EXPECT_EQ(notice.text(3), "");
    EXPECT_EQ(screen(), 6001) << "the image notice is built right after the alerts are asked for";

    // Answers are fed in by tag. Only the confirming answer to tag 0 may open the market, so the
    // three others go first and the count must still be 0 after them.
    QKEnvironment* env = QKEnvironment::getInstance();
    env->onQKEnvironmentIOSAlertDone(-1);
    env->onQKEnvironmentIOSAlertCancel(-1);
    EXPECT_EQ(host.count("JniShowAndroidMarket"), 0u);
    env->onQKEnvironmentIOSAlertCancel(0);
    EXPECT_EQ(host.count("JniShowAndroidMarket"), 0u);
    env->onQKEnvironmentIOSAlertDone(0);
    ASSERT_EQ(host.count("JniShowAndroidMarket"), 1u);
    EXPECT_EQ(host.callsTo("JniShowAndroidMarket")[0].text(0), "org.sorvane.test");
    EXPECT_EQ(shownNotice(), "A") << "the answers leave the popups alone";
}

// IsShow is false, so neither filled list produces a popup.
TEST_F(StartTest, NothingToShowStillAsksForTheBannerAndEnablesTheMenuAtOnce) {
    StartInfo::IsShow = false;
    StartInfo::NoticeText = "";
    setList(AppsADSInfo::ADSList, {"A"});
    setList(AppsADSInfo::ADSDialogList, {"P"});
    MainScene* menu = openMainMenu();
    EXPECT_TRUE(host.callsTo("JniShowAlertDialog").empty());
    EXPECT_EQ(host.count("JniShowAdBanner"), 1u);
    EXPECT_EQ(screen(), 1001);
    EXPECT_EQ(menu->startLayer, nullptr) << "closed inside start()";
    // The layer closes before the menu has added it, so the menu still adds an empty node. When a
    // popup was up first, the count ends at 0 instead.
    ASSERT_EQ(topLayers(menu), 1u) << "added afterwards, empty";
    EXPECT_EQ(menu->getChildren().at(menu->getChildrenCount() - 1)->getChildrenCount(), 0u);
    // No notice was shown, so the rotation was not started.
    EXPECT_FALSE(defaults().hasKey(Start::kCnt));
    // The tap getting through shows that the menu takes touches without a popup having to close
    // first.
    tap(kNoticeX, kNoticeY);
    EXPECT_EQ(host.count("JniShowNoticeWeb"), 1u);

    // An empty list is the same as a false flag.
    newRun();
    StartInfo::IsShow = true;
    AppsADSInfo::ADSList.clear();
    openMainMenu();
    // The host's record runs on across newRun(), so this is one request per run.
    EXPECT_EQ(host.count("JniShowAdBanner"), 2u);
    EXPECT_EQ(screen(), 1001);
}

TEST_F(StartTest, AnAlertAnsweredAfterTheLayerIsGoneReachesNothing) {
    StartInfo::IsShow = false;
    StartInfo::IsUpdate = true;
    StartInfo::AppVersion = 99;
    openMainMenu();
    ASSERT_EQ(alertTags(), std::vector<int>{0});
    tap(kCategory1X, kCategory1Y); // the layer goes with its main menu
    ASSERT_TRUE(deliverUntil([&] { return mainMenu() == nullptr; }));
    // The layer must withdraw as delegate when it goes; otherwise the late answer would be
    // delivered to a destroyed object. Tag 0 is used because its confirmation would open the
    // market.
    EXPECT_EQ(QKEnvironment::getInstance()->getAlertDelegate(), nullptr);
    QKEnvironment::getInstance()->onQKEnvironmentIOSAlertDone(0);
    EXPECT_EQ(host.count("JniShowAndroidMarket"), 0u);
}

TEST_F(StartTest, WholeSequenceWithDownloadedPictures) {
    sorvane::test::ImageServer server;
    // Started before the entries are made, since they take their addresses from the server.
    ASSERT_TRUE(server.start());
    server.serve("notice.png", sorvane::test::pngBytes(720, 1200));
    server.serve("icon.png", sorvane::test::pngBytes(216, 216));
    addEntry(AppsADSInfo::ADSList, "kr.test.notice", server.url("notice.png"));
    AppsADSInfoItem* promo =
        addEntry(AppsADSInfo::ADSDialogList, "kr.test.promo", "", server.url("icon.png"));
    promo->Title = "퍼즐";
    promo->Content = "조각을 맞춰 그림을 완성해 보세요.";
    openMainMenu();
    Start* start = startLayer();
    ASSERT_NE(start->noticeButton, nullptr);
    EXPECT_EQ(start->noticeLayer->getContentSize(), se::Size(720, 1280));
    EXPECT_EQ(start->noticeButton->getPosition(), se::Vec2(360, 640));
    EXPECT_EQ(start->noticeButton->getContentSize(), se::Size(720, 1200));
    // The picture arrives asynchronously, so the loop is run until the button has its reply.
    ASSERT_TRUE(deliverUntil([&] { return !start->noticeButton->isAwaitingReply(); }));

    // A tap on the picture opens its link and moves on to the cross-promotion popup.
    tap(360, 640);
    ASSERT_EQ(host.count("JniShowAndroidMarketLinkUrl"), 1u);
    EXPECT_EQ(host.callsTo("JniShowAndroidMarketLinkUrl")[0].text(0), "market://details?id=kr.test.notice");
    // Asked for as the notice closes. The count is still 1 at the end, so the popup does not ask
    // again.
    EXPECT_EQ(host.count("JniShowAdBanner"), 1u);
    EXPECT_EQ(start->noticeLayer, nullptr);
    ASSERT_NE(start->dialogLayer, nullptr);
    EXPECT_EQ(start->dialogLayer->getColor(), (se::Color3B{0, 0, 0}));
    EXPECT_EQ(start->dialogLayer->getOpacity(), 190);
    EXPECT_EQ(screen(), 6002);
    backKey();
    EXPECT_EQ(screen(), 6002) << "the back key leaves this popup alone";

    se::Node* background = start->dialogIcon->getParent();
    // The 216 pixel icon at scale 0.5 is 108 wide, half of which is 54. With a margin of 13 its
    // centre is at 67 from the left and 380 - 67 = 313 up.
    EXPECT_EQ(start->dialogIcon->getPosition(), se::Vec2(54 + 13, 380 - 54 - 13));
    se::Label* title = nullptr;
    // The first label among the children is taken as the title, so the order in which the popup
    // adds them matters here.
    for (se::Node* child : background->getChildren())
        if (auto* label = dynamic_cast<se::Label*>(child); label && !title)
            title = label;
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->getString(), "추천앱:퍼즐");
    // Another half icon and margin to the right of the icon's centre: 67 + 54 + 13 = 134.
    EXPECT_EQ(title->getPosition(), se::Vec2(67 + 54 + 13, 380 - 40));
    EXPECT_EQ(title->getOutlineWidth(), 1);
    ASSERT_TRUE(deliverUntil([&] { return !start->dialogIcon->isAwaitingReply(); }));
    EXPECT_FLOAT_EQ(start->dialogIcon->getScaleX(), 0.5f);

    tap(kPopupRightX, kPopupButtonY); // "다운로드"
    ASSERT_EQ(host.count("JniShowAndroidMarketLinkUrl"), 2u);
    EXPECT_EQ(host.callsTo("JniShowAndroidMarketLinkUrl")[1].text(0), "market://details?id=kr.test.promo");
    EXPECT_EQ(screen(), 1001);
    EXPECT_EQ(host.count("JniShowAdBanner"), 1u);
    EXPECT_EQ(mainMenu()->startLayer, nullptr);
    EXPECT_EQ(topLayers(mainMenu()), 0u) << "the start layer took itself away";
    // Done while the picture server, a local of this test, still exists.
    se::HttpClient::destroyInstance();
}

// Both popups are closed by their buttons, so no market link may be opened, and the menu must take
// touches afterwards.
TEST_F(StartTest, CloseButtonOfThePopupEndsWithoutALink) {
    addEntry(AppsADSInfo::ADSList, "A");
    addEntry(AppsADSInfo::ADSDialogList, "P");
    openMainMenu();
    tap(kCloseX, kCloseY);
    EXPECT_EQ(screen(), 6002);
    tap(kPopupLeftX, kPopupButtonY); // "닫기"
    EXPECT_EQ(screen(), 1001);
    EXPECT_EQ(host.count("JniShowAndroidMarketLinkUrl"), 0u);
    EXPECT_EQ(host.count("JniShowAdBanner"), 1u);
    tap(kNoticeX, kNoticeY);
    EXPECT_EQ(host.count("JniShowNoticeWeb"), 1u);
}

// With no popup up the key reaches the menu itself; during the notice it closes the notice
// instead.
TEST_F(StartTest, BackKeyExitsOnTheMainMenu) {
    StartInfo::IsShow = false;
    openMainMenu();
    backKey();
    EXPECT_EQ(host.count("JniAppExit"), 1u);
}

} // namespace
} // namespace mainmenu
