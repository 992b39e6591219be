#pragma once

#include "se/base/RefPtr.h"
#include "se/render/RenderQueue.h"
#include "se/scene/Node.h"

#include <string>

namespace se {

class Texture;

// One textured quad the size of its content, anchored at its centre by default.
// A sprite without a texture draws nothing (a missing asset leaves it empty, never null).
class Sprite : public Node {
public:
    static Sprite* create();
    // Through the texture cache; a file that cannot be loaded gives an empty sprite.
    static Sprite* create(const std::string& file);
    static Sprite* createWithTexture(Texture* texture);

    Sprite();
    ~Sprite() override;
    bool init() override;
    virtual bool initWithFile(const std::string& file);
    virtual bool initWithTexture(Texture* texture);

    // The content size becomes the texture's pixel size (0 x 0 for nullptr).
    virtual void setTexture(Texture* texture);
    void setTexture(Texture* texture, bool keepContentSize);
    // Through the texture cache; on failure the sprite is left without a texture.
    void setTexture(const std::string& file);
    Texture* getTexture() const { return m_texture.get(); }
    // The name the texture was loaded under ("" when it came from elsewhere or is missing).
    const std::string& getFileName() const { return m_fileName; }

    void setBlendMode(BlendMode mode) { m_blend = mode; }
    BlendMode getBlendMode() const { return m_blend; }

    // Fills `quad` for the part `local` of the content (node coordinates) and returns false
    // when there is nothing to draw. Colour is the node colour with the given opacity.
    bool buildQuad(Quad& quad, const AffineTransform& toWorld, uint8_t opacity, const Rect& local) const;

    void draw(RenderQueue& queue, const AffineTransform& toWorld, uint8_t opacity) override;
    const char* getTypeName() const override { return "Sprite"; }
    void describe(DumpFields& fields) const override;

private:
    RefPtr<Texture> m_texture;
    std::string m_fileName;
    BlendMode m_blend = BlendMode::Alpha;
};

} // namespace se
