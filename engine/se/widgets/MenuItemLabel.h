#pragma once

#include "se/widgets/MenuItem.h"

namespace se {

// A menu item showing a label (or any node). While selected it is zoomed to 1.2 times its
// scale; unselecting or activating restores the scale. Disabled, the label takes the
// disabled colour. Subclasses override selected()/unselected() for other press feedback.
class MenuItemLabel : public MenuItem {
public:
    static constexpr float kZoom = 1.2f;

    static MenuItemLabel* create(Node* label, Callback callback = nullptr);
    virtual bool initWithLabel(Node* label, Callback callback);

    void setLabel(Node* label);
    Node* getLabel() const { return m_label; }
    void setDisabledColor(const Color3B& color) { m_disabledColor = color; }
    const Color3B& getDisabledColor() const { return m_disabledColor; }

    void selected() override;
    void unselected() override;
    void activate() override;
    void setEnabled(bool enabled) override;
    void visit(RenderQueue& queue, const AffineTransform& parentToWorld, uint8_t parentOpacity) override;

    const char* getTypeName() const override { return "MenuItemLabel"; }

protected:
    void restoreScale();

private:
    void syncSize();

    Node* m_label = nullptr; // a child of the item
    Color3B m_disabledColor{126, 126, 126};
    Color3B m_enabledColor;
    float m_originalScaleX = 1, m_originalScaleY = 1;
    bool m_zoomed = false;
};

} // namespace se
