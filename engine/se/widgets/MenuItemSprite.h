#pragma once

#include "se/widgets/MenuItem.h"

namespace se {

// A menu item made of images (normally sprites): the normal one, the selected one shown
// while the item is pressed and, optionally, a disabled one shown while it is disabled.
// Its content size is the normal image's; opacity and colour pass on to the images.
class MenuItemSprite : public MenuItem {
public:
    static MenuItemSprite* create(Node* normal, Node* selected, Callback callback = nullptr);
    static MenuItemSprite* create(Node* normal, Node* selected, Node* disabled, Callback callback);
    virtual bool initWithImages(Node* normal, Node* selected, Node* disabled, Callback callback);

    void setNormalImage(Node* image);
    void setSelectedImage(Node* image);
    void setDisabledImage(Node* image);
    Node* getNormalImage() const { return m_normal; }
    Node* getSelectedImage() const { return m_selectedImage; }
    Node* getDisabledImage() const { return m_disabled; }

    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;
    void setColor(const Color3B& color) override;

    const char* getTypeName() const override { return "MenuItemSprite"; }

private:
    void replaceImage(Node*& slot, Node* image);
    void updateImages();

    // Children of the item (owned through the child list), drawn below its other children.
    Node* m_normal = nullptr;
    Node* m_selectedImage = nullptr;
    Node* m_disabled = nullptr;
};

} // namespace se
