/*
 * Keeps the scene tree: parent links, local transforms, running state and drawing order.
 * addChild() and detachChild() link and unlink children, and pass on onEnter() and onExit() while
 * this node is running. m_running also decides whether new timers and actions start paused;
 * entering resumes them, leaving pauses them, and cleanup() removes them. visit() walks down the
 * tree multiplying transforms and opacity, in the order that sortChildrenIfNeeded() restores once
 * m_childrenDirty is set.
 */
#include "scene/Node.h"

#include "base/Engine.h"
#include "core/Scheduler.h"
#include "render/RenderQueue.h"
#include "scene/ActionManager.h"
#include "scene/Scene.h"
#include "scene/SceneContext.h"
#include "scene/SceneDump.h"

#include <cmath>
#include <numbers>

namespace se {

namespace {
unsigned nextOrderOfArrival() {
    static unsigned counter = 0;
    return ++counter;
}

// Looked up on each call and not stored, because SceneContext::reset() replaces the scheduler and
// a kept reference would dangle.
Scheduler& nodeScheduler() {
    return Engine::current().scene().getScheduler();
}
ActionManager& nodeActions() {
    return Engine::current().scene().getActionManager();
}
} // namespace

Node::Node() = default;

Node::~Node() {
    // Children outlive no parent pointer.
    for (Node* child : m_children)
        child->m_parent = nullptr;
    // A node released without cleanup must leave no callback behind that names it.
    SceneContext& context = Engine::current().scene();
    context.getScheduler().unscheduleAllForTarget(this);
    dropListeners(context);
}

Node* Node::create() {
    return createAutoreleased<Node>();
}

void Node::addChild(Node* child) {
    if (child)
        addChild(child, child->m_localZ, child->m_tag);
}
void Node::addChild(Node* child, int localZOrder) {
    if (child)
        addChild(child, localZOrder, child->m_tag);
}

void Node::addChild(Node* child, int localZOrder, int tag) {
    if (!child || child->m_parent || child == this)
        return; // a node has one parent; adding twice is a caller error we do not honour
    m_children.pushBack(child);
    child->m_parent = this;
    child->m_localZ = localZOrder;
    child->m_tag = tag;
    // A fresh arrival number places a child that is removed and added again after its siblings of
    // equal z.
    child->m_orderOfArrival = nextOrderOfArrival();
    m_childrenDirty = true;
    // Comes last, so enter handlers already see the parent, z order and tag. If this node is not
    // running, the child enters later, from this node's own onEnter().
    if (m_running)
        child->onEnter();
}

// With duplicate tags the first in the current list order wins. No sort is forced here, so that
// order may still be the order of adding.
Node* Node::getChildByTag(int tag) const {
    for (Node* child : m_children)
        if (child->m_tag == tag)
            return child;
    return nullptr;
}

const Vector<Node*>& Node::getChildren() const {
    sortChildrenIfNeeded();
    return m_children;
}

void Node::sortChildrenIfNeeded() const {
    if (!m_childrenDirty)
        return;
    // Arrival breaks ties in z: children with (z, arrival) of (0, 7), (-1, 9) and (0, 3) end up as
    // (-1, 9), (0, 3), (0, 7).
    m_children.stableSort([](Node* a, Node* b) {
        return a->m_localZ != b->m_localZ ? a->m_localZ < b->m_localZ
                                          : a->m_orderOfArrival < b->m_orderOfArrival;
    });
    m_childrenDirty = false;
}

void Node::removeChild(Node* child, bool cleanup) {
    if (child && child->m_parent == this)
        detachChild(child, cleanup);
}

void Node::removeChildByTag(int tag, bool cleanup) {
    removeChild(getChildByTag(tag), cleanup);
}

void Node::removeAllChildren(bool cleanup) {
    // Rereads the list on each round instead of iterating over it, so exit handlers may change it;
    // a child they add is detached as well.
    while (!m_children.empty())
        detachChild(m_children.back(), cleanup);
}

void Node::removeFromParentAndCleanup(bool cleanup) {
    if (m_parent)
        m_parent->removeChild(this, cleanup);
}

void Node::detachChild(Node* child, bool cleanup) {
    child->retain(); // keep it alive through exit handling
    // Runs before m_parent is cleared, so exit handlers can still reach the parent and the scene.
    if (m_running)
        child->onExit();
    if (cleanup)
        child->cleanup();
    child->m_parent = nullptr;
    m_children.eraseObject(child);
    child->release();
}

void Node::setLocalZOrder(int z) {
    if (m_localZ == z)
        return;
    m_localZ = z;
    if (m_parent)
        m_parent->m_childrenDirty = true;
}

// Climbs to the topmost ancestor and returns null when that is not a Scene, as for a detached
// subtree.
Scene* Node::getScene() const {
    const Node* n = this;
    while (n->m_parent)
        n = n->m_parent;
    return dynamic_cast<Scene*>(const_cast<Node*>(n));
}

void Node::setPosition(const Vec2& p) {
    m_position = p;
}
void Node::setAnchorPoint(const Vec2& anchor) {
    m_anchor = anchor;
}
void Node::setContentSize(const Size& size) {
    m_contentSize = size;
}
void Node::setScale(float s) {
    m_scaleX = m_scaleY = s;
}
void Node::setScaleX(float s) {
    m_scaleX = s;
}
void Node::setScaleY(float s) {
    m_scaleY = s;
}
void Node::setRotation(float degrees) {
    m_rotation = degrees;
}
void Node::setIgnoreAnchorPointForPosition(bool ignore) {
    m_ignoreAnchor = ignore;
}

// Stops at the first ancestor that does not cascade, so nothing above it counts either. With 128
// on the node and 128 on a cascading parent the result is 128 * 128 / 255 = 64, rounded down.
uint8_t Node::getDisplayedOpacity() const {
    unsigned opacity = m_opacity;
    for (const Node* p = m_parent; p && p->m_cascadeOpacity; p = p->m_parent)
        opacity = opacity * p->m_opacity / 255;
    return static_cast<uint8_t>(opacity);
}

AffineTransform Node::getNodeToParentTransform() const {
    // T(position) * R * S * T(-anchorInPoints); a node that ignores its anchor for positioning
    // still rotates and scales about it, but its position names its bottom-left corner.
    const Vec2 anchorPts = getAnchorPointInPoints();
    // Negated so that positive degrees turn clockwise with y pointing up: at 90 degrees a = 0 and
    // b = -1, which sends (1, 0) to (0, -1).
    const float radians = -m_rotation * std::numbers::pi_v<float> / 180.f;
    const float cs = std::cos(radians), sn = std::sin(radians);
    AffineTransform t;
    t.a = cs * m_scaleX;
    t.b = sn * m_scaleX;
    t.c = -sn * m_scaleY;
    t.d = cs * m_scaleY;
    // With position (100, 50), anchorPts (20, 10), scale 2 and no rotation, the origin lands at
    // (60, 30). If the anchor is ignored the pivot moves to (120, 60) and the origin lands at (80,
    // 40); at scale 1 it would be the position itself.
    const Vec2 pivot = m_ignoreAnchor ? m_position + anchorPts : m_position;
    t.tx = pivot.x - (t.a * anchorPts.x + t.c * anchorPts.y);
    t.ty = pivot.y - (t.b * anchorPts.x + t.d * anchorPts.y);
    return t;
}

AffineTransform Node::getNodeToWorldTransform() const {
    AffineTransform t = getNodeToParentTransform();
    // Ancestors multiply from the left, so the node's own transform applies first and the root's
    // last.
    for (const Node* p = m_parent; p; p = p->m_parent)
        t = p->getNodeToParentTransform() * t;
    return t;
}

AffineTransform Node::getWorldToNodeTransform() const {
    return getNodeToWorldTransform().inverted();
}

Vec2 Node::convertToNodeSpace(const Vec2& world) const {
    return getWorldToNodeTransform().apply(world);
}
Vec2 Node::convertToWorldSpace(const Vec2& local) const {
    return getNodeToWorldTransform().apply(local);
}

// Given in the parent's coordinates and taken from this node's content size alone; children that
// stick out do not widen it.
Rect Node::getBoundingBox() const {
    return getNodeToParentTransform().applyToRect(Rect(0, 0, m_contentSize.width, m_contentSize.height));
}

void Node::onEnter() {
    // Set before the children are entered, so a child added by a handler enters through
    // addChild(). The m_running test in the loop then keeps it from entering twice, and the parent
    // test skips children removed meanwhile.
    m_running = true;
    nodeScheduler().resumeTarget(this);
    nodeActions().resumeTarget(this);
    sortChildrenIfNeeded();
    // Copy: enter handlers may add or remove children.
    Vector<Node*> children = m_children;
    for (Node* child : children)
        if (child->m_parent == this && !child->m_running)
            child->onEnter();
}

void Node::onExit() {
    SceneContext& context = Engine::current().scene();
    context.getScheduler().pauseTarget(this);
    context.getActionManager().pauseTarget(this);
    // Unlike timers and actions, which are only paused, listeners are removed here, and onEnter()
    // does not bring them back.
    dropListeners(context);
    m_running = false;
    Vector<Node*> children = m_children;
    for (Node* child : children)
        if (child->m_parent == this && child->m_running)
            child->onExit();
}

void Node::cleanup() {
    SceneContext& context = Engine::current().scene();
    context.getActionManager().removeAllActionsFromTarget(this);
    context.getScheduler().unscheduleAllForTarget(this);
    dropListeners(context);
    Vector<Node*> children = m_children;
    for (Node* child : children)
        child->cleanup();
}

Action* Node::runAction(Action* action) {
    // An action given to a node that is not running starts paused and waits for onEnter().
    if (action)
        nodeActions().addAction(action, this, !m_running);
    return action;
}

void Node::stopAllActions() {
    nodeActions().removeAllActionsFromTarget(this);
}
void Node::stopAction(Action* action) {
    nodeActions().removeAction(action);
}
void Node::stopActionByTag(int tag) {
    nodeActions().removeActionByTag(tag, this);
}
Action* Node::getActionByTag(int tag) const {
    return nodeActions().getActionByTag(tag, this);
}
size_t Node::getNumberOfRunningActions() const {
    return nodeActions().getNumberOfRunningActionsInTarget(this);
}

void Node::scheduleUpdate() {
    // The callback holds a raw pointer to this node; the unscheduling in cleanup() and the
    // destructor keeps it from being called after the node is gone.
    nodeScheduler().scheduleUpdate(
        this, [this](float dt) { update(dt); }, !m_running);
}
void Node::unscheduleUpdate() {
    nodeScheduler().unscheduleUpdate(this);
}

void Node::schedule(std::function<void(float)> callback, float interval, const std::string& key) {
    nodeScheduler().schedule(std::move(callback), this, interval, Scheduler::REPEAT_FOREVER, 0.f, !m_running,
                             key);
}
void Node::scheduleOnce(std::function<void(float)> callback, float delay, const std::string& key) {
    // The wait is passed as the delay, with interval 0 and no repeats, whereas schedule() passes
    // an interval, endless repeats and no delay.
    nodeScheduler().schedule(std::move(callback), this, 0.f, 0, delay, !m_running, key);
}
void Node::unschedule(const std::string& key) {
    nodeScheduler().unschedule(key, this);
}
bool Node::isScheduled(const std::string& key) const {
    return nodeScheduler().isScheduled(key, const_cast<Node*>(this));
}

void Node::dropListeners(SceneContext& context) {
    if (NodeListeners* listeners = context.getListeners())
        listeners->removeEventListenersForTarget(this);
}

void Node::visit(RenderQueue& queue, const AffineTransform& parentToWorld, uint8_t parentOpacity) {
    if (!m_visible)
        return;
    const AffineTransform toWorld = parentToWorld * getNodeToParentTransform();
    const uint8_t opacity = static_cast<uint8_t>(unsigned(m_opacity) * parentOpacity / 255);
    // Without cascading, children start again from full opacity, while this node still draws with
    // its own combined value.
    const uint8_t childBase = m_cascadeOpacity ? opacity : 255;
    sortChildrenIfNeeded();
    size_t i = 0;
    const size_t n = m_children.size();
    // Needs the sorted list: children with negative z are drawn behind this node, and the second
    // loop goes on from the same index to draw the rest in front.
    for (; i < n && m_children[i]->m_localZ < 0; ++i)
        m_children[i]->visit(queue, toWorld, childBase);
    draw(queue, toWorld, opacity);
    for (; i < n; ++i)
        m_children[i]->visit(queue, toWorld, childBase);
}

void Node::describe(DumpFields& f) const {
    f.add("tag", m_tag);
    if (!m_name.empty())
        f.add("name", m_name);
    f.add("z", m_localZ);
    f.add("x", m_position.x);
    f.add("y", m_position.y);
    f.add("anchorX", m_anchor.x);
    f.add("anchorY", m_anchor.y);
    f.add("width", m_contentSize.width);
    f.add("height", m_contentSize.height);
    f.add("scaleX", m_scaleX);
    f.add("scaleY", m_scaleY);
    f.add("rotation", m_rotation);
    f.add("visible", m_visible);
    // uint8_t is a character type, so the cast makes the value go in as a number.
    f.add("opacity", int(m_opacity));
}

} // namespace se
