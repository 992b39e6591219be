// The app's process-wide state (the bridge and the data stores) belongs to the engine's run: the
// next engine starts from nothing, with no reset by hand.
#include "app/net/Stores.h"
#include "app/shell/QKEnvironment.h"
#include "se/base/Engine.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(RunState, GoesWithTheEngineAndTheNextEngineStartsFresh) {
    auto engine = std::make_unique<se::Engine>();
    QKEnvironment* first = QKEnvironment::getInstance();
    first->setCurSceneScreen(2001);
    first->isStartPopupShown = true;
    AppsInfo::AppsList.pushBack(AppsInfoItem::create());
    AppsInfo::AppsNum = 3;
    MemberInfo::Coin = 250;
    MemberInfo::LockStatusType_2_8 = true;
    StartInfo::NoticeText = "notice";
    StartInfo::AppVersion = 7;
    engine.reset();

    engine = std::make_unique<se::Engine>();
    QKEnvironment* next = QKEnvironment::getInstance();
    EXPECT_EQ(next->getCurSceneScreen(), 1001);
    EXPECT_FALSE(next->isStartPopupShown);
    EXPECT_EQ(AppsInfo::AppsList.size(), 0u);
    EXPECT_EQ(AppsInfo::AppsNum, 0);
    EXPECT_EQ(MemberInfo::Coin, 0);
    EXPECT_FALSE(MemberInfo::LockStatusType_2_8);
    EXPECT_EQ(StartInfo::NoticeText, "");
    EXPECT_EQ(StartInfo::AppVersion, 0);
}

} // namespace
