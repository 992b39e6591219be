/*
 * Moves an inner container behind a fixed view in answer to touches, whether they begin on the
 * view or are relayed from a widget inside it. Both routes meet in handleTouch(), which tracks the
 * touch, lets drag() move the container and finishes in endDrag(). A bouncing drag may leave the
 * range given by scrollRange(); release() then sets up the way back and update() plays it frame by
 * frame. init() has to run first, since most methods use the container without checking it.
 */
#include "se/widgets/ScrollView.h"

#include "se/input/EventDispatcher.h"
#include "se/render/RenderQueue.h"
#include "se/scene/QuadBuilder.h"
#include "se/scene/SceneDump.h"

#include <algorithm>
#include <cmath>

namespace se {

namespace {
const char* directionName(ScrollView::Direction d) {
    switch (d) {
    case ScrollView::Direction::None:
        return "none";
    case ScrollView::Direction::Vertical:
        return "vertical";
    case ScrollView::Direction::Horizontal:
        return "horizontal";
    case ScrollView::Direction::Both:
        return "both";
    }
    return "";
}

// Past an edge the container follows the finger at half speed.
float resist(float value, float lo, float hi) {
    // With lo at -100, a value of -140 becomes -120.
    if (value < lo)
        return lo + (value - lo) / 2;
    if (value > hi)
        return hi + (value - hi) / 2;
    return value;
}
} // namespace

ScrollView* ScrollView::create() {
    return createAutoreleased<ScrollView>();
}

ScrollView::ScrollView() {
    m_anchor = {0, 0};
}
ScrollView::~ScrollView() = default;

bool ScrollView::init() {
    m_inner = Widget::create();
    m_inner->setAnchorPoint({0, 0});
    // The call names Node because this class's own addChild() would pass the container on to
    // itself.
    Node::addChild(m_inner.get(), 0, INVALID_TAG);
    setTouchEnabled(true);
    return true;
}

void ScrollView::setContentSize(const Size& size) {
    const float oldHeight = m_contentSize.height;
    Widget::setContentSize(size);
    // A size set before init() is only stored, as there is no container to move yet.
    if (!m_inner)
        return;
    // Vertical content stays pinned to the top of the view.
    Vec2 p = m_inner->getPosition();
    // With content 500 high, a view growing from 200 to 300 moves y from -300 to -200, which is
    // the top position both before and after.
    if (scrollsY())
        p.y += size.height - oldHeight;
    m_inner->setPosition(clamp(p));
}

void ScrollView::setInnerContainerSize(const Size& size) {
    const Size old = m_inner->getContentSize();
    m_inner->setContentSize(size);
    Vec2 p = m_inner->getPosition();
    // The top edge is y plus height, so content growing from 500 to 600 moves down by 100 to keep
    // that edge in place.
    if (scrollsY())
        p.y += old.height - size.height;
    m_inner->setPosition(clamp(p));
}

const Size& ScrollView::getInnerContainerSize() const {
    return m_inner->getContentSize();
}

void ScrollView::setInnerContainerPosition(const Vec2& position) {
    // A spring-back still under way would overwrite the new position on the next frame.
    m_autoScrolling = false;
    m_inner->setPosition(clamp(position));
}

const Vec2& ScrollView::getInnerContainerPosition() const {
    return m_inner->getPosition();
}

void ScrollView::jumpToLeft() {
    // The greatest x, 0, lines up the left edges; the smallest lines up the right ones.
    setInnerContainerPosition({scrollRange().maxX, m_inner->getPositionY()});
}
void ScrollView::jumpToRight() {
    setInnerContainerPosition({scrollRange().minX, m_inner->getPositionY()});
}

ScrollView::Range ScrollView::scrollRange() const {
    const Size view = m_contentSize, inner = m_inner->getContentSize();
    // Short content sits at the left and at the top.
    const float minX = std::min(0.f, view.width - inner.width);
    // A view 300 high with content 500 high gives y from -200 to 0. Content 200 high gives 100 for
    // both ends, which holds it at the top.
    const float minY = view.height - inner.height;
    return {minX, 0.f, minY, std::max(0.f, minY)};
}

Vec2 ScrollView::clamp(const Vec2& p) const {
    const Range r = scrollRange();
    return {std::clamp(p.x, r.minX, r.maxX), std::clamp(p.y, r.minY, r.maxY)};
}

void ScrollView::addChild(Node* child) {
    m_inner->addChild(child);
}
void ScrollView::addChild(Node* child, int localZOrder) {
    m_inner->addChild(child, localZOrder);
}
void ScrollView::addChild(Node* child, int localZOrder, int tag) {
    m_inner->addChild(child, localZOrder, tag);
}
Node* ScrollView::getChildByTag(int tag) const {
    return m_inner->getChildByTag(tag);
}

void ScrollView::removeChild(Node* child, bool cleanup) {
    // The container itself is never removed through this call; other nodes that are not its
    // children go to the base class.
    if (child && child->getParent() == m_inner.get())
        m_inner->removeChild(child, cleanup);
    else if (child != m_inner.get())
        Widget::removeChild(child, cleanup);
}

void ScrollView::removeAllChildren(bool cleanup) {
    m_inner->removeAllChildren(cleanup);
}

void ScrollView::setTouchEnabled(bool enabled) {
    Widget::setTouchEnabled(enabled);
    // Ends a drag in progress, so that no tracked touch is left behind to block the next one.
    if (!enabled)
        endDrag();
}

void ScrollView::onEnter() {
    Widget::onEnter();
    // The spring-back advances in update(), so the view needs frame calls while it is on stage.
    scheduleUpdate();
}

void ScrollView::onExit() {
    Widget::onExit();
    endDrag();
}

bool ScrollView::onTouchBegan(Touch* touch, Event* /*event*/) {
    const Vec2 p = touch->getLocation();
    // While one touch is tracked, a second one on the view is refused.
    if (!isEnabled() || !isTouchEnabled() || m_tracking || !hitTest(p) || isClippedOut(p))
        return false;
    // A null sender means the touch began on the view itself, so a drag has no child to cancel.
    handleTouch(TouchEventType::BEGAN, touch, nullptr);
    return true;
}

void ScrollView::onTouchMoved(Touch* touch, Event*) {
    handleTouch(TouchEventType::MOVED, touch, nullptr);
}
void ScrollView::onTouchEnded(Touch* touch, Event*) {
    handleTouch(TouchEventType::ENDED, touch, nullptr);
}
void ScrollView::onTouchCancelled(Touch* touch, Event*) {
    handleTouch(TouchEventType::CANCELED, touch, nullptr);
}

void ScrollView::interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) {
    if (isEnabled() && isTouchEnabled())
        handleTouch(type, touch, sender);
    // Passed up even when this view is disabled, so that widgets further up still learn of the
    // touch.
    propagateTouchEvent(type, sender, touch);
}

