#include "StageFixture.h"

#include "app/shell/QKEnvironment.h"

namespace apptest {
namespace {

// The offer layer on a list scene, with the wall clock in the test's hand.
class OfferLayerTest : public StageFixture {
protected:
    void SetUp() override {
        StageFixture::SetUp();
        OfferLayer::setWallClock([this] { return nowMs; });
        run(StageScene1::createScene());
        list = stage(2001);
        closeOverlay(list);
        tapOfferButton(list);
        layer = list->offerLayer;
        ASSERT_NE(layer, nullptr);
        host.clear();
        se::AudioPlayer::getInstance()->clearRecord();
    }
    void TearDown() override {
        OfferLayer::setWallClock(nullptr);
        StageFixture::TearDown();
    }

    // Menu items in order: close, offer wall, video.
    se::Node* button(int i) { return layer->menu->getChildren().at(size_t(i)); }

    std::vector<int> offersAsked() {
        std::vector<int> kinds;
        for (const RecordingHost::Call& c : host.callsTo("JniShowOffer"))
            kinds.push_back(c.number(0));
        return kinds;
    }

    long long nowMs = 5'000'000;
    StageScene* list = nullptr;
    OfferLayer* layer = nullptr;
};

struct KindCase {
    const char* name;
    int button;
    int kind;
};
void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.name;
}

class OfferKindTest : public OfferLayerTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(OfferKindTest, OneShowOfferATenthOfASecondAfterThePress) {
    tapNode(button(GetParam().button)); // one frame of 1/60 s
    EXPECT_EQ(effectPlays(kClickSound), 1);
    EXPECT_TRUE(offersAsked().empty());
    step(0.07f);
    EXPECT_TRUE(offersAsked().empty());
    step(0.02f); // 0.107 s after the press
    EXPECT_EQ(offersAsked(), std::vector<int>{GetParam().kind});
    step(0.5f, 4);
    EXPECT_EQ(offersAsked(), std::vector<int>{GetParam().kind});
}

INSTANTIATE_TEST_SUITE_P(Kinds, OfferKindTest,
                         ::testing::Values(KindCase{"offer_wall", 1, 0}, KindCase{"video", 2, 1}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(OfferLayerTest, ButtonsIgnoreTouchesFor1000MsOfWallClock) {
    tapNode(button(1));
    // Engine time runs on, the wall clock does not: still disabled.
    step(0.5f, 10);
    EXPECT_FALSE(layer->menu->isEnabled());
    for (int i : {0, 1, 2})
        tapNode(button(i));
    EXPECT_EQ(offersAsked().size(), 1u);
    EXPECT_EQ(list->offerLayer, layer); // the close button did nothing

    nowMs += 999;
    step();
    EXPECT_FALSE(layer->menu->isEnabled());
    nowMs += 1;
    step();
    EXPECT_TRUE(layer->menu->isEnabled());
    tapNode(button(2));
    step(0.2f);
    EXPECT_EQ(offersAsked(), (std::vector<int>{0, 1}));
}

TEST_F(OfferLayerTest, TheTimerCountsWhileInTheBackgroundAndAppliesOnTheFirstFrameBack) {
    tapNode(button(1));
    step(0.2f);
    se::Director::getInstance().stopAnimation(); // the host's offer screen has the app in the background
    nowMs += 1500;
    step(1.0f / 60, 5);
    EXPECT_FALSE(layer->menu->isEnabled()); // no frame has run
    se::Director::getInstance().startAnimation();
    step();
    EXPECT_TRUE(layer->menu->isEnabled());
}

TEST_F(OfferLayerTest, BackWithinTheWaitLeavesNothingThatReachesTheFreedLayer) {
    se::WeakRef<OfferLayer> watched(layer);
    tapNode(button(1));
    backKey();
    EXPECT_EQ(QKEnvironment::getInstance()->getCurSceneScreen(), 2001);
    EXPECT_EQ(list->offerLayer, nullptr);
    EXPECT_TRUE(list->listMenu->isEnabled());
    step(1.0f / 60, 2);
    ASSERT_EQ(watched.get(), nullptr); // freed
    // Past both the 0.1 s call and the 1000 ms: under AddressSanitizer a touch of the freed
    // layer would stop the test here.
    nowMs += 2000;
    step(0.2f, 3);
    EXPECT_TRUE(offersAsked().empty());
    EXPECT_TRUE(list->listMenu->isEnabled());
    EXPECT_EQ(host.count("JniOfferWallPointCheck"), 1u);
}

TEST_F(OfferLayerTest, CloseButtonTellsTheDelegateOnceAfterLeaving) {
    struct Probe final : OfferLayerDelegate {
        int closes = 0;
        se::WeakRef<OfferLayer> layer;
        bool attached = false;
        void onOfferLayerClose() override {
            ++closes;
            attached = layer.get() && layer->getParent();
        }
    } probe;
    probe.layer = layer;
    layer->delegate = &probe;
    tapNode(button(0));
    EXPECT_EQ(probe.closes, 1);
    EXPECT_FALSE(probe.attached);
    EXPECT_EQ(effectPlays(kClickSound), 1);

    OfferLayer* orphan = OfferLayer::create(); // a null delegate just closes
    list->addChild(orphan, 5);
    se::WeakRef<OfferLayer> watched(orphan);
    step();
    tapNode(orphan->menu->getChildren().at(0));
    step();
    EXPECT_EQ(watched.get(), nullptr);
}

} // namespace
} // namespace apptest
