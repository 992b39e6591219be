/*
 * Draws a texture as a single quad the size of the node. The init paths end in setTexture(), which
 * keeps three things in step: the texture, the file name shown in dumps, and the content size
 * unless the caller asks to keep it. draw() leaves the geometry to buildQuad(), which declines
 * when there is no texture or area.
 */
#include "scene/Sprite.h"

#include "base/Engine.h"
#include "image/Texture.h"
#include "image/TextureCache.h"
#include "scene/QuadBuilder.h"
#include "scene/SceneDump.h"

#include <new>

namespace se {

namespace {
template <typename Init> Sprite* makeSprite(Init init) {
    auto* sprite = new (std::nothrow) Sprite();
    if (sprite && init(*sprite)) {
        sprite->autorelease();
        return sprite;
    }
    delete sprite;
    return nullptr;
}
} // namespace

Sprite::Sprite() {
    m_anchor = {0.5f, 0.5f};
}
Sprite::~Sprite() = default;

Sprite* Sprite::create() {
    return createAutoreleased<Sprite>();
}

Sprite* Sprite::create(const std::string& file) {
    return makeSprite([&](Sprite& s) { return s.initWithFile(file); });
}

Sprite* Sprite::createWithTexture(Texture* texture) {
    return makeSprite([&](Sprite& s) { return s.initWithTexture(texture); });
}

bool Sprite::init() {
    return initWithTexture(nullptr);
}

bool Sprite::initWithFile(const std::string& file) {
    if (!initWithTexture(nullptr))
        return false;
    // The result does not depend on the load: if the file gives no texture, the sprite still
    // exists, with zero size and an empty name, and draws nothing.
    setTexture(file);
    return true;
}

bool Sprite::initWithTexture(Texture* texture) {
    setTexture(texture);
    return true;
}

void Sprite::setTexture(Texture* texture) {
    setTexture(texture, false);
}

void Sprite::setTexture(Texture* texture, bool keepContentSize) {
    m_texture = texture;
    m_fileName = texture ? texture->getPath() : std::string();
    if (!keepContentSize)
        setContentSize(texture ? Size(float(texture->getPixelsWide()), float(texture->getPixelsHigh()))
                               : Size());
}

void Sprite::setTexture(const std::string& file) {
    setTexture(Engine::current().textures().addImage(file));
    // Replaces the texture's own path, set by the call above, with the name the caller asked for.
    m_fileName = m_texture ? file : std::string();
}

bool Sprite::buildQuad(Quad& quad, const AffineTransform& toWorld, uint8_t opacity, const Rect& local) const {
    const float w = m_contentSize.width, h = m_contentSize.height;
    if (!m_texture || w <= 0 || h <= 0 || local.size.width <= 0 || local.size.height <= 0)
        return false;
    // Texture v runs down from the top while local y runs up, hence the 1 - y. In a sprite 100 x
    // 50, the local rectangle x 25 to 75, y 0 to 10 gives u 0.25 to 0.75 and v 0.8 to 1. Dividing
    // by the content size makes the texture stretch with it.
    const UvRect uv{local.getMinX() / w, 1 - local.getMaxY() / h, local.getMaxX() / w,
                    1 - local.getMinY() / h};
    quad = makeQuad(toWorld, local, uv, Color4B{m_color.r, m_color.g, m_color.b, opacity});
    return true;
}

void Sprite::draw(RenderQueue& queue, const AffineTransform& toWorld, uint8_t opacity) {
    Quad quad;
    if (opacity > 0 &&
        buildQuad(quad, toWorld, opacity, Rect(0, 0, m_contentSize.width, m_contentSize.height)))
        queue.addQuads(m_texture.get(), &quad, 1, m_blend);
}

void Sprite::describe(DumpFields& fields) const {
    Node::describe(fields);
    fields.add("texture", m_fileName);
}

} // namespace se
