/*
 * Draws a touchable widget as one textured quad, choosing among up to three images by the enabled
 * and highlighted state it gets from Widget. Images come from the engine's texture cache, and each
 * is kept beside the file name that describe() reports. Which image is showing is not stored:
 * draw() asks getCurrentTexture() afresh, so a state change needs no further call here.
 */
#include "widgets/Button.h"

#include "base/Engine.h"
#include "image/Texture.h"
#include "image/TextureCache.h"
#include "render/RenderQueue.h"
#include "scene/QuadBuilder.h"
#include "scene/SceneDump.h"

#include <new>

namespace se {

Button::Button() = default;
Button::~Button() = default;

Button* Button::create() {
    return createAutoreleased<Button>();
}

Button* Button::create(const std::string& normal, const std::string& pressed, const std::string& disabled) {
    auto* button = new (std::nothrow) Button();
    if (button && button->init(normal, pressed, disabled)) {
        button->autorelease();
        return button;
    }
    // Also reached with null after a failed allocation, which delete accepts.
    delete button;
    return nullptr;
}

bool Button::init() {
    setTouchEnabled(true);
    return true;
}

bool Button::init(const std::string& normal, const std::string& pressed, const std::string& disabled) {
    if (!init())
        return false;
    // An image that does not load is not an error here: init() still succeeds and that state has
    // no image of its own.
    loadTextures(normal, pressed, disabled);
    return true;
}

// The name is recorded only when a texture came back, so a dump does not list a file that failed
// to load.
RefPtr<Texture> Button::load(const std::string& file, std::string& name) {
    Texture* texture = file.empty() ? nullptr : Engine::current().textures().addImage(file);
    name = texture ? file : std::string();
    return texture;
}

void Button::loadTextures(const std::string& normal, const std::string& pressed,
                          const std::string& disabled) {
    loadTextureNormal(normal);
    loadTexturePressed(pressed);
    loadTextureDisabled(disabled);
}

void Button::loadTextureNormal(const std::string& file) {
    // Only the normal image sets the content size. If it fails to load, the size set before stays.
    m_normal = load(file, m_normalFile);
    if (m_normal)
        setContentSize(Size(float(m_normal->getPixelsWide()), float(m_normal->getPixelsHigh())));
}

void Button::loadTexturePressed(const std::string& file) {
    m_pressed = load(file, m_pressedFile);
}
void Button::loadTextureDisabled(const std::string& file) {
    m_disabled = load(file, m_disabledFile);
}

// Disabled is tested before pressed, and a state without its own image falls through towards the
// normal one, which may be null.
Texture* Button::getCurrentTexture() const {
    if (!isEnabled() && m_disabled)
        return m_disabled.get();
    if (isHighlighted() && m_pressed)
        return m_pressed.get();
    return m_normal.get();
}

void Button::draw(RenderQueue& queue, const AffineTransform& toWorld, uint8_t opacity) {
    Texture* texture = getCurrentTexture();
    if (!texture || opacity == 0 || m_contentSize.width <= 0 || m_contentSize.height <= 0)
        return;
    // The extent is the content size, not the current texture's, so a pressed image of other
    // dimensions is fitted to the same area. The opacity argument takes the place of m_color's
    // alpha.
    const Quad quad = makeQuad(toWorld, Rect(0, 0, m_contentSize.width, m_contentSize.height), UvRect{},
                               Color4B{m_color.r, m_color.g, m_color.b, opacity});
    queue.addQuads(texture, &quad, 1, BlendMode::Alpha);
}

void Button::describe(DumpFields& fields) const {
    Widget::describe(fields);
    fields.add("normalImage", m_normalFile);
    fields.add("pressedImage", m_pressedFile);
    fields.add("disabledImage", m_disabledFile);
    fields.add("pressed", isHighlighted());
}

} // namespace se
