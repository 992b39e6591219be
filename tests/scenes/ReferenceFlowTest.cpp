/*
 * Plays one member's session through the client's scenes against a reference content server
 * instead of the canned replies. SetUp gives the server and the client's QKBase64 the same
 * alphabet and points ServerConfig at the server, replacing the recording server's address. After
 * each purchase or credit the test waits for the replies, then compares the label on screen with
 * the balance the server reports for itself.
 */
#include "ReferenceServer.h"
#include "StageFixture.h"
#include "TempDir.h"

#include "app/net/Sp_MemberInfo.h"
#include "app/net/Stores.h"
#include "app/scenes/MainScene.h"
#include "app/shell/QKEnvironment.h"
#include "protocol/QKBase64.h"

#include <json/json.h>

#include <fstream>

namespace apptest {
namespace {

struct AlphabetCase {
    const char* name;
    const char* alphabet;
};
void PrintTo(const AlphabetCase& c, std::ostream* os) {
    *os << c.name;
}

// A new member against the reference content server: buy a locked item, fail one for lack of
// coins, earn coins on the offer wall, and back out to the main menu.
class ReferenceFlowTest : public StageFixture, public ::testing::WithParamInterface<AlphabetCase> {
protected:
    void SetUp() override {
        StageFixture::SetUp();
        const std::string config = (work.path() / "config.json").string();
        // The stream is a temporary, so the file is flushed and closed when this statement ends,
        // before the server gets its path. The alphabet goes into the JSON unescaped and so must
        // hold no quote or backslash.
        std::ofstream(config) << R"({"baseUrl": "http://127.0.0.1:18080/", "base64Alphabet": ")"
                              << GetParam().alphabet << "\"}";
        sorvane::test::ReferenceServer::Options options;
        options.startCoins = 150; // one purchase, then too few coins
        options.configPath = config;
        reference.emplace(options);
        ASSERT_TRUE(reference->running()) << reference->error();
        ASSERT_TRUE(ServerConfig::setBaseUrl(reference->baseUrl()));
        ASSERT_TRUE(QKBase64::setAlphabet(GetParam().alphabet));
    }
    void TearDown() override {
        // The alphabet is set on the class, not on an instance, and would otherwise carry over
        // into later tests.
        QKBase64::setAlphabet(QKBase64::kDefaultAlphabet);
        reference.reset();
        StageFixture::TearDown();
    }

    // The member's balance as the server keeps it.
    int serverCoins() {
        const auto reply =
            reference->post("Sorvane/SorvaneMemberInfo.jsp",
                            "MemberID=" + QKBase64::getInstance()->Base64Encode("member-1") + "&Version=12");
        Json::Value root;
        Json::Reader().parse(reply.body, root);
        // A reply without Coin gives -1, which matches no balance expected here.
        return root.get("Coin", -1).asInt();
    }

    // Records both outcomes, so the wait ends on a failure too instead of running until it gives
    // up.
    struct Done final : Sp_MemberInfoDelegate {
        bool ok = false, failed = false;
        void onSp_MemberInfoSuccess() override { ok = true; }
        void onSp_MemberInfoFail(int) override { failed = true; }
    };

    sorvane::test::TempDir work{"sorvane-flow-"};
    std::optional<sorvane::test::ReferenceServer> reference;
};

TEST_P(ReferenceFlowTest, BuyFailForLackOfCoinsEarnAndGoBack) {
    // What the boot sequence does for the member: the balance and the lock flags.
    Done done;
    auto* info = new Sp_MemberInfo();
    info->delegate = &done;
    const std::string memberID = QKEnvironment::getInstance()->getMemberID();
    info->execute(memberID.c_str(), QKEnvironment::getInstance()->getVersion().c_str());
    ASSERT_TRUE(deliverUntil([&] { return done.ok || done.failed; }));
    delete info;
    ASSERT_TRUE(done.ok);
    ASSERT_EQ(MemberInfo::Coin, 150);

    run(StageScene1::createScene());
    StageScene* s = stage(2001);
    EXPECT_TRUE(showsText("150 원"));
    backKey(); // the overlay
    tapItem(s, 1);
    backKey(); // the free item's view

    // Item 8 costs 100: 150 - 100 = 50. Item 12 is then refused and leaves 50, and the credit of
    // 30 makes 80.
    tapItem(s, 8);
    answerPopup(s, true);
    ASSERT_TRUE(deliverReplies());
    EXPECT_TRUE(showsText("50 원"));
    EXPECT_EQ(serverCoins(), 50);
    EXPECT_TRUE(MemberInfo::LockStatusType_1_7);
    // Gives the lock's fade time to end; the sprite stays a child of the item at opacity 0.
    step(0.6f);
    EXPECT_EQ(s->listMenu->getChildByTag(8)->getChildByTag(StageScene::kLockTag)->getOpacity(), 0);

    tapItem(s, 12);
    answerPopup(s, true);
    ASSERT_TRUE(deliverReplies());
    EXPECT_TRUE(showsText("코인이 부족합니다. 충전 후 재시도 해주세요."));
    EXPECT_EQ(serverCoins(), 50);
    EXPECT_FALSE(MemberInfo::LockStatusType_1_11);

    tapOfferButton(s);
    QKEnvironment::getInstance()->offerCoinUpdate(30, "오퍼월 적립"); // what the host reports
    ASSERT_TRUE(deliverReplies());
    EXPECT_TRUE(showsText("80 원"));
    EXPECT_EQ(serverCoins(), 80);
    backKey(); // the offer layer
    backKey(); // the list
    ASSERT_TRUE(untilMainMenu());
    EXPECT_NE(dynamic_cast<MainScene*>(find({MainScene::kLayerTag})), nullptr);
    backKey();
    EXPECT_EQ(host.count("JniAppExit"), 1u);
}

// A side that ignored its setting and kept the default alphabet would pass the first case and fail
// only in the second.
INSTANTIATE_TEST_SUITE_P(
    Alphabets, ReferenceFlowTest,
    ::testing::Values(AlphabetCase{"app_alphabet", QKBase64::kDefaultAlphabet},
                      AlphabetCase{"reversed_alphabet",
                                   "/+9876543210zyxwvutsrqponmlkjihgfedcbaZYXWVUTSRQPONMLKJIHGFEDCBA"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

} // namespace
} // namespace apptest
