/*
 * Draws a rectangle of one colour. The init overloads end in the three-argument initWithColor(),
 * which splits the colour: red, green and blue go to m_color and alpha goes to m_opacity. draw()
 * takes its alpha from the opacity argument, into which Node::visit() has already multiplied
 * m_opacity.
 */
#include "scene/LayerColor.h"

#include "base/Engine.h"
#include "render/RenderQueue.h"
#include "scene/QuadBuilder.h"
#include "scene/SceneContext.h"
#include "scene/SceneDump.h"

#include <new>

namespace se {

namespace {
LayerColor* autoreleasedOrNull(LayerColor* layer, bool ok) {
    if (layer && ok) {
        layer->autorelease();
        return layer;
    }
    // Reached after a failed allocation, where deleting null does nothing, or a failed init, where
    // the layer was never autoreleased and must be deleted directly.
    delete layer;
    return nullptr;
}
} // namespace

LayerColor* LayerColor::create() {
    return createAutoreleased<LayerColor>();
}

LayerColor* LayerColor::create(const Color4B& color) {
    auto* layer = new (std::nothrow) LayerColor();
    return autoreleasedOrNull(layer, layer && layer->initWithColor(color));
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height) {
    auto* layer = new (std::nothrow) LayerColor();
    return autoreleasedOrNull(layer, layer && layer->initWithColor(color, width, height));
}

bool LayerColor::init() {
    return initWithColor(Color4B{0, 0, 0, 0});
}

bool LayerColor::initWithColor(const Color4B& color) {
    const Size win = Engine::current().scene().getWinSize();
    return initWithColor(color, win.width, win.height);
}

bool LayerColor::initWithColor(const Color4B& color, float width, float height) {
    // Layer::init() applies the window size, so the requested size has to be set after it.
    if (!Layer::init())
        return false;
    m_color = {color.r, color.g, color.b};
    m_opacity = color.a;
    setContentSize({width, height});
    return true;
}

void LayerColor::draw(RenderQueue& queue, const AffineTransform& toWorld, uint8_t opacity) {
    if (opacity == 0 || m_contentSize.width <= 0 || m_contentSize.height <= 0)
        return;
    const Quad quad = makeQuad(toWorld, Rect(0, 0, m_contentSize.width, m_contentSize.height), UvRect{},
                               Color4B{m_color.r, m_color.g, m_color.b, opacity});
    queue.addQuads(nullptr, &quad, 1, BlendMode::Alpha);
}

void LayerColor::describe(DumpFields& fields) const {
    Layer::describe(fields);
    fields.add("color", m_color);
}

} // namespace se
