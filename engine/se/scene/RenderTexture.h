#pragma once

#include "se/base/Ref.h"

#include <cstdint>
#include <memory>
#include <string>

namespace se {

class Node;
class OffscreenTarget;
class RenderQueue;
class Texture;

// An offscreen RGBA8 target of width × height pixels. Between begin and end, visit() draws
// nodes into it with their world transforms (design units times the content scale factor),
// and readPixels() reads it back. Needs a current GL context (a view) from creation to end.
class RenderTexture : public Ref {
public:
    // Autoreleased; nullptr when there is no GL context or the framebuffer cannot be made.
    static RenderTexture* create(int width, int height);
    RenderTexture();
    ~RenderTexture() override;
    bool init(int width, int height);

    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }

    // Redirects drawing here (leaving the current target to come back to) and clears to
    // (r, g, b, a), each 0..1, with all four channels writable.
    void beginWithClear(float r, float g, float b, float a);
    void begin();
    // Draws the node and its children as they would appear in the world.
    void visit(Node* node);
    // Which channels later drawing may write, until end or the next call.
    void setColorMask(bool r, bool g, bool b, bool a);
    // Back to the target that was current at begin.
    void end();
    bool isDrawing() const { return m_drawing; }

    // width × height RGBA bytes, bottom row first; valid between begin and end and after end.
    bool readPixels(int x, int y, int width, int height, uint8_t* rgba);
    // The whole target as a PNG, first row at the top.
    bool saveToFile(const std::string& path);

    // The colour buffer as a texture for sprites; its first row is the target's bottom row.
    Texture* getTexture() const;

private:
    std::unique_ptr<OffscreenTarget> m_target; // the renderer's part
    RenderQueue* m_queue = nullptr;            // while drawing
    int m_width = 0, m_height = 0;
    bool m_drawing = false;
};

} // namespace se
