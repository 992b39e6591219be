#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace se {

class RenderQueue;
class Texture;

// An offscreen RGBA8 colour buffer the renderer draws into; the GL backend makes it. Needs a
// current GL context from creation to its end.
class OffscreenTarget {
public:
    virtual ~OffscreenTarget() = default;

    // The colour buffer as a texture; its first row is the target's bottom row.
    virtual Texture* getTexture() const = 0;
    // Redirects drawing here, leaving the current target to come back to: the queue that draws
    // into it until end(), or nullptr when no renderer can be had.
    virtual RenderQueue* begin() = 0;
    // Clears to (r, g, b, a), each 0..1, with all four channels writable; while drawing.
    virtual void clear(float r, float g, float b, float a) = 0;
    // Back to the target that was current at begin.
    virtual void end() = 0;
    // width × height RGBA bytes, bottom row first, of what has been drawn so far (also while drawing).
    virtual bool readPixels(int x, int y, int width, int height, uint8_t* rgba) = 0;
    // The whole target as a PNG, first row at the top.
    virtual bool saveToFile(const std::string& path) = 0;
};

// width × height pixels, cleared to transparent; nullptr when there is no GL context, the size
// is past the GL limit or the framebuffer cannot be made.
std::unique_ptr<OffscreenTarget> createOffscreenTarget(int width, int height);

} // namespace se
