/*
 * Runs one set of scene checks against the cases that categoryCases() supplies, then one extra
 * check on StageScene4 alone. A case gives the scene factory, layer tag, screen codes and item
 * data. A test sets the server's canned reply first, acts through touches or the back key, and
 * calls deliverReplies() before it looks at the outcome. Results are read from the scene's nodes,
 * from the screen code in the QKEnvironment singleton and from the recorded host calls. Coins and
 * purchase flags live in MemberInfo's static members, outside the scene, so a test sets them
 * before it builds the list.
 */
#include "StageFixture.h"

#include "base/Engine.h"
#include "net/QKBase64.h"
#include "net/Stores.h"
#include "shell/QKEnvironment.h"

#include <algorithm>
#include <cstdio>

namespace apptest {
namespace {

class StageSceneTest : public StageFixture, public ::testing::WithParamInterface<CategoryCase> {
protected:
    // The category opened and its overlay closed: the list is usable.
    StageScene* openList() {
        run(GetParam().createScene());
        StageScene* s = stage(GetParam().layerTag);
        // An ASSERT_ macro returns without a value, so it can't stand in a function that returns a
        // pointer. A missing layer is recorded as a failure here and null goes on to the caller.
        EXPECT_NE(s, nullptr);
        if (s)
            closeOverlay(s);
        return s;
    }

    int code() { return QKEnvironment::getInstance()->getCurSceneScreen(); }

    // Fills the case's printf pattern, which must take exactly one int, and gives the key that the
    // texture cache is searched with. A path over 127 characters would be cut short and miss its
    // cache entry.
    static std::string itemView(int n) {
        char path[128];
        std::snprintf(path, sizeof path, GetParam().itemViewPattern, n);
        return path;
    }

    // Opens the purchase popup of the first paid item and presses "구매".
    StageScene* buyFirstPaidItem(const std::string& reply) {
        // The reply has to be in place before the popup is answered, since that answer sends the
        // request. The reply isn't processed on return: callers still call deliverReplies().
        server.setReply(reply);
        StageScene* s = openList();
        tapItem(s, GetParam().paidTags[0]);
        answerPopup(s, true);
        return s;
    }

