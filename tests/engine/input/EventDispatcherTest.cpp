/*
 * Builds small node trees on a running scene, hangs listeners on them, sends touches and keys
 * through the dispatcher and compares a text log with the calls expected. The fixture's log is the
 * shared record: each logging listener appends its name, the phase and mostly the x position, so
 * one comparison checks who was called, in what order and with which location. Tests with tables
 * run one body over several tree shapes, listener states or keys. Other tests change the tree or
 * the listeners in the middle of a touch or a dispatch, where the order of calls decides the
 * outcome.
 */
#include "StageFixture.h"

#include "se/base/RefPtr.h"
#include "se/scene/Node.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace se::test {
namespace {

using Log = std::vector<std::string>;

// A touch listener that claims every touch and logs what reaches it.
EventListenerTouchOneByOne* loggingListener(Log& log, const std::string& name, bool swallow = true) {
    // The callbacks hold the log by reference and the name by value. The log must therefore
    // outlive the listener, while the string passed as name may be a temporary.
    auto* l = EventListenerTouchOneByOne::create();
    l->setSwallowTouches(swallow);
    // The x position is cut to an int, so a touch at 5 logs "began 5" and not "began 5.000000".
    // Returning true claims the touch, which is what brings the later phases to this listener.
    l->onTouchBegan = [&log, name](Touch* t, Event*) {
        log.push_back(name + " began " + std::to_string(int(t->getLocation().x)));
        return true;
    };
    l->onTouchMoved = [&log, name](Touch* t, Event*) {
        log.push_back(name + " moved " + std::to_string(int(t->getLocation().x)));
    };
    l->onTouchEnded = [&log, name](Touch* t, Event*) {
        log.push_back(name + " ended " + std::to_string(int(t->getLocation().x)));
    };
    l->onTouchCancelled = [&log, name](Touch*, Event*) { log.push_back(name + " cancelled"); };
    return l;
}

class EventDispatcherTest : public StageFixture {
protected:
    // Siblings with equal z are ordered by when they were added, so the order of addNode calls in
    // a test is part of its setup.
    Node* addNode(Node* parent, int z = 0) {
        Node* n = Node::create();
        parent->addChild(n, z);
        return n;
    }
    void listen(Node* node, const std::string& name, bool swallow = true) {
        dispatcher().addEventListenerWithSceneGraphPriority(loggingListener(log, name, swallow), node);
    }
    // Being a member of the fixture, it is destroyed after TearDown has reset the director, so
    // listeners dropped by that reset still refer to a living log.
    Log log;
};

// Which of two listening nodes is asked first, by how the scene graph orders them.
struct OrderCase {
    // Becomes the suffix of the test's name, so it must be unique within the table and contain no
    // spaces.
    const char* name;
    // When b is a child of a, zB orders it against its parent and not against the scene's other
    // children.
    int zA, zB;
    bool bIsChildOfA;
    const char* expectedFirst;
};

class TouchOrderTest : public EventDispatcherTest, public ::testing::WithParamInterface<OrderCase> {};

// Both listeners claim and swallow, so exactly one entry can appear and its name tells who was
// asked first. Node a is added before b, which makes b the upper one when their z values tie.
TEST_P(TouchOrderTest, TopMostNodeIsAskedFirst) {
    const OrderCase& c = GetParam();
    Node* a = addNode(scene, c.zA);
    Node* b = addNode(c.bIsChildOfA ? a : scene, c.zB);
    listen(a, "A");
    listen(b, "B");
    began(5, 5);
    ASSERT_EQ(log.size(), 1u) << "a swallowing listener stops the search";
    EXPECT_EQ(log[0], std::string(c.expectedFirst) + " began 5");
}

// A child lies above its parent unless its z is negative: with zA 0 and zB -1, b is under a and
// "A" is expected. In the last case a has z 2 and its child b has -5; b still sorts below a, so
// the answer is "A" again.
INSTANTIATE_TEST_SUITE_P(Cases, TouchOrderTest,
                         ::testing::Values(OrderCase{"LaterSiblingOnTop", 0, 0, false, "B"},
                                           OrderCase{"HigherZOnTop", 1, 0, false, "A"},
                                           OrderCase{"NegativeZBelow", 0, -1, false, "A"},
                                           OrderCase{"ChildAboveParent", 0, 0, true, "B"},
                                           OrderCase{"ChildWithNegativeZBelowParent", 0, -1, true, "A"},
                                           OrderCase{"ParentSiblingZDecides", 2, -5, true, "A"}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// The scene graph listener sits on a node with z 100 and is registered first, yet comes last:
// neither z nor order of registration beats a fixed priority. The two fixed listeners don't
// swallow, otherwise the log would end after "fixed-3".
TEST_F(EventDispatcherTest, FixedPriorityComesBeforeSceneGraphLowestFirst) {
    listen(addNode(scene, 100), "graph");
    dispatcher().addEventListenerWithFixedPriority(loggingListener(log, "fixed5", false), 5);
    dispatcher().addEventListenerWithFixedPriority(loggingListener(log, "fixed-3", false), -3);
    began(1, 1);
    EXPECT_EQ(log, (Log{"fixed-3 began 1", "fixed5 began 1", "graph began 1"}));
}

TEST_F(EventDispatcherTest, OwnerGetsMovedAndEndedWithLocations) {
    Node* n = addNode(scene);
    auto* l = loggingListener(log, "n");
    Vec2 start;
    // Replaces the logging callback to read the other two positions of the touch. The previous
    // location is that of the last move, 30, while the start location stays at the 10 where the
    // touch began.
    l->onTouchEnded = [&](Touch* t, Event*) {
        start = t->getStartLocation();
        log.push_back("ended at " + std::to_string(int(t->getLocation().x)) + " from " +
                      std::to_string(int(t->getPreviousLocation().x)));
    };
    dispatcher().addEventListenerWithSceneGraphPriority(l, n);
    began(10, 0);
    moved(20, 0);
    moved(30, 0);
    ended(40, 0);
    EXPECT_EQ(log, (Log{"n began 10", "n moved 20", "n moved 30", "ended at 40 from 30"}));
    EXPECT_EQ(start, Vec2(10, 0));
}

// The nodes overlap in the order they were added, so top is asked first and lets the touch
// through, then middle swallows it. The bottom one never hears of the touch, and so gets no cancel
// either; the two owners are cancelled in the order they claimed.
TEST_F(EventDispatcherTest, NonSwallowingOwnersShareTheTouchUntilOneSwallows) {
    Node* bottom = addNode(scene);
    Node* middle = addNode(scene);
    Node* top = addNode(scene);
    listen(bottom, "bottom");
    listen(middle, "middle", true);
    listen(top, "top", false);
    began(1, 0);
    cancelled(1, 0);
    EXPECT_EQ(log, (Log{"top began 1", "middle began 1", "top cancelled", "middle cancelled"}));
}

// Only the began callback is replaced. The logging ones for moved and ended stay in place, so the
// log would show it if a listener that returned false were still called.
TEST_F(EventDispatcherTest, ListenerThatDeclinesGetsNothingMore) {
    Node* n = addNode(scene);
    auto* l = loggingListener(log, "n");
    l->onTouchBegan = [](Touch*, Event*) { return false; };
    dispatcher().addEventListenerWithSceneGraphPriority(l, n);
    began(1, 0);
    moved(2, 0);
    ended(3, 0);
    EXPECT_TRUE(log.empty());
}

// Listeners that must not be asked at all.
struct SilentCase {
    const char* name;
    // Called after the listener is registered on node, which is a child of parent. A plain
    // function pointer is enough because the lambdas in the table capture nothing.
    void (*setup)(Node* parent, Node* node, EventListener* listener);
};

class SilentListenerTest : public EventDispatcherTest, public ::testing::WithParamInterface<SilentCase> {};

// The change is made after registration, so the dispatcher has to notice it by the time of the
// tap. After setup the test touches neither the node nor the listener, since the "Removed" case
// may have ended both.
TEST_P(SilentListenerTest, IsNotAsked) {
    Node* parent = addNode(scene);
    Node* node = addNode(parent);
    auto* l = loggingListener(log, "n");
    dispatcher().addEventListenerWithSceneGraphPriority(l, node);
    GetParam().setup(parent, node, l);
    tap(1, 1);
    EXPECT_TRUE(log.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SilentListenerTest,
    ::testing::Values(SilentCase{"Disabled", [](Node*, Node*, EventListener* l) { l->setEnabled(false); }},
                      SilentCase{"Invisible", [](Node*, Node* n, EventListener*) { n->setVisible(false); }},
                      SilentCase{"AncestorInvisible",
                                 [](Node* p, Node*, EventListener*) { p->setVisible(false); }},
                      SilentCase{"Removed", [](Node* p, Node* n, EventListener*) { p->removeChild(n); }}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(EventDispatcherTest, NodeOffStageIsNotAskedUntilItRuns) {
    // Held by a RefPtr because no parent holds it yet.
    RefPtr<Node> loose(Node::create());
    listen(loose.get(), "loose");
    tap(1, 1);
    EXPECT_TRUE(log.empty());
    // The listener counts as registered while its node is off the stage; it is just passed over.
    // That is why adding the node to the scene is enough for the second tap, with no new
    // registration.
    EXPECT_EQ(dispatcher().getListenerCount(), 1u);
    scene->addChild(loose.get());
    tap(2, 2);
    EXPECT_EQ(log, (Log{"loose began 2", "loose ended 2"}));
}

TEST_F(EventDispatcherTest, NodeLeavingTheStageTakesItsListenersAlong) {
    Node* stays = addNode(scene);
    Node* leaves = addNode(scene);
    Node* child = addNode(leaves);
    listen(stays, "stays");
    listen(leaves, "leaves");
    listen(child, "child");
    ASSERT_EQ(dispatcher().getListenerCount(), 3u);
    // Even without cleanup the listeners go, and those of descendants too: of three, the ones on
    // leaves and on its child are dropped and one is left.
    leaves->removeFromParentAndCleanup(false);
    EXPECT_EQ(dispatcher().getListenerCount(), 1u);
    tap(1, 1);
    EXPECT_EQ(log, (Log{"stays began 1", "stays ended 1"}));
}

// Removing the node takes its listener out of the running touch at once. The log stays at its
// single entry, so the owner isn't told by a cancel either.
TEST_F(EventDispatcherTest, OwnerRemovedDuringTheTouchGetsNoEnd) {
    Node* n = addNode(scene);
    listen(n, "n");
    began(1, 1);
    n->removeFromParent();
    moved(2, 2);
    ended(3, 3);
    EXPECT_EQ(log, (Log{"n began 1"}));
    EXPECT_EQ(dispatcher().getListenerCount(), 0u);
}

TEST_F(EventDispatcherTest, ListenerMayRemoveItselfInEveryCallback) {
    Node* n = addNode(scene);
    // With z -1 this node lies under n, so it is asked only if the search goes on after n's
    // listener.
    Node* below = addNode(scene, -1);
    listen(below, "below");
    auto* l = EventListenerTouchOneByOne::create();
    // A claim by a swallowing listener would normally end the search here. Because the listener
    // removed itself during the call, its claim doesn't count and the touch passes to the node
    // below.
    l->setSwallowTouches(true);
    int calls = 0;
    l->onTouchBegan = [&, l](Touch*, Event*) {
        ++calls;
        dispatcher().removeEventListener(l);
        return true; // claimed by a listener that is gone: it must not own the touch
    };
    dispatcher().addEventListenerWithSceneGraphPriority(l, n);
    began(1, 1);
    ended(1, 1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(log, (Log{"below began 1", "below ended 1"})) << "the search goes on past the removed one";
    EXPECT_EQ(dispatcher().getListenerCount(), 1u);
}

TEST_F(EventDispatcherTest, ListenerMayRemoveItsNodeWhenTheTouchEnds) {
    // The node n is added first and so lies under other, which makes it the last to hear the end
    // of the touch. By then other has been served, and the removal can't disturb its call.
    Node* n = addNode(scene);
    Node* other = addNode(scene);
    auto* l = loggingListener(log, "n", false);
    l->onTouchEnded = [&, n](Touch*, Event*) {
        // Logged before the removal, so that nothing the lambda captured is needed after the
        // listener has been dropped.
        log.push_back("n ended");
        n->removeFromParent(); // destroys the node and drops this listener
    };
    dispatcher().addEventListenerWithSceneGraphPriority(l, n);
    listen(other, "other", false);
    began(1, 1);
    ended(1, 1);
    EXPECT_EQ(log, (Log{"other began 1", "n began 1", "other ended 1", "n ended"}));
    EXPECT_EQ(scene->getChildrenCount(), 1u);
    tap(2, 2);
    EXPECT_EQ(log.back(), "other ended 2");
}

// Neither listener swallows, so without the stop the bottom one would be asked as well. Stopping
// doesn't depend on the listener's swallow setting.
TEST_F(EventDispatcherTest, StopPropagationEndsTheSearch) {
    listen(addNode(scene), "bottom", false);
    auto* top = loggingListener(log, "top", false);
    top->onTouchBegan = [&](Touch*, Event* e) {
        e->stopPropagation();
        log.push_back("top began");
        return true;
    };
    dispatcher().addEventListenerWithSceneGraphPriority(top, addNode(scene));
    began(1, 1);
    EXPECT_EQ(log, (Log{"top began"}));
}

// Two begins with no end between them: the owner of the first touch gets its cancel before the
// second is offered, so a listener sees each touch closed before the next one opens.
TEST_F(EventDispatcherTest, NewTouchCancelsOneThatNeverEnded) {
    listen(addNode(scene), "n");
    began(1, 1);
    began(2, 2);
    EXPECT_EQ(log, (Log{"n began 1", "n cancelled", "n began 2"}));
}

struct KeyCase {
    const char* name;
    KeyCode code;
    bool pressed;
    const char* expected;
};

class KeyboardTest : public EventDispatcherTest, public ::testing::WithParamInterface<KeyCase> {};

// Both handlers are set and log different words, so a press delivered as a release, or to both
// handlers, would fail the comparison.
TEST_P(KeyboardTest, ReachesTheMatchingHandler) {
    const KeyCase& c = GetParam();
    auto* k = EventListenerKeyboard::create();
    k->onKeyPressed = [&](KeyCode code, Event*) { log.push_back("pressed " + std::to_string(int(code))); };
    k->onKeyReleased = [&](KeyCode code, Event*) { log.push_back("released " + std::to_string(int(code))); };
    dispatcher().addEventListenerWithSceneGraphPriority(k, addNode(scene));
    dispatcher().dispatchKey(c.code, c.pressed);
    EXPECT_EQ(log, (Log{c.expected}));
}

// The expected texts also pin the numeric values of the key codes: 6 for Back and 35 for Enter.
INSTANTIATE_TEST_SUITE_P(Cases, KeyboardTest,
                         ::testing::Values(KeyCase{"BackReleased", KeyCode::Back, false, "released 6"},
                                           KeyCase{"BackPressed", KeyCode::Back, true, "pressed 6"},
                                           KeyCase{"OtherKeyReleased", KeyCode::Enter, false, "released 35"}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// The first key reaches both listeners, although the earlier one removes itself during the
// dispatch. The second key reaches only the one on the node, and the third reaches nobody because
// the node has left the scene.
TEST_F(EventDispatcherTest, KeyListenersGoWithTheirNodeAndMayRemoveThemselves) {
    Node* n = addNode(scene);
    auto* first = EventListenerKeyboard::create();
    first->onKeyReleased = [&, first](KeyCode, Event*) {
        log.push_back("first");
        dispatcher().removeEventListener(first);
    };
    auto* second = EventListenerKeyboard::create();
    second->onKeyReleased = [&](KeyCode, Event*) { log.push_back("second"); };
    dispatcher().addEventListenerWithFixedPriority(first, 1);
    dispatcher().addEventListenerWithSceneGraphPriority(second, n);
    dispatcher().dispatchKey(KeyCode::Back, false);
    dispatcher().dispatchKey(KeyCode::Back, false);
    n->removeFromParent();
    dispatcher().dispatchKey(KeyCode::Back, false);
    EXPECT_EQ(log, (Log{"first", "second", "second"}));
    EXPECT_EQ(dispatcher().getListenerCount(), 0u);
}

// Repeating a registration, even with the other kind of priority, adds nothing: three calls leave
// a count of 1.
TEST_F(EventDispatcherTest, ListenerIsRegisteredOnce) {
    Node* n = addNode(scene);
    auto* l = loggingListener(log, "n");
    dispatcher().addEventListenerWithSceneGraphPriority(l, n);
    dispatcher().addEventListenerWithSceneGraphPriority(l, n);
    dispatcher().addEventListenerWithFixedPriority(l, 1);
    EXPECT_EQ(dispatcher().getListenerCount(), 1u);
    dispatcher().removeAllEventListeners();
    EXPECT_FALSE(l->isRegistered());
    tap(1, 1);
    EXPECT_TRUE(log.empty());
}

} // namespace
} // namespace se::test
