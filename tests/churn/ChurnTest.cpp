#include "Figures.h"
#include "ReferenceServer.h"
#include "RequestReceiver.h"
#include "StageFixture.h"
#include "TempDir.h"

#include "app/net/Sp_Apps.h"
#include "app/net/Sp_AppsNum.h"
#include "app/net/Sp_MemberInfo.h"
#include "app/net/Stores.h"
#include "app/scenes/IntroScene.h"
#include "app/scenes/MainScene.h"
#include "app/shell/QKEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

namespace apptest {
namespace {

// Resident memory of this process, in KiB.
long residentKiB() {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

size_t linesWith(const std::string& path, const std::string& word) {
    std::ifstream in(path);
    size_t count = 0;
    for (std::string line; std::getline(in, line);)
        count += line.find(word) != std::string::npos;
    return count;
}

// Screens replaced a thousand times against the reference server, each switch with icon
// downloads, a purchase and an offer-wall credit in flight and an offer's delayed host call and
// re-enable deadline pending: late replies must reach nothing that has gone (the sanitizer tree
// stops at the first that does), and memory must stay flat.
class ChurnTest : public StageFixture {
protected:
    void SetUp() override {
        StageFixture::SetUp();
        sorvane::test::ReferenceServer::Options options;
        options.startCoins = 1000000;
        options.extraArgs = {"--request-log", requestLog};
        reference.emplace(options);
        ASSERT_TRUE(reference->running()) << reference->error();
        ASSERT_TRUE(ServerConfig::setBaseUrl(reference->baseUrl()));
        // What the boot sequence leaves: the recommended apps (their icons on the server)
        // and the member's balance.
        bootRequest<Sp_AppsNum>();
        bootRequest<Sp_Apps>(QKEnvironment::getInstance()->getPackageName().c_str());
        const std::string memberID = QKEnvironment::getInstance()->getMemberID();
        const std::string version = QKEnvironment::getInstance()->getVersion();
        bootRequest<Sp_MemberInfo>(memberID.c_str(), version.c_str());
        ASSERT_GT(AppsInfo::AppsNum, 0);
        ASSERT_GT(AppsInfo::AppsList.size(), 0u);
    }
    void TearDown() override {
        reference.reset();
        StageFixture::TearDown();
    }

    template <typename Sp, typename... Args> void bootRequest(Args... args) {
        Receiver r;
        auto* sp = new Sp();
        sp->delegate = &r;
        sp->execute(args...);
        ASSERT_TRUE(deliverUntil([&] { return r.done(); }));
        delete sp;
        ASSERT_EQ(r.successes, 1);
    }

    // In a list category, a credit sent and either a purchase sent or the offer layer open
    // with an offer pressed (the list takes no touch while either is under way).
    void startEverything(const CategoryCase& c, bool purchase) {
        StageScene* s = stage(c.layerTag);
        ASSERT_NE(s, nullptr);
        closeOverlay(s);
        QKEnvironment::getInstance()->offerCoinUpdate(10, "오퍼월 적립");
        if (purchase) {
            *MemberInfo::lockFlagForType(c.typeCodes[0]) = false;
            MemberInfo::Coin = 1000;
            tapItem(s, c.paidTags[0]);
            answerPopup(s, true);
            return;
        }
        tapOfferButton(s);
        ASSERT_NE(s->offerLayer, nullptr);
        tapNode(s->offerLayer->menu->getChildren().at(1));
    }

    sorvane::test::TempDir work{"sorvane-churn-"};
    const std::string requestLog = (work.path() / "requests.jsonl").string();
    std::optional<sorvane::test::ReferenceServer> reference;
};

TEST_F(ChurnTest, AThousandSwitchesWithEverythingInFlight) {
    const std::vector<CategoryCase> categories = categoryCases();
    run(IntroScene::createScene());
    long after100 = 0;
    int switches = 0, visits = 0;
    for (int cycle = 0; switches < 1000; ++cycle) {
        replace(MainScene::createScene()); // its icons start downloading
        ++switches;
        ASSERT_NE(find({MainScene::kLayerTag}), nullptr);
        // Now and then the icons have the time to arrive; otherwise the menu cuts them.
        if (cycle % 5 == 0) {
            ASSERT_TRUE(deliverReplies());
        }
        const CategoryCase& c = categories[size_t(cycle) % categories.size()];
        replace(c.createScene());
        ++switches;
        startEverything(c, visits % 2 == 0);
        ++visits;
        if (HasFatalFailure())
            return;
        // Late replies reach the screens that came after theirs; now and then the run waits for
        // all of them, so that it measures the app and not a backlog the test piles up.
        if (switches % 10 == 0) {
            ASSERT_TRUE(deliverReplies());
        }
        if (switches == 100)
            after100 = residentKiB();
    }
    replace(MainScene::createScene());
    ASSERT_TRUE(deliverReplies());
    step();
    const long after1000 = residentKiB();
    std::printf("resident memory: %ld KiB after 100 switches, %ld KiB after 1000\n", after100, after1000);
    RecordProperty("rss_kib_after_100", std::to_string(after100));
    RecordProperty("rss_kib_after_1000", std::to_string(after1000));
    sorvane::test::writeFigures(
        "churn", {{"rss_kib_after_100", double(after100)}, {"rss_kib_after_1000", double(after1000)}});
    EXPECT_NE(find({MainScene::kLayerTag}), nullptr);

    // Every visit really had its credit, and every other one its purchase, on the way.
    reference.reset(); // the log is complete once the server has stopped
    EXPECT_EQ(linesWith(requestLog, "UpdateCoinPurchase.jsp"), size_t(visits + 1) / 2);
    EXPECT_EQ(linesWith(requestLog, "SorvaneUpdateCoin.jsp"), size_t(visits));
    EXPECT_TRUE(std::filesystem::exists(dir / "icon1.png")); // icons did arrive between switches
}

} // namespace
} // namespace apptest
