#pragma once

#include "se/base/Ref.h"
#include "se/base/Types.h"
#include "se/base/Vector.h"

#include <cstdint>
#include <functional>
#include <string>

namespace se {

class Action;
class DumpFields;
class RenderQueue;
class Scene;
class SceneContext;

// Base of everything in the scene graph. Children are kept ordered by local z, then
// by order of addition; a node is "running" while it is part of the running scene.
class Node : public Ref {
public:
    static constexpr int INVALID_TAG = -1;

    // Construct through create() (or createAutoreleased<T>()) so that the frame's pool owns the new node.
    Node();
    static Node* create();
    virtual bool init() { return true; }
    ~Node() override;

    // Hierarchy
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int localZOrder);
    virtual void addChild(Node* child, int localZOrder, int tag);
    virtual Node* getChildByTag(int tag) const;
    const Vector<Node*>& getChildren() const;
    size_t getChildrenCount() const { return m_children.size(); }
    Node* getParent() const { return m_parent; }
    virtual void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    virtual void removeAllChildren(bool cleanup = true);
    void removeFromParent() { removeFromParentAndCleanup(true); }
    void removeFromParentAndCleanup(bool cleanup);
    void setLocalZOrder(int z);
    int getLocalZOrder() const { return m_localZ; }
    void setTag(int tag) { m_tag = tag; }
    int getTag() const { return m_tag; }
    void setName(const std::string& name) { m_name = name; }
    const std::string& getName() const { return m_name; }
    Scene* getScene() const;

    // Geometry; rotation in degrees, clockwise.
    virtual void setPosition(const Vec2& p);
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    const Vec2& getPosition() const { return m_position; }
    float getPositionX() const { return m_position.x; }
    float getPositionY() const { return m_position.y; }
    virtual void setAnchorPoint(const Vec2& anchor);
    const Vec2& getAnchorPoint() const { return m_anchor; }
    Vec2 getAnchorPointInPoints() const {
        return {m_anchor.x * m_contentSize.width, m_anchor.y * m_contentSize.height};
    }
    virtual void setContentSize(const Size& size);
    const Size& getContentSize() const { return m_contentSize; }
    void setScale(float s);
    void setScaleX(float s);
    void setScaleY(float s);
    float getScaleX() const { return m_scaleX; }
    float getScaleY() const { return m_scaleY; }
    float getScale() const { return m_scaleX; }
    void setRotation(float degrees);
    float getRotation() const { return m_rotation; }
    // Position is the anchor point unless the node ignores its anchor for positioning (scenes, layers).
    void setIgnoreAnchorPointForPosition(bool ignore);
    bool isIgnoreAnchorPointForPosition() const { return m_ignoreAnchor; }

    virtual void setVisible(bool visible) { m_visible = visible; }
    bool isVisible() const { return m_visible; }
    virtual void setOpacity(uint8_t opacity) { m_opacity = opacity; }
    uint8_t getOpacity() const { return m_opacity; }
    virtual void setColor(const Color3B& color) { m_color = color; }
    const Color3B& getColor() const { return m_color; }
    // When on, children draw with their opacity multiplied by this node's displayed opacity.
    void setCascadeOpacityEnabled(bool on) { m_cascadeOpacity = on; }
    bool isCascadeOpacityEnabled() const { return m_cascadeOpacity; }
    uint8_t getDisplayedOpacity() const;

    AffineTransform getNodeToParentTransform() const;
    AffineTransform getNodeToWorldTransform() const;
    AffineTransform getWorldToNodeTransform() const;
    Vec2 convertToNodeSpace(const Vec2& world) const;
    Vec2 convertToWorldSpace(const Vec2& local) const;
    // Content rectangle in the parent's coordinates.
    Rect getBoundingBox() const;

    // Lifecycle: enter/exit follow the running scene; cleanup stops actions and scheduled work.
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish() {}
    virtual void onExit();
    virtual void cleanup();
    bool isRunning() const { return m_running; }

    // Actions run while the node is running (they wait, paused, until it enters).
    Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    Action* getActionByTag(int tag) const;
    size_t getNumberOfRunningActions() const;

    // Scheduling
    void scheduleUpdate();
    void unscheduleUpdate();
    virtual void update(float /*dt*/) {}
    void schedule(std::function<void(float)> callback, float interval, const std::string& key);
    void scheduleOnce(std::function<void(float)> callback, float delay, const std::string& key);
    void unschedule(const std::string& key);
    bool isScheduled(const std::string& key) const;

    // Drawing: visit sorts out z order and transforms, draw emits this node's own quads.
    virtual void visit(RenderQueue& queue, const AffineTransform& parentToWorld, uint8_t parentOpacity);
    virtual void draw(RenderQueue& /*queue*/, const AffineTransform& /*toWorld*/, uint8_t /*opacity*/) {}

    // Scene dump (JSON): type name and the node's own fields.
    virtual const char* getTypeName() const { return "Node"; }
    virtual void describe(DumpFields& fields) const;

protected:
    void sortChildrenIfNeeded() const;
    void detachChild(Node* child, bool cleanup);
    void dropListeners(SceneContext& context);

    mutable Vector<Node*> m_children;
    mutable bool m_childrenDirty = false;
    Node* m_parent = nullptr;
    int m_localZ = 0;
    unsigned m_orderOfArrival = 0;
    int m_tag = INVALID_TAG;
    std::string m_name;

    Vec2 m_position;
    Vec2 m_anchor;
    Size m_contentSize;
    float m_scaleX = 1, m_scaleY = 1;
    float m_rotation = 0;
    bool m_ignoreAnchor = false;
    bool m_visible = true;
    uint8_t m_opacity = 255;
    Color3B m_color;
    bool m_cascadeOpacity = false;
    bool m_running = false;
};

} // namespace se