    // The item itself must exist, as its pointer is used unchecked. Null comes back when the item
    // carries no lock, which the lock mark test depends on.
    static se::Node* lockOf(StageScene* s, int tag) {
        return s->listMenu->getChildByTag(tag)->getChildByTag(StageScene::kLockTag);
    }
};

TEST_P(StageSceneTest, GridPositionsInTheTableOrder) {
    run(GetParam().createScene());
    StageScene* s = stage(GetParam().layerTag);
    ASSERT_NE(s, nullptr);
    // Item tags start at 1 and the grid table at 0, so item 1 is compared with grid[0].
    for (int n = 1; n <= GetParam().items; ++n) {
        se::Node* item = s->listMenu->getChildByTag(n);
        ASSERT_NE(item, nullptr) << n;
        EXPECT_EQ(item->getPosition(), GetParam().grid[size_t(n - 1)]) << "item " << n;
        EXPECT_EQ(item->getContentSize(), se::Size(189, 189)) << "item " << n;
    }
    // The layer with tag 5001 must have a child one tag past its items; on the other layers that
    // tag must be free.
    EXPECT_EQ(s->listMenu->getChildByTag(GetParam().items + 1) != nullptr, GetParam().layerTag == 5001);
}

TEST_P(StageSceneTest, LockMarksOnTheUnboughtPaidItemsOnly) {
    // First with nothing bought, then with the first paid item bought.
    for (bool firstBought : {false, true}) {
        *MemberInfo::lockFlagForType(GetParam().typeCodes[0]) = firstBought;
        run(GetParam().createScene());
        StageScene* s = stage(GetParam().layerTag);
        ASSERT_NE(s, nullptr);
        for (int n = 1; n <= GetParam().items; ++n) {
            const auto paid = std::find(GetParam().paidTags.begin(), GetParam().paidTags.end(), n);
            // With paidTags {4, 7}, for example, the first pass expects locks on 4 and 7 and the
            // second on 7 alone.
            const bool locked =
                paid != GetParam().paidTags.end() && !(firstBought && paid == GetParam().paidTags.begin());
            // The cast of a null pointer is null, so an item without a lock and one whose lock
            // isn't a sprite both count as unlocked.
            auto* lock = dynamic_cast<se::Sprite*>(lockOf(s, n));
            ASSERT_EQ(lock != nullptr, locked) << "item " << n << (firstBought ? " (first bought)" : "");
            if (lock) {
                // Only reached for a paid item, so the distance is a valid index; lockImages runs
                // parallel to paidTags.
                const size_t i = size_t(paid - GetParam().paidTags.begin());
                EXPECT_EQ(lock->getFileName(), GetParam().lockImages[i]);
                EXPECT_EQ(lock->getPosition(), se::Vec2(0, 0));
            }
        }
        // Resets the director so that the next pass builds its list anew under the changed flag.
        se::Director::reset();
        step();
    }
}

TEST_P(StageSceneTest, OverlayHoldsTheListUntilItsCloseButton) {
    MemberInfo::Coin = 1200;
    run(GetParam().createScene());
    StageScene* s = stage(GetParam().layerTag);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(code(), GetParam().overlayCode);
    EXPECT_EQ(host.count("JniShowFullBanner"), 1u);
    EXPECT_TRUE(showsText("1,200 원"));
    // The same tap is repeated after the overlay closes and then opens the item, so the lack of a
    // view here is down to the overlay.
    tapItem(s, 3);
    EXPECT_FALSE(s->contentsBg->isVisible());

    closeOverlay(s);
    EXPECT_EQ(code(), GetParam().listCode);
    EXPECT_EQ(s->infoLayer, nullptr);
    // The count covers the whole test, so the tap made under the overlay played no click.
    EXPECT_EQ(effectPlays(kClickSound), 1);
    tapItem(s, 3);
    EXPECT_EQ(code(), GetParam().itemViewCode);
    EXPECT_TRUE(s->contentsBg->isVisible());
    EXPECT_EQ(host.count("JniAdmobInterstitialLoad"), 1u);
}

TEST_P(StageSceneTest, ItemViewShowsTheTouchedItemFromTheCache) {
    StageScene* s = openList();
    // The tapped item has to open its view and not a purchase popup, so layer 5001 uses item 2
    // where the others use item 1.
    const int free1 = GetParam().layerTag == 5001 ? 2 : 1;
    for (int n : {free1, 3}) {
        tapItem(s, n);
        // Compares texture pointers: the sprite must share the cached object. Two nulls would also
        // be equal, hence the separate check for null below.
        EXPECT_EQ(s->contentsSprite->getTexture(),
                  se::Engine::current().textures().getTextureForKey(itemView(n)));
        ASSERT_NE(s->contentsSprite->getTexture(), nullptr);
        backKey();
        EXPECT_EQ(code(), GetParam().listCode);
        EXPECT_FALSE(s->contentsBg->isVisible());
    }
    EXPECT_EQ(host.count("JniShowFullBanner"), 3u); // entry and each close
}

TEST_P(StageSceneTest, CancelSendsNothingAndBuySendsOneRequest) {
    // The last entries of paidTags and typeCodes belong to the same item, as the two lists run
    // parallel.
    const int tag = GetParam().paidTags.back();
    const int type = GetParam().typeCodes.back();
    server.setReply("{\"result\":1,\"Coin\":200,\"Type\":" + std::to_string(type) + "}");
    StageScene* s = openList();

    tapItem(s, tag);
    ASSERT_NE(s->popup, nullptr);
    // The popup is tagged with the purchase type, not with the item's tag.
    EXPECT_EQ(s->popup->popupTag, type);
    EXPECT_EQ(code(), StageScene::kPurchaseCode);
    EXPECT_FALSE(s->listMenu->isEnabled());
    backKey(); // nothing at 800001
    EXPECT_NE(s->popup, nullptr);
    answerPopup(s, false);
    EXPECT_EQ(s->popup, nullptr);
    EXPECT_EQ(code(), GetParam().listCode);
    EXPECT_TRUE(s->listMenu->isEnabled());

    server.holdReplies(); // the request stays pending until the checks below are done
    tapItem(s, tag);
    answerPopup(s, true);
    EXPECT_TRUE(s->progressSprite->isVisible());
    EXPECT_FALSE(s->listMenu->isEnabled());
    EXPECT_EQ(code(), StageScene::kPurchaseCode);
    // Waits until the request has reached the server; otherwise the back key could be tried before
    // anything was pending.
    server.waitForRequests(1);
    backKey(); // nothing while the request is pending
    EXPECT_EQ(code(), StageScene::kPurchaseCode);
    server.releaseReplies();
    ASSERT_TRUE(deliverReplies());

    const std::vector<RecordingServer::Seen> seen = server.seen();
    ASSERT_EQ(seen.size(), 1u); // the cancelled popup sent nothing
    EXPECT_EQ(seen[0].path, "/Sorvane/UpdateCoinPurchase.jsp");
    // The whole body is compared, so field order counts too. The expected ID goes through QKBase64
    // as well, which means the encoder's own output isn't tested here.
    EXPECT_EQ(seen[0].body, "MemberID=" + QKBase64::getInstance()->Base64Encode("member-1") +
                                "&Type=" + std::to_string(type));
    EXPECT_NE(s->listMenu->getChildByTag(tag), nullptr);
}

TEST_P(StageSceneTest, SuccessFadesTheLockAndShowsTheNewBalance) {
    const int tag = GetParam().paidTags[0];
    StageScene* s = buyFirstPaidItem(
        "{\"result\":1,\"Coin\":1900,\"Type\":" + std::to_string(GetParam().typeCodes[0]) + "}");
    ASSERT_TRUE(deliverReplies());
    EXPECT_FALSE(s->progressSprite->isVisible());
    EXPECT_TRUE(s->listMenu->isEnabled());
    EXPECT_EQ(code(), GetParam().listCode);
    EXPECT_TRUE(showsText("1,900 원"));
    EXPECT_EQ(effectPlays(kLevelUpSound), 1);

    // The lock is still a child of the item after the purchase: it fades out but isn't removed, so
    // the pointer stays usable through the steps below.
    se::Node* lock = lockOf(s, tag);
    ASSERT_NE(lock, nullptr);
    // The fade must be partway after this quarter second and finished after 0.3 more, 0.55 seconds
    // in all.
    step(0.25f);
    EXPECT_GT(lock->getOpacity(), 0);
    EXPECT_LT(lock->getOpacity(), 255);
    step(0.3f);
    EXPECT_EQ(lock->getOpacity(), 0);

    tapItem(s, tag); // bought now: the item view, no popup
    EXPECT_EQ(s->popup, nullptr);
    EXPECT_EQ(code(), GetParam().itemViewCode);
}

// One unsuccessful reply with the toast it must raise; name only labels the failure messages.
struct FailureCase {
    const char* name;
    const char* reply;
    const char* toast;
};

// Inherits the helpers but not the tests: gtest registers TEST_P bodies by suite name, so this
// suite runs just its own and needs its own instantiation.
class StageFailureTest : public StageSceneTest {};

TEST_P(StageFailureTest, FailuresShowTheirToastAndChangeNothing) {
    for (const FailureCase& f :
         {FailureCase{"shortage", "{\"result\":-100,\"Coin\":40}",
                      "코인이 부족합니다. 충전 후 재시도 해주세요."},
          FailureCase{"no usable reply", "not json", "통신중 오류가 발생하였습니다. 재시도 해주세요."},
          FailureCase{"other result", "{\"result\":-4}", "통신중 오류가 발생하였습니다. 재시도 해주세요."}}) {
        // Differs from the 40 in the shortage reply, so the "150 원" check below shows that a
        // failed purchase leaves the displayed balance alone.
        MemberInfo::Coin = 150;
        StageScene* s = buyFirstPaidItem(f.reply);
        ASSERT_TRUE(deliverReplies()) << f.name;
        EXPECT_TRUE(showsText(f.toast)) << f.name;
        EXPECT_TRUE(showsText("150 원")) << f.name;
        EXPECT_EQ(lockOf(s, GetParam().paidTags[0])->getOpacity(), 255) << f.name;
        EXPECT_EQ(code(), GetParam().listCode) << f.name;
        EXPECT_TRUE(s->listMenu->isEnabled()) << f.name;
        EXPECT_FALSE(s->progressSprite->isVisible()) << f.name;
        EXPECT_EQ(effectPlays(kLevelUpSound), 0) << f.name;
        se::Director::reset();
        step();
    }
}

TEST_P(StageSceneTest, OfferLayerRoundTripAsksForAPointCheckEachWay) {
    StageScene* s = openList();
    tapOfferButton(s);
    EXPECT_EQ(code(), GetParam().offerCode);
    ASSERT_NE(s->offerLayer, nullptr);
    EXPECT_EQ(s->offerLayer->getParent(), s);
    EXPECT_FALSE(s->listMenu->isEnabled());
    EXPECT_EQ(host.count("JniOfferWallPointCheck"), 1u);

    // The offer layer's close button is its menu's first item.
    tapNode(s->offerLayer->menu->getChildren().at(0));
    EXPECT_EQ(s->offerLayer, nullptr);
    EXPECT_EQ(code(), GetParam().listCode);
    EXPECT_TRUE(s->listMenu->isEnabled());
    EXPECT_EQ(host.count("JniOfferWallPointCheck"), 2u);
}

TEST_P(StageSceneTest, OfferWallCreditRefreshesTheListOrOfferLayerOnly) {
    server.setReply("{\"result\":1,\"Coin\":330}");
    StageScene* s = openList();
    // The first argument is the credit, while the reply carries the new balance. The replies are
    // made to agree: 330 + 1030 = 1360, then 1360 + 40 = 1400.
    QKEnvironment::getInstance()->offerCoinUpdate(30, "오퍼월 적립");
    ASSERT_TRUE(deliverReplies());
    EXPECT_TRUE(showsText("330 원"));

    tapOfferButton(s);
    server.setReply("{\"result\":1,\"Coin\":1360}");
    QKEnvironment::getInstance()->offerCoinUpdate(1030, "동영상 광고 적립");
    ASSERT_TRUE(deliverReplies());
    EXPECT_TRUE(showsText("1,360 원"));
    backKey();

    tapItem(s, GetParam().layerTag == 5001 ? 2 : 1); // item view: not refreshed
    server.setReply("{\"result\":1,\"Coin\":1400}");
    QKEnvironment::getInstance()->offerCoinUpdate(40, "오퍼월 적립");
    ASSERT_TRUE(deliverReplies());
    // The stored balance moves on to 1400 although the label still reads 1,360, so the credit is
    // kept even when the display isn't refreshed.
    EXPECT_EQ(MemberInfo::Coin, 1400);
    EXPECT_TRUE(showsText("1,360 원"));
}

// A credit the server's store failed to make stays with the app, which sends it again, under
// the same id, when the offer layer opens and when it closes; the member hears of it once it is made.
TEST_P(StageSceneTest, OfferLayerOpeningAndClosingSendAFailedCreditAgain) {
    // This failing reply stays in force for the first send and for the one made when the offer
    // layer opens. It is replaced just before the close.
    server.setReply("{\"result\":-500}", 500);
    StageScene* s = openList();
    QKEnvironment::getInstance()->offerCoinUpdate(30, "오퍼월 적립");
    ASSERT_TRUE(deliverReplies());
    tapOfferButton(s);
    ASSERT_TRUE(deliverReplies());
    server.setReply("{\"result\":1,\"Coin\":330}");
    tapNode(s->offerLayer->menu->getChildren().at(0)); // close
    ASSERT_TRUE(deliverReplies());

    std::vector<std::string> bodies;
    for (const RecordingServer::Seen& seen : server.seen())
        if (seen.path == "/Sorvane/SorvaneUpdateCoin.jsp")
            bodies.push_back(seen.body);
    // One send for the credit itself, one for the opening and one for the closing.
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_EQ(bodies[1], bodies[0]);
    EXPECT_EQ(bodies[2], bodies[0]);
    // Without this check, three equal bodies that all lacked an ID would pass.
    EXPECT_NE(bodies[0].find("&CreditID="), std::string::npos) << bodies[0];
    EXPECT_EQ(host.count("JniShowAlertDialog"), 1u);
    EXPECT_TRUE(showsText("330 원"));
}

INSTANTIATE_TEST_SUITE_P(Categories, StageSceneTest, ::testing::ValuesIn(categoryCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Categories, StageFailureTest, ::testing::ValuesIn(categoryCases()), caseName);

class StageScene4Test : public StageFixture {};

TEST_F(StageScene4Test, CharacterButtonOnlyClicks) {
    run(StageScene4::createScene());
    StageScene* s = stage(5001);
    closeOverlay(s);
    // Drops what opening the list and closing its overlay recorded, so that the single click and
    // the empty call list below belong to the character button.
    host.clear();
    se::AudioPlayer::getInstance()->clearRecord();
    se::Node* character = s->listMenu->getChildByTag(StageScene::kCharacterTag);
    ASSERT_NE(character, nullptr);
    EXPECT_EQ(character->getPosition(), se::Vec2(318, 662));
    tapNode(character);
    EXPECT_EQ(effectPlays(kClickSound), 1);
    EXPECT_TRUE(s->listMenu->isEnabled());
    EXPECT_EQ(s->popup, nullptr);
    EXPECT_FALSE(s->contentsBg->isVisible());
    EXPECT_EQ(QKEnvironment::getInstance()->getCurSceneScreen(), 5001);
    EXPECT_TRUE(host.calls().empty());
}

} // namespace
} // namespace apptest
