/*
 * Keeps up to three images as children of the item and shows one of them according to its state.
 * The setters and state changes all end in updateImages(), which works out the visible image
 * afresh from the flags and slots. The slots are plain pointers, so replaceImage() changes the
 * child list and the slot together.
 */
#include "se/widgets/MenuItemSprite.h"

#include <new>

namespace se {

namespace {
constexpr int kImageZ = -1; // below anything added to the item later (lock marks, captions)
}

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, Callback callback) {
    return create(normal, selected, nullptr, std::move(callback));
}

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, Node* disabled, Callback callback) {
    auto* item = new (std::nothrow) MenuItemSprite();
    if (item && item->initWithImages(normal, selected, disabled, std::move(callback))) {
        item->autorelease();
        return item;
    }
    delete item;
    return nullptr;
}

bool MenuItemSprite::initWithImages(Node* normal, Node* selected, Node* disabled, Callback callback) {
    if (!initWithCallback(std::move(callback)))
        return false;
    setCascadeOpacityEnabled(true);
    setNormalImage(normal);
    setSelectedImage(selected);
    setDisabledImage(disabled);
    return true;
}

void MenuItemSprite::replaceImage(Node*& slot, Node* image) {
    if (slot == image)
        return;
    // A null image just empties the slot. A new one goes in at the item's bottom-left corner,
    // where the content rectangle starts.
    if (image) {
        addChild(image, kImageZ);
        image->setAnchorPoint({0, 0});
        image->setPosition(0, 0);
    }
    if (slot)
        removeChild(slot, true);
    slot = image;
}

void MenuItemSprite::setNormalImage(Node* image) {
    // Only the normal image sets the size; with a null one the item keeps its last size.
    replaceImage(m_normal, image);
    if (m_normal)
        setContentSize(m_normal->getContentSize());
    updateImages();
}

void MenuItemSprite::setSelectedImage(Node* image) {
    replaceImage(m_selectedImage, image);
    updateImages();
}

void MenuItemSprite::setDisabledImage(Node* image) {
    replaceImage(m_disabled, image);
    updateImages();
}

void MenuItemSprite::selected() {
    // The base call comes first because updateImages() reads the flag it sets.
    MenuItem::selected();
    updateImages();
}

void MenuItemSprite::unselected() {
    MenuItem::unselected();
    updateImages();
}

void MenuItemSprite::setEnabled(bool enabled) {
    MenuItem::setEnabled(enabled);
    updateImages();
}

void MenuItemSprite::updateImages() {
    // The normal image stands in for a missing one. Disabled wins over selected: an item that is
    // both, without a disabled image, shows the normal one.
    Node* shown = m_normal;
    if (!m_enabled && m_disabled)
        shown = m_disabled;
    else if (m_enabled && m_selected && m_selectedImage)
        shown = m_selectedImage;
    // With no normal image and none for the current state, shown is null and the images that exist
    // are all hidden.
    for (Node* image : {m_normal, m_selectedImage, m_disabled})
        if (image)
            image->setVisible(image == shown);
}

void MenuItemSprite::setColor(const Color3B& color) {
    MenuItem::setColor(color);
    // Opacity reaches the images through the cascade; colour is handed on here.
    for (Node* image : {m_normal, m_selectedImage, m_disabled})
        if (image)
            image->setColor(color);
}

} // namespace se