void ScrollView::handleTouch(TouchEventType type, Touch* touch, Widget* sender) {
    switch (type) {
    case TouchEventType::BEGAN:
        m_tracking = true;
        m_dragging = false;
        m_autoScrolling = false;
        m_touchStart = convertToNodeSpace(touch->getLocation());
        m_touchedChild = sender;
        break;
    case TouchEventType::MOVED:
        if (m_tracking)
            drag(touch->getLocation());
        break;
    case TouchEventType::ENDED:
    case TouchEventType::CANCELED:
        if (m_tracking)
            endDrag();
        break;
    }
}

void ScrollView::drag(const Vec2& touchWorld) {
    // Measured from where the touch began, not from where the threshold was passed: a first drag
    // step at 12 units moves the container by all 12.
    const Vec2 d = convertToNodeSpace(touchWorld) - m_touchStart;
    if (!m_dragging) {
        const float along = scrollsX() && scrollsY() ? d.length()
                            : scrollsX()             ? std::fabs(d.x)
                            : scrollsY()             ? std::fabs(d.y)
                                                     : 0.f;
        // Only movement along a scrolling axis counts. In a vertical view a move of (30, 8) starts
        // nothing, and with direction None no drag ever starts.
        if (along <= kDragThreshold)
            return;
        m_dragging = true;
        m_dragStartPosition = m_inner->getPosition();
        // Runs once per drag, at its start; the child is then forgotten, so later moves do not
        // cancel it again.
        if (Widget* child = m_touchedChild.get())
            child->cancelTouch();
        m_touchedChild.reset();
    }
    Vec2 p = m_dragStartPosition;
    if (scrollsX())
        p.x += d.x;
    if (scrollsY())
        p.y += d.y;
    const Range r = scrollRange();
    if (m_bounceEnabled)
        p = {resist(p.x, r.minX, r.maxX), resist(p.y, r.minY, r.maxY)};
    else
        p = clamp(p);
    m_inner->setPosition(p);
}

void ScrollView::endDrag() {
    m_tracking = false;
    m_dragging = false;
    // Letting go of the child without cancelling it leaves a touch that never became a drag to end
    // there as a tap.
    m_touchedChild.reset();
    release();
}

