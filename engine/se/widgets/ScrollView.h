#pragma once

#include "se/base/RefPtr.h"
#include "se/widgets/Widget.h"

namespace se {

// A clipped view (its content size, anchored at its bottom-left corner) onto a larger inner
// container that a drag moves.
// Children added to the view go into the inner container. A drag that passes kDragThreshold
// along a scrolling axis takes the touch over from the child widget it began on (the child
// reports CANCELED) and from then on moves the container with the finger; a short tap stays
// with the child. Without bouncing the container stops at its edges; with bouncing it may be
// pulled past them (at half the finger's speed) and springs back on release, animated by
// the director's frames. There is no fling inertia.
class ScrollView : public Widget {
public:
    enum class Direction { None, Vertical, Horizontal, Both };
    static constexpr float kDragThreshold = 10.f;
    static constexpr float kBounceDuration = 0.3f;

    static ScrollView* create();
    ScrollView();
    ~ScrollView() override;
    bool init() override;

    void setDirection(Direction direction) { m_direction = direction; }
    Direction getDirection() const { return m_direction; }

    // The content size is the view size.
    void setContentSize(const Size& size) override;
    // The container keeps its left edge (and, for vertical scrolling, its top edge in the view).
    void setInnerContainerSize(const Size& size);
    const Size& getInnerContainerSize() const;
    Widget* getInnerContainer() const { return m_inner.get(); }
    // Container position in the view's coordinates, clamped to the scroll range.
    void setInnerContainerPosition(const Vec2& position);
    const Vec2& getInnerContainerPosition() const;
    void jumpToLeft();
    void jumpToRight();

    void setBounceEnabled(bool enabled) { m_bounceEnabled = enabled; }
    bool isBounceEnabled() const { return m_bounceEnabled; }
    bool isDragging() const { return m_dragging; }
    bool isAutoScrolling() const { return m_autoScrolling; }

    void setScrollBarEnabled(bool enabled) { m_scrollBarEnabled = enabled; }
    bool isScrollBarEnabled() const { return m_scrollBarEnabled; }
    void setScrollBarWidth(float width) { m_scrollBarWidth = width; }
    float getScrollBarWidth() const { return m_scrollBarWidth; }
    // Distance of the bar from the view's bottom (horizontal bar) and right (vertical bar) edges.
    void setScrollBarPositionFromCorner(const Vec2& position) { m_scrollBarCorner = position; }
    const Vec2& getScrollBarPositionFromCorner() const { return m_scrollBarCorner; }
    void setScrollBarColor(const Color3B& color) { m_scrollBarColor = color; }
    const Color3B& getScrollBarColor() const { return m_scrollBarColor; }
    void setScrollBarOpacity(uint8_t opacity) { m_scrollBarOpacity = opacity; }
    uint8_t getScrollBarOpacity() const { return m_scrollBarOpacity; }

    // Children live in the inner container.
    void addChild(Node* child) override;
    void addChild(Node* child, int localZOrder) override;
    void addChild(Node* child, int localZOrder, int tag) override;
    Node* getChildByTag(int tag) const override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildren(bool cleanup = true) override;

    bool clipsChildren() const override { return true; }
    void setTouchEnabled(bool enabled) override;
    void onEnter() override;
    void onExit() override;
    void update(float dt) override;
    void visit(RenderQueue& queue, const AffineTransform& parentToWorld, uint8_t parentOpacity) override;

    const char* getTypeName() const override { return "ScrollView"; }
    void describe(DumpFields& fields) const override;

protected:
    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;
    void interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) override;

private:
    struct Range {
        float minX, maxX, minY, maxY;
    };
    Range scrollRange() const;
    Vec2 clamp(const Vec2& position) const;
    bool scrollsX() const { return m_direction == Direction::Horizontal || m_direction == Direction::Both; }
    bool scrollsY() const { return m_direction == Direction::Vertical || m_direction == Direction::Both; }
    void handleTouch(TouchEventType type, Touch* touch, Widget* sender);
    void drag(const Vec2& touchWorld);
    void release();
    void drawScrollBars(RenderQueue& queue, const AffineTransform& toWorld, uint8_t opacity);
    void endDrag();

    RefPtr<Widget> m_inner;
    Direction m_direction = Direction::Vertical;
    bool m_bounceEnabled = false;

    bool m_tracking = false;
    bool m_dragging = false;
    Vec2 m_touchStart; // in the view's coordinates
    Vec2 m_dragStartPosition;
    WeakRef<Widget> m_touchedChild;

    bool m_autoScrolling = false;
    Vec2 m_autoFrom, m_autoTo;
    float m_autoElapsed = 0;

    bool m_scrollBarEnabled = true;
    float m_scrollBarWidth = 4;
    Vec2 m_scrollBarCorner{2, 2};
    Color3B m_scrollBarColor{52, 65, 87};
    uint8_t m_scrollBarOpacity = 100;
};

} // namespace se
