/*
 * Checks the node tree and the director that runs it: child order, entering and leaving the stage,
 * object lifetime, and what happens to timers and actions when a node is removed. Lifetime tests
 * use nodes and scenes that write each event into a shared log, which is then compared line by
 * line. Drawing tests step a frame into a RecordingQueue. Frames run only when a test steps them,
 * so work put off to the next frame can be checked before and after.
 */
#include "EngineFixture.h"
#include "RecordingQueue.h"

#include "se/actions/Actions.h"
#include "se/base/Vector.h"
#include "se/core/Scheduler.h"
#include "se/render/GLView.h"
#include "se/scene/Layer.h"
#include "se/scene/LayerColor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace se::test {
namespace {

// Records its lifecycle into a shared log.
class LoggingNode : public Node {
public:
    // The node comes back autoreleased: unless something takes a reference, it dies when the pool
    // is next drained.
    static LoggingNode* create(std::vector<std::string>* log, std::string name) {
        auto* n = createAutoreleased<LoggingNode>();
        n->m_log = log;
        n->m_label = std::move(name);
        return n;
    }
    ~LoggingNode() override {
        // The pointer is null until create sets it, hence the check.
        if (m_log)
            m_log->push_back(m_label + " destroyed");
    }
    // Written after the base class has entered, while onExit writes before the base class leaves,
    // so both lines fall within the node's time on stage.
    void onEnter() override {
        Node::onEnter();
        m_log->push_back(m_label + " enter");
    }
    void onExit() override {
        m_log->push_back(m_label + " exit");
        Node::onExit();
    }

private:
    std::vector<std::string>* m_log = nullptr;
    std::string m_label;
};

// The scene counterpart of LoggingNode, needed because the director runs only a Scene. The log
// pointer is used unchecked, so instances must come from create.
class LoggingScene : public Scene {
public:
    static LoggingScene* create(std::vector<std::string>* log, std::string name) {
        auto* s = createAutoreleased<LoggingScene>();
        s->m_log = log;
        s->m_label = std::move(name);
        return s;
    }
    ~LoggingScene() override { m_log->push_back(m_label + " destroyed"); }
    void onEnter() override {
        Scene::onEnter();
        m_log->push_back(m_label + " enter");
    }
    void onExit() override {
        m_log->push_back(m_label + " exit");
        Scene::onExit();
    }

private:
    std::vector<std::string>* m_log = nullptr;
    std::string m_label;
};

using SceneGraphTest = EngineTest;

// The log outlives the director's teardown, which may still destroy logging nodes.
class LifecycleTest : public EngineTest {
protected:
    // As a fixture member it is destroyed after TearDown has run; a local of the test body would
    // be gone by then.
    std::vector<std::string> log;
};

std::vector<int> tagsOf(const Node* parent) {
    std::vector<int> tags;
    for (const Node* child : parent->getChildren())
        tags.push_back(child->getTag());
    return tags;
}

TEST_F(SceneGraphTest, ChildrenAreOrderedByZThenByOrderOfAddition) {
    Node* parent = Node::create();
    const struct {
        int z, tag;
    } adds[] = {{5, 1}, {0, 2}, {-3, 3}, {0, 4}, {5, 5}, {-3, 6}, {2147483647, 7}, {0, 8}};
    for (const auto& a : adds)
        parent->addChild(Node::create(), a.z, a.tag);
    EXPECT_EQ(tagsOf(parent), (std::vector<int>{3, 6, 2, 4, 8, 1, 5, 7}));

    // The new z takes effect at once, without a frame: tag 2 moves behind 4 and 8 but stays ahead
    // of the fives.
    parent->getChildByTag(2)->setLocalZOrder(1);
    EXPECT_EQ(tagsOf(parent), (std::vector<int>{3, 6, 4, 8, 2, 1, 5, 7}));
}

TEST_F(SceneGraphTest, NegativeZChildrenDrawBeforeTheirParent) {
    Scene* scene = runNewScene();
    LayerColor* parent = LayerColor::create({10, 0, 0, 255}, 10, 10);
    parent->addChild(LayerColor::create({20, 0, 0, 255}, 10, 10), 1);
    parent->addChild(LayerColor::create({30, 0, 0, 255}, 10, 10), -1);
    parent->addChild(LayerColor::create({40, 0, 0, 255}, 10, 10), 0);
    parent->addChild(LayerColor::create({50, 0, 0, 255}, 10, 10), -1);
    scene->addChild(parent);

    RecordingQueue queue;
    director().stepFrame(0.f, &queue);
    // The red value identifies each layer. The two with z -1 come first in order of addition, then
    // the parent, then z 0 and z 1.
    std::vector<int> reds;
    for (const auto& d : queue.drawn)
        reds.push_back(d.quad.bl.color.r);
    EXPECT_EQ(reds, (std::vector<int>{30, 50, 10, 40, 20}));
}

TEST_F(SceneGraphTest, TagLookupAndRemoval) {
    Node* parent = Node::create();
    Node* a = Node::create();
    Node* b = Node::create();
    parent->addChild(a, 0, 1001);
    parent->addChild(b, 0, 2001);
    EXPECT_EQ(parent->getChildByTag(1001), a);
    EXPECT_EQ(parent->getChildByTag(2001), b);
    EXPECT_EQ(parent->getChildByTag(7), nullptr);

    parent->removeChildByTag(1001);
    EXPECT_EQ(parent->getChildByTag(1001), nullptr);
    EXPECT_EQ(parent->getChildrenCount(), 1u);
    // Removing a tag that is not there leaves the count alone.
    parent->removeChildByTag(1001); // gone already: nothing happens
    EXPECT_EQ(parent->getChildrenCount(), 1u);

    // A node has one parent: adding it elsewhere while attached is refused.
    Node* other = Node::create();
    other->addChild(b);
    EXPECT_EQ(b->getParent(), parent);
    EXPECT_EQ(other->getChildrenCount(), 0u);
}

TEST_F(LifecycleTest, UnownedObjectsAreFreedAtTheEndOfTheFrame) {
    Scene* scene = runNewScene();
    scene->addChild(LoggingNode::create(&log, "child"));
    LoggingNode::create(&log, "loose");
    Vector<Node*> held;
    held.pushBack(LoggingNode::create(&log, "held"));

    // The end of the frame drains the pool. The loose node had no other owner, while the scene and
    // the Vector each hold a reference to theirs.
    step(0.016f);
    EXPECT_EQ(std::count(log.begin(), log.end(), "loose destroyed"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "child destroyed"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "held destroyed"), 0);

    // With the pool already drained this is the last reference, so the node is destroyed right
    // here and not at the next frame.
    held.clear();
    EXPECT_EQ(std::count(log.begin(), log.end(), "held destroyed"), 1);
    scene->removeAllChildren();
    EXPECT_EQ(std::count(log.begin(), log.end(), "child destroyed"), 1);
}

TEST_F(LifecycleTest, ReplacedSceneExitsAndIsReleasedAfterTheNewOneRuns) {
    director().runWithScene(LoggingScene::create(&log, "A"));
    step(0.016f);
    ASSERT_EQ(log, (std::vector<std::string>{"A enter"}));

    director().replaceScene(LoggingScene::create(&log, "B"));
    EXPECT_EQ(log.size(), 1u) << "the switch waits for the next frame";
    step(0.016f);
    // The old scene leaves before the new one enters, and is released only after that.
    EXPECT_EQ(log, (std::vector<std::string>{"A enter", "A exit", "B enter", "A destroyed"}));
    ASSERT_NE(director().getRunningScene(), nullptr);

    // Ending also waits for the next frame, which then lets go of the running scene.
    director().end();
    step(0.016f);
    EXPECT_EQ(log.back(), "B destroyed");
    EXPECT_EQ(director().getRunningScene(), nullptr);
}

TEST_F(LifecycleTest, ChildrenFollowTheirParentOnAndOffStage) {
    Scene* scene = runNewScene();
    Node* holder = Node::create();
    holder->addChild(LoggingNode::create(&log, "inner"));
    // The holder is not on stage yet, so its child has not entered either.
    EXPECT_TRUE(log.empty());

    scene->addChild(holder);
    EXPECT_TRUE(holder->isRunning());
    EXPECT_EQ(log, (std::vector<std::string>{"inner enter"}));

    // A reference of our own keeps the holder readable after its parent lets go.
    holder->retain();
    holder->removeFromParentAndCleanup(false);
    EXPECT_FALSE(holder->isRunning());
    EXPECT_EQ(log.back(), "inner exit");
    holder->release();
}

struct CleanupCase {
    const char* name;
    bool cleanup;
    // Two steps follow the re-adding, so work that was merely paused runs twice more and ends at 1
    // + 2 = 3; work that was cleaned up stays at 1.
    int runsAfterReAdd;
};

void PrintTo(const CleanupCase& c, std::ostream* os) {
    *os << c.name;
}

class CleanupTest : public EngineTest, public ::testing::WithParamInterface<CleanupCase> {};

// Off stage, work pauses; with cleanup it is gone for good.
TEST_P(CleanupTest, RemovalPausesOrStopsActionsAndScheduledWork) {
    Scene* scene = runNewScene();
    Node* node = Node::create();
    scene->addChild(node);
    int actionRuns = 0, timerRuns = 0;
    // The delay is as long as a step, so the callback comes round once per step, in pace with the
    // interval-0 timer that runs every frame.
    node->runAction(RepeatForever::create(
        Sequence::create({DelayTime::create(0.1f), CallFunc::create([&] { ++actionRuns; })})));
    node->schedule([&](float) { ++timerRuns; }, 0.f, "tick");
    step(0.1f);
    ASSERT_EQ(actionRuns, 1);
    ASSERT_EQ(timerRuns, 1);

    // The step above has drained the pool, so the parent holds the last reference: without this
    // one the removal would destroy the node. It is given back once the scene holds the node
    // again.
    node->retain();
    node->removeFromParentAndCleanup(GetParam().cleanup);
    step(0.1f, 3);
    EXPECT_EQ(actionRuns, 1);
    EXPECT_EQ(timerRuns, 1);
    // A paused action is still registered and counted; cleanup takes it off the list.
    EXPECT_EQ(node->getNumberOfRunningActions(), GetParam().cleanup ? 0u : 1u);

    scene->addChild(node);
    node->release();
    step(0.1f, 2);
    EXPECT_EQ(actionRuns, 1 + GetParam().runsAfterReAdd);
    EXPECT_EQ(timerRuns, 1 + GetParam().runsAfterReAdd);
}

INSTANTIATE_TEST_SUITE_P(Removal, CleanupTest,
                         ::testing::Values(CleanupCase{"WithCleanup", true, 0},
                                           CleanupCase{"WithoutCleanup", false, 2}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(SceneGraphTest, NodeReleasedWithoutCleanupLeavesNoTimerBehind) {
    Scene* scene = runNewScene();
    int runs = 0;
    {
        Node* node = Node::create();
        scene->addChild(node);
        node->schedule([&](float) { ++runs; }, 0.f, "tick");
        // Cleanup is not asked for, so the removal itself does not cancel the timer; it still must
        // not run in the frames below.
        node->removeFromParentAndCleanup(false); // destroyed here: nothing else holds it
    }
    step(0.1f, 2);
    EXPECT_EQ(runs, 0);
}

// Nodes reach their timers and actions through the scene context, which needs no director:
// work started before one exists runs in its frames, and a reset drops it with or without one.
TEST(SceneContextTest, WorkStartedBeforeADirectorRunsInItsFramesAndResetDropsIt) {
    // No fixture is used here, so the test clears the director itself. The RefPtr keeps the node
    // alive through the reset and the draining of the pool.
    Director::reset();
    RefPtr<Node> node(Node::create());
    int ticks = 0;
    node->schedule([&](float) { ++ticks; }, 0.f, "tick");
    node->runAction(MoveBy::create(1.f, {10, 0}));
    // Scheduling must not create a director on the side. This has to be checked before getInstance
    // below, which does create one.
    EXPECT_FALSE(Engine::current().has(Engine::Slot::Director));

    Scene* scene = Scene::create();
    Director::getInstance().runWithScene(scene);
    scene->addChild(node.get());
    Director::getInstance().stepFrame(0.5f);
    EXPECT_EQ(ticks, 1);
    // Half of a one-second move by 10.
    EXPECT_FLOAT_EQ(node->getPositionX(), 5);

    Director::reset();
    RefPtr<Node> loose(Node::create());
    loose->runAction(MoveBy::create(1.f, {10, 0}));
    loose->schedule([&](float) { ++ticks; }, 0.f, "tick");
    ASSERT_FALSE(Engine::current().has(Engine::Slot::Director));
    // There is no director to tear down this time, yet the timer and action must be dropped all
    // the same.
    Director::reset();
    EXPECT_EQ(loose->getNumberOfRunningActions(), 0u);
    EXPECT_FALSE(loose->isScheduled("tick"));
}

TEST_F(SceneGraphTest, LayerIsWindowSizedAndPositionedByItsCorner) {
    Layer* layer = Layer::create();
    EXPECT_EQ(layer->getContentSize(), Size(720, 1280));
    layer->setPosition(10, 20);
    // A layer's position is its bottom-left corner: the box starts at (10, 20) with no shift for
    // an anchor.
    EXPECT_EQ(layer->getBoundingBox(), Rect(10, 20, 720, 1280));

    LayerColor* band = LayerColor::create({183, 183, 183, 255}, 720, 126);
    EXPECT_EQ(band->getContentSize(), Size(720, 126));
    EXPECT_EQ(band->getOpacity(), 255);
    // Without a size the layer covers the window, and the colour's alpha becomes its opacity.
    LayerColor* dim = LayerColor::create({0, 0, 0, 190});
    EXPECT_EQ(dim->getContentSize(), Size(720, 1280));
    EXPECT_EQ(dim->getOpacity(), 190);
}

TEST_F(SceneGraphTest, ColourLayerDrawsOneSolidQuadOverItsContent) {
    Scene* scene = runNewScene();
    LayerColor* layer = LayerColor::create({35, 35, 35, 230}, 720, 69);
    layer->setPosition(0, 256);
    scene->addChild(layer);
    // Resized after it was added: the quad must follow the new 100 × 50 and not the size given at
    // creation.
    layer->setContentSize({100, 50});

    RecordingQueue queue;
    director().stepFrame(0.f, &queue);
    ASSERT_EQ(queue.totalQuads(), 1u);
    // A plain colour has no texture, so its quad is counted under null.
    EXPECT_EQ(queue.quadCount(nullptr), 1u);
    EXPECT_EQ(quadBounds(queue.drawn[0].quad), Rect(0, 256, 100, 50));
    EXPECT_EQ(queue.drawn[0].quad.tr.color, (Color4B{35, 35, 35, 230}));

    layer->setOpacity(0); // fully transparent layers cost nothing
    // Otherwise the quad from the first frame would still be counted.
    queue.clear();
    director().stepFrame(0.f, &queue);
    EXPECT_EQ(queue.totalQuads(), 0u);
}

TEST_F(SceneGraphTest, DirectorWindowSizeComesFromTheViewOrTheDefault) {
    EXPECT_EQ(director().getWinSize(), Size(720, 1280));
    director().setWinSizeWithoutView({480, 800});
    EXPECT_EQ(director().getWinSize(), Size(480, 800));

    RefPtr<GLView> view = makeRef<GLView>();
    view->setFrameSize(1080, 1920);
    view->setDesignResolutionSize(720, 1280, ResolutionPolicy::ShowAll);
    director().setOpenGLView(view.get());
    // Once a view is set, its design size is reported, neither the 480 × 800 set before nor the
    // 1080 × 1920 frame.
    EXPECT_EQ(director().getWinSize(), Size(720, 1280));

    director().setAnimationInterval(1.f / 60.f);
    EXPECT_FLOAT_EQ(director().getAnimationInterval(), 0.016666668f);
    director().setDisplayStats(false);
    EXPECT_FALSE(director().isDisplayStats());
}

TEST_F(SceneGraphTest, StoppedAnimationRunsNoFrames) {
    runNewScene();
    int runs = 0;
    // The fixture serves as the timer's target, the key by which it is unscheduled at the end,
    // before the counter it captures goes out of scope.
    director().getScheduler().schedule([&](float) { ++runs; }, this, 0.f, Scheduler::REPEAT_FOREVER, 0.f,
                                       false, "t");
    director().stopAnimation();
    step(0.1f, 3);
    EXPECT_EQ(runs, 0);
    director().startAnimation();
    step(0.1f);
    // One run and not four: the frames skipped while stopped are not made up.
    EXPECT_EQ(runs, 1);
    director().getScheduler().unscheduleAllForTarget(this);
}

} // namespace
} // namespace se::test
