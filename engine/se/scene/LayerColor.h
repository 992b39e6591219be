#pragma once

#include "se/scene/Layer.h"

namespace se {

// A layer filled with one colour; its opacity is the colour's alpha.
class LayerColor : public Layer {
public:
    static LayerColor* create();
    static LayerColor* create(const Color4B& color);
    static LayerColor* create(const Color4B& color, float width, float height);

    // Transparent black over the whole window.
    bool init() override;
    virtual bool initWithColor(const Color4B& color);
    virtual bool initWithColor(const Color4B& color, float width, float height);

    void changeWidth(float width) { setContentSize({width, m_contentSize.height}); }
    void changeHeight(float height) { setContentSize({m_contentSize.width, height}); }

    void draw(RenderQueue& queue, const AffineTransform& toWorld, uint8_t opacity) override;
    const char* getTypeName() const override { return "LayerColor"; }
    void describe(DumpFields& fields) const override;
};

} // namespace se