void ScrollView::release() {
    const Vec2 p = m_inner->getPosition();
    const Vec2 target = clamp(p);
    if (target == p)
        return;
    // Without bouncing, or when the view is not running, the container goes to the edge at once
    // and no animation starts.
    if (!m_bounceEnabled || !m_running) {
        m_inner->setPosition(target);
        return;
    }
    m_autoScrolling = true;
    m_autoFrom = p;
    m_autoTo = target;
    m_autoElapsed = 0;
}

void ScrollView::update(float dt) {
    if (!m_autoScrolling)
        return;
    m_autoElapsed += dt;
    const float f = std::min(1.f, m_autoElapsed / kBounceDuration);
    // Cubic ease-out: halfway through the time, f = 0.5 gives 0.875 of the way, so the container
    // slows down as it nears the edge.
    const float eased = 1 - (1 - f) * (1 - f) * (1 - f);
    m_inner->setPosition(m_autoFrom + (m_autoTo - m_autoFrom) * eased);
    if (f >= 1) {
        m_inner->setPosition(m_autoTo);
        m_autoScrolling = false;
    }
}

void ScrollView::visit(RenderQueue& queue, const AffineTransform& parentToWorld, uint8_t parentOpacity) {
    if (!m_visible)
        return;
    const AffineTransform toWorld = parentToWorld * getNodeToParentTransform();
    const uint8_t opacity = static_cast<uint8_t>(unsigned(m_opacity) * parentOpacity / 255);
    // Without the opacity cascade the children start from full opacity, while the view's own
    // drawing and the bars still use the combined value.
    const uint8_t childBase = m_cascadeOpacity ? opacity : 255;
    draw(queue, toWorld, opacity);
    // Pushed after draw(), so the clip covers the children and the bars but not the view's own
    // drawing. The bars come last to lie on top, and popClip() must match this push.
    queue.pushClip(toWorld.applyToRect(Rect(0, 0, m_contentSize.width, m_contentSize.height)));
    for (Node* child : getChildren())
        child->visit(queue, toWorld, childBase);
    drawScrollBars(queue, toWorld, opacity);
    queue.popClip();
}

void ScrollView::drawScrollBars(RenderQueue& queue, const AffineTransform& toWorld, uint8_t opacity) {
    if (!m_scrollBarEnabled || m_scrollBarWidth <= 0)
        return;
    const Color4B color{m_scrollBarColor.r, m_scrollBarColor.g, m_scrollBarColor.b,
                        static_cast<uint8_t>(unsigned(m_scrollBarOpacity) * opacity / 255)};
    if (color.a == 0)
        return;
    const Size view = m_contentSize, inner = m_inner->getContentSize();
    const Vec2 pos = m_inner->getPosition();
    const Range r = scrollRange();
    // One bar per scrolling axis with something to scroll; its length shows the visible share.
    // progress: where the bar sits along its track, 0 at the left or bottom end.
    auto bar = [&](float viewLen, float innerLen, float progress, float corner, auto makeRect) {
        const float track = viewLen - 2 * corner;
        // When the range is empty, the caller's division gives a progress that is not finite, and
        // clamping would not turn a NaN into a usable offset.
        if (innerLen <= viewLen || track <= 0 || !std::isfinite(progress))
            return;
        // A view of 200 with corner 2 has a track of 196; content of 400 gives a bar of 98. Very
        // long content still gets a bar of twice its width, unless the track is shorter.
        const float length = std::max(std::min(track, 2 * m_scrollBarWidth), track * viewLen / innerLen);
        const float offset = corner + std::clamp(progress, 0.f, 1.f) * (track - length);
        const Quad quad = makeQuad(toWorld, makeRect(offset, length), UvRect{}, color);
        queue.addQuads(nullptr, &quad, 1, BlendMode::Alpha);
    };
    if (scrollsX())
        bar(view.width, inner.width, (r.maxX - pos.x) / (r.maxX - r.minX), m_scrollBarCorner.x,
            [&](float offset, float length) {
                return Rect(offset, m_scrollBarCorner.y, length, m_scrollBarWidth);
            });
    if (scrollsY())
        bar(view.height, inner.height, (r.maxY - pos.y) / (r.maxY - r.minY), m_scrollBarCorner.y,
            [&](float offset, float length) {
                return Rect(view.width - m_scrollBarCorner.x - m_scrollBarWidth, offset, m_scrollBarWidth,
                            length);
            });
}

void ScrollView::describe(DumpFields& fields) const {
    Widget::describe(fields);
    fields.add("direction", directionName(m_direction));
    fields.add("innerWidth", m_inner->getContentSize().width);
    fields.add("innerHeight", m_inner->getContentSize().height);
    fields.add("innerX", m_inner->getPositionX());
    fields.add("innerY", m_inner->getPositionY());
    fields.add("bounceEnabled", m_bounceEnabled);
}

} // namespace se
