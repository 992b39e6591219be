#pragma once

#include "se/base/RefPtr.h"
#include "se/render/FrameDamage.h"
#include "se/render/PixelRect.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

namespace se {

class FrameRecording;
class GLRenderer;
class Texture;

// Draws recorded frames onto the frame target: whole, or, where the target still holds an
// earlier frame's picture, only inside the areas that differ from it (FrameDamage), each
// scissored, the rest of the picture kept as it is. The target then holds the whole picture of
// the frame either way (a screenshot or a hash of it reads the same as after a full redraw).
// A surface that cannot tell what its back buffer holds (GLView::kBufferAgeUntold) gets its
// picture from a framebuffer the painter keeps: the frame is drawn there as above, then copied
// whole onto the surface, one opaque quad.
// Needs the GL context current from the first paint to its end.
class FramePainter {
public:
    FramePainter();
    ~FramePainter();
    FramePainter(const FramePainter&) = delete;
    FramePainter& operator=(const FramePainter&) = delete;

    // Damage past this share of the frame is drawn whole: one pass costs less than several
    // over most of it.
    static constexpr double kWholeShare = 0.6;

    // What paint would do for `frame` on a target whose picture is that of the frame drawn
    // `bufferAge` frames ago (1: the last one; 0: unknown; kBufferAgeUntold: the kept one): the
    // areas to draw, empty when the picture already is the frame's; the whole frame when `whole`
    // is asked for.
    const std::vector<PixelRect>& plan(const FrameRecording& frame, int bufferAge, bool whole);
    // Draws the frame as planned (plan first) with the renderer onto its current target, of the
    // frame's size; the frame's textures must still be held.
    void paint(GLRenderer& renderer, const FrameRecording& frame, const Color4B& clearColor);
    // The target's picture is unknown (a new surface, back from the background): the next frame
    // planned is drawn whole.
    void forget();

    // The frame last painted was drawn whole.
    bool wasWhole() const { return m_whole; }
    // Lets the kept framebuffer go (with the context still current).
    void release();
    // The context the kept framebuffer lived in is gone (a new view): its name is dropped
    // without a GL call.
    void abandon();

private:
    struct Kept;
    // The kept framebuffer, of the frame's size; false when GL cannot make one.
    bool keep(int width, int height);
    void draw(GLRenderer& renderer, const FrameRecording& frame, const Color4B& clearColor);
    void copyKept(GLRenderer& renderer, const Color4B& clearColor);

    std::unique_ptr<Kept> m_kept;
    PixelRect m_keptFailed; // the size a kept picture could not be made at
    bool m_useKept = false; // the frame planned draws into the kept framebuffer
    FrameDamage m_damage;
    std::vector<PixelRect> m_areas;
    // The areas of the frames drawn before, the last first: a target n frames old misses all of
    // the last n - 1.
    std::deque<std::vector<PixelRect>> m_history;
    bool m_whole = true;
};

} // namespace se
