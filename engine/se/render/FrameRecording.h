#pragma once

#include "se/base/RefPtr.h"
#include "se/base/Types.h"
#include "se/image/Texture.h"
#include "se/render/PixelRect.h"
#include "se/render/RenderQueue.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace se {

// What one frame draws, kept on the CPU: the frame loop compares it with the last frame it drew
// and draws (replays it into the renderer) only when they differ, so an unchanged screen costs a
// visit and a compare, not a redraw. Textures compare by content stamp: new pixels, or another
// texture at a freed one's address, make the frame differ. Recording again reuses the buffers,
// so a steady screen allocates nothing.
// A quad that covers the whole frame opaquely (see QuadCover.h), drawn with no clip in force and
// every colour channel written, leaves nothing of what came before it in the picture: the
// recording then forgets the earlier quads (and the clear), so they are neither drawn nor compared.
// An opaque popup over a screen whose animations go on beneath it draws as a still screen.
class FrameRecording : public RenderQueue {
public:
    // One quad as it lands on the target, with everything that decides the pixels it changes;
    // or the clear (quad == nullptr) when the clear colour shows.
    struct Draw {
        const Quad* quad = nullptr; // into the recording, until it records again
        uint64_t stamp = 0;         // the texture's content stamp, 0 for solid colour
        BlendMode blend = BlendMode::Alpha;
        uint8_t mask = 0xf; // colour channels written, bit 0 red … bit 3 alpha
        bool clipped = false;
        PixelRect scissor; // while clipped
        Color4B clear;     // the clear's colour
    };

    // Starts a new recording of a frame of that size cleared to that colour.
    void begin(int width, int height, Color4B clearColor);

    void addQuads(Texture* texture, const Quad* quads, size_t count, BlendMode blend) override;
    void pushClip(const Rect& world) override;
    void popClip() override;
    void setColorMask(bool r, bool g, bool b, bool a) override;

    // Same size, clear colour, commands, vertices and texture contents.
    bool sameAs(const FrameRecording& other) const;
    // Hands the commands to another queue, in order (the textures must still be held).
    void replay(RenderQueue& queue) const;
    // Where in the recording a frame redrawn only inside `area` may start: the last quad that
    // replaces every pixel of the area (opaque, see QuadCover.h) drawn with no clip in force and
    // every colour channel written, so that nothing before it, the clear neither, shows there.
    struct Start {
        size_t command = 0, quad = 0; // the quad's index within its command
        bool covered = false;         // false: from the start, the clear showing
    };
    Start startFor(const PixelRect& area) const;
    // The same as replay, from `start` on, leaving out the quads that change no pixel of `area`:
    // what a frame redrawn only there needs.
    void replay(RenderQueue& queue, const PixelRect& area, const Start& start) const;
    // What the frame draws, in order, one entry a quad, the clear first where it shows.
    void listDraws(std::vector<Draw>& out) const;
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    // Lets the textures go once the frame is done with them; the stamps stay for sameAs.
    void releaseTextures() {
        m_held.clear();
        m_hidden.clear();
    }
    // Every texture the recorded frame draws, once per command, while they are held.
    const std::vector<RefPtr<Texture>>& getTextures() const { return m_held; }
    // The textures of the quads forgotten under a covering one, while held.
    const std::vector<RefPtr<Texture>>& getHiddenTextures() const { return m_hidden; }
    // A quad covers the frame: the clear colour does not show.
    bool isCovered() const { return m_covered; }

    size_t quadCount() const { return m_quads.size(); }

private:
    enum class Op : uint8_t { Quads, PushClip, PopClip, Mask };
    // Fields an op does not use stay zero, so that equal commands compare equal field by field.
    struct Command {
        Op op = Op::Quads;
        BlendMode blend = BlendMode::Alpha;
        bool mask[4] = {false, false, false, false};
        uint64_t stamp = 0;          // the texture's content stamp, 0 for solid colour
        Texture* texture = nullptr;  // valid only while held; never compared
        size_t first = 0, count = 0; // a range of m_quads
        Rect clip;
        bool sameAs(const Command& o) const;
    };

    // The last of these quads that covers the frame, or -1.
    long lastCovering(const Texture* texture, const Quad* quads, size_t count, BlendMode blend) const;
    static void replayState(RenderQueue& queue, const Command& c);
    // Everything recorded so far is under a cover.
    void forgetCovered();

    std::vector<Command> m_commands;
    std::vector<Quad> m_quads;
    std::vector<RefPtr<Texture>> m_held;
    std::vector<RefPtr<Texture>> m_hidden;
    int m_width = 0, m_height = 0;
    Color4B m_clear;
    bool m_covered = false;
    size_t m_clipDepth = 0;
    bool m_fullMask = true;
};

} // namespace se
