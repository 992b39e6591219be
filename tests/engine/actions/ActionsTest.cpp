/*
 * Runs actions on nodes under a stepped clock and checks what they leave behind. The StepCase
 * table goes through one parameterized body, which puts a fresh node on a running scene, starts
 * the case's actions, steps a fixed number of frames and then checks the node. The
 * ActionTimingTest cases look at what a single end state cannot show: the frame in which a
 * callback fires, time carried from one action into the next, and actions that stop or remove
 * their own node.
 */
#include "../scene/EngineFixture.h"

#include "se/actions/Actions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace se::test {
namespace {

// One stepped-time case: build actions on a running node, step, then check.
struct StepCase {
    // Becomes the end of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    std::function<void(Node*)> start;
    float dt;
    int frames;
    std::function<void(Node*)> check;
};

// GoogleTest finds this by argument-dependent lookup and prints the name of a failing case instead
// of the struct's raw bytes.
void PrintTo(const StepCase& c, std::ostream* os) {
    *os << c.name;
}

class SteppedActionTest : public EngineTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(SteppedActionTest, EndsWhereItShould) {
    const StepCase& c = GetParam();
    Node* node = Node::create();
    runNewScene()->addChild(node);
    c.start(node);
    step(c.dt, c.frames);
    c.check(node);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SteppedActionTest,
    ::testing::Values(
        StepCase{"FadeOutEndsAtExactlyZero", [](Node* n) { n->runAction(FadeOut::create(0.5f)); }, 1.f / 60,
                 31,
                 [](Node* n) {
                     // 31 frames of 1/60 s come to about 0.517 s, one frame past the 0.5 s fade,
                     // so rounding in the summed time cannot leave it unfinished.
                     EXPECT_EQ(n->getOpacity(), 0);
                     EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
                 }},
        StepCase{"FadeOutHalfwayIsHalf", [](Node* n) { n->runAction(FadeOut::create(0.5f)); }, 0.25f, 1,
                 [](Node* n) { EXPECT_NEAR(n->getOpacity(), 128, 1); }},
        StepCase{"FadeToAndFadeInReachTheirTargets",
                 [](Node* n) {
                     // Two frames of 0.05 s end the fade at 0.1 s. The delay behind it keeps the
                     // sequence running while the opacity is checked.
                     n->setOpacity(0);
                     n->runAction(Sequence::create({FadeTo::create(0.1f, 230), DelayTime::create(2.f)}));
                 },
                 0.05f, 2, [](Node* n) { EXPECT_EQ(n->getOpacity(), 230); }},
        StepCase{"FadeInFromZero",
                 [](Node* n) {
                     n->setOpacity(0);
                     n->runAction(FadeIn::create(1.5f));
                 },
                 0.1f, 15, [](Node* n) { EXPECT_EQ(n->getOpacity(), 255); }},
        StepCase{"RotateByEndsAtExactlyItsAngle", [](Node* n) { n->runAction(RotateBy::create(1.f, 260)); },
                 1.f / 60, 61, [](Node* n) { EXPECT_EQ(n->getRotation(), 260.f); }},
        StepCase{"RotateForeverKeepsTurning",
                 [](Node* n) { n->runAction(RepeatForever::create(RotateBy::create(1.f, 260))); }, 0.25f, 10,
                 [](Node* n) {
                     // 10 frames of 0.25 s make 2.5 rounds of 260 degrees, 650 in total: the angle
                     // is not wrapped at 360, and a new round goes on from where the last one
                     // ended.
                     EXPECT_NEAR(n->getRotation(), 650.f, 1e-3);
                     EXPECT_EQ(n->getNumberOfRunningActions(), 1u);
                 }},
        StepCase{"JumpByEndsWhereItStarted",
                 [](Node* n) {
                     // 16 frames of 0.1 s run past the 1.5 s jump. With a zero delta it must land
                     // on the exact start, with nothing left of the arc.
                     n->setPosition(471, 1008);
                     n->runAction(JumpBy::create(1.5f, Vec2(0, 0), 50, 1));
                 },
                 0.1f, 16, [](Node* n) { EXPECT_EQ(n->getPosition(), Vec2(471, 1008)); }},
        StepCase{"JumpByPeaksHalfway",
                 [](Node* n) {
                     // 3 frames of 0.25 s are 0.75 s, half the jump, where its single arc is at
                     // full height: 1008 + 50 = 1058.
                     n->setPosition(471, 1008);
                     n->runAction(JumpBy::create(1.5f, Vec2(0, 0), 50, 1));
                 },
                 0.25f, 3, [](Node* n) { EXPECT_NEAR(n->getPositionY(), 1058.f, 1e-3); }},
        StepCase{"JumpByWithADeltaLandsOnIt",
                 [](Node* n) { n->runAction(JumpBy::create(1.f, Vec2(30, -20), 10, 3)); }, 0.2f, 5,
                 [](Node* n) { EXPECT_EQ(n->getPosition(), Vec2(30, -20)); }},
        StepCase{"SpawnRunsTogetherAndEndsWithTheLongest",
                 [](Node* n) {
                     n->runAction(Spawn::create({RotateBy::create(0.5f, 90), FadeOut::create(1.f)}));
                 },
                 0.25f, 2,
                 [](Node* n) {
                     // At 0.5 s the rotation is done but the 1 s fade is halfway, at 255 * 0.5 =
                     // 127.5, so the spawn still counts as one running action.
                     EXPECT_EQ(n->getRotation(), 90.f);
                     EXPECT_NEAR(n->getOpacity(), 128, 1);
                     EXPECT_EQ(n->getNumberOfRunningActions(), 1u);
                 }},
        StepCase{"ForeverBlinkCyclesThroughItsSteps",
                 [](Node* n) {
                     // The last 0.5 s is a third of the fade out, which leaves 255 * (1 - 0.5 /
                     // 1.5) = 170.
                     n->runAction(RepeatForever::create(Sequence::create(
                         {DelayTime::create(1.f), FadeOut::create(1.5f), FadeIn::create(1.5f)})));
                 },
                 0.5f, 11, // 5.5 s: one 4 s cycle, then 1 s of delay and 0.5 s of fading out
                 [](Node* n) { EXPECT_NEAR(n->getOpacity(), 170, 1); }}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

using ActionTimingTest = EngineTest;

// Counts its living instances, so that a test can tell a freed node from one that has merely left
// its parent.
struct Probe : Node {
    static int alive;
    Probe() { ++alive; }
    ~Probe() override { --alive; }
};
int Probe::alive = 0;

TEST_F(ActionTimingTest, CallbackAfterADelayFiresInTheFrameTheDelayEnds) {
    Node* node = Node::create();
    runNewScene()->addChild(node);
    std::vector<unsigned long> firedAt;
    node->runAction(Sequence::create(
        DelayTime::create(0.1f), CallFunc::create([&] { firedAt.push_back(director().getTotalFrames()); })));
    step(0.05f);
    EXPECT_TRUE(firedAt.empty());
    // This frame brings the time to 0.1 s, and the callback must run in it, not in the one after.
    step(0.05f);
    EXPECT_EQ(firedAt, (std::vector<unsigned long>{1})) << "fires in the second frame (frame index 1)";
    step(0.05f, 4);
    EXPECT_EQ(firedAt.size(), 1u);
}

TEST_F(ActionTimingTest, LeftoverTimeCarriesAcrossSeveralActionsInOneFrame) {
    Node* node = Node::create();
    runNewScene()->addChild(node);
    std::vector<std::string> order;
    node->runAction(
        Sequence::create({CallFunc::create([&] { order.push_back("a"); }), DelayTime::create(0.1f),
                          CallFunc::create([&] { order.push_back("b"); }), DelayTime::create(0.1f),
                          CallFunc::create([&] { order.push_back("c"); }), RotateBy::create(1.f, 100)}));
    // 0.45 s covers both delays of 0.1 s and leaves 0.25 s for the rotation, 100 * 0.25 = 25
    // degrees. The callbacks use up no time.
    step(0.45f);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_NEAR(node->getRotation(), 25.f, 1e-3) << "0.25 s of the rotation ran in the same frame";
}

TEST_F(ActionTimingTest, ActionsWaitWhileTheirNodeIsOffStage) {
    Node* node = Node::create();
    node->runAction(RotateBy::create(1.f, 90));
    step(0.5f);
    EXPECT_EQ(node->getRotation(), 0.f);
    runNewScene()->addChild(node);
    // The half second spent off stage is not caught up: 90 * 0.5 = 45.
    step(0.5f);
    EXPECT_EQ(node->getRotation(), 45.f);
}

TEST_F(ActionTimingTest, RemoveSelfInsideASequenceIsSafe) {
    Scene* scene = runNewScene();
    Probe* toast = createAutoreleased<Probe>();
    Node* line = Node::create();
    toast->addChild(line);
    scene->addChild(toast, 2147483647);
    bool after = false;
    toast->runAction(
        Sequence::create({FadeTo::create(0.1f, 230), DelayTime::create(2.f), FadeOut::create(0.3f),
                          RemoveSelf::create(), CallFunc::create([&] { after = true; })}));
    line->runAction(
        Sequence::create({FadeTo::create(0.1f, 230), DelayTime::create(2.f), FadeOut::create(0.3f)}));
    // The sequence takes 0.1 + 2 + 0.3 = 2.4 s, so 23 frames stop just short and the 24th ends the
    // fade and runs RemoveSelf. The child's own sequence ends in that same frame.
    step(0.1f, 23);
    EXPECT_EQ(toast->getParent(), scene) << "still there at 2.3 s";
    step(0.1f);
    EXPECT_EQ(Probe::alive, 0) << "removed (with its child) and released at the end of the frame";
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    EXPECT_FALSE(after) << "cleanup stopped the rest of the sequence";
    // Both node pointers are dead by now and must not be used. The extra frames would show an
    // action that still reached for them.
    step(0.1f, 3);
}

TEST_F(ActionTimingTest, CallbackThatStopsItsOwnNodeEndsTheForeverAction) {
    Node* node = Node::create();
    runNewScene()->addChild(node);
    int calls = 0;
    node->runAction(RepeatForever::create(Sequence::create(DelayTime::create(0.1f), CallFunc::create([&] {
                                                               ++calls;
                                                               // Stops the action from inside its own step. Left
                                                               // running, it would call again after another 0.1 s,
                                                               // within the five frames stepped below.
                                                               node->stopAllActions();
                                                           }))));
    step(0.1f, 5);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTimingTest, TaggedActionsCanBeFoundAndStopped) {
    Node* node = Node::create();
    runNewScene()->addChild(node);
    Action* spin = node->runAction(RepeatForever::create(RotateBy::create(1.f, 270)));
    spin->setTag(3);
    EXPECT_EQ(node->getActionByTag(3), spin);
    node->stopActionByTag(3);
    EXPECT_EQ(node->getActionByTag(3), nullptr);
    step(0.5f);
    EXPECT_EQ(node->getRotation(), 0.f);
}

} // namespace
} // namespace se::test
