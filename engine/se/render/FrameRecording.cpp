/*
 * Keeps a frame's draw calls as a list of commands over one shared array of quads, so that two
 * frames can be compared, listed draw by draw or played back. After begin, addQuads appends quads
 * and, when one covers the target and hides what is under it, first drops what was recorded
 * earlier. Clip depth and colour mask are followed while recording, since a clipped or masked quad
 * cannot hide the whole frame. startFor works the same state out again from the commands for a
 * smaller area, and the partial replay begins where it says.
 */
#include "se/render/FrameRecording.h"

#include "se/render/QuadCover.h"

#include <cstring>

namespace se {

// sameAs compares whole quads with memcmp; padding bytes may hold anything and would make equal
// quads differ.
static_assert(sizeof(Quad) == 4 * sizeof(Vertex) && sizeof(Vertex) == 20,
              "quads compare as bytes: no padding inside");

// Clip depth and mask go back to the state that startFor, listDraws and the partial replay assume
// at a frame's start. Dropping the held textures goes with dropping the commands, whose raw
// pointers rely on them.
void FrameRecording::begin(int width, int height, Color4B clearColor) {
    m_commands.clear();
    m_quads.clear();
    m_held.clear();
    m_hidden.clear();
    m_width = width;
    m_height = height;
    m_clear = clearColor;
    m_covered = false;
    m_clipDepth = 0;
    m_fullMask = true;
}

// Searches from the back and tests just the last quad that covers the target. If that one lets
// something show through, the answer is -1 even when an earlier quad would do: a saving is missed,
// but no visible quad is lost.
long FrameRecording::lastCovering(const Texture* texture, const Quad* quads, size_t count,
                                  BlendMode blend) const {
    if (m_clipDepth > 0 || !m_fullMask)
        return -1;
    for (size_t i = count; i-- > 0;)
        if (coversTarget(quads[i], m_width, m_height))
            return replacesWhatIsUnder(texture, quads + i, 1, blend) ? long(i) : -1;
    return -1;
}

// Expects lastCovering to have found a cover, and leaves adding that cover to the caller. The
// textures move to m_hidden rather than being dropped, so they stay held and can still be asked
// for.
void FrameRecording::forgetCovered() {
    // No clip is in force, so every push before has been popped, and every colour channel is
    // written, as at the start: nothing of the state before carries on.
    for (RefPtr<Texture>& texture : m_held)
        m_hidden.push_back(std::move(texture));
    m_held.clear();
    m_commands.clear();
    m_quads.clear();
    m_covered = true;
}

void FrameRecording::addQuads(Texture* texture, const Quad* quads, size_t count, BlendMode blend) {
    if (count == 0)
        return;
    // With five quads of which index 3 covers the frame, quads 0 to 2 are skipped and two are
    // recorded. The texture then goes into both lists: hidden for the skipped quads, held for the
    // new command.
    if (const long cover = lastCovering(texture, quads, count, blend); cover >= 0) {
        forgetCovered();
        if (texture && cover > 0)
            m_hidden.emplace_back(texture);
        quads += cover;
        count -= size_t(cover);
    }
    const uint64_t stamp = texture ? texture->getContentStamp() : 0;
    // Looked up after forgetCovered, which may have emptied the list; a cover that dropped the
    // earlier commands thus begins a new one.
    Command* last = m_commands.empty() ? nullptr : &m_commands.back();
    // Quads drawn one after another with one texture and blend are one command, as the renderer
    // batches them anyway.
    if (last && last->op == Op::Quads && last->texture == texture && last->stamp == stamp &&
        last->blend == blend) {
        // Growing the count is enough because the last command's quads are the tail of m_quads,
        // where the new ones are appended below.
        last->count += count;
    } else {
        Command c;
        c.op = Op::Quads;
        c.blend = blend;
        c.stamp = stamp;
        c.texture = texture;
        // Taken before the quads are inserted, so it is the index of the first of them.
        c.first = m_quads.size();
        c.count = count;
        m_commands.push_back(c);
        if (texture)
            m_held.emplace_back(texture);
    }
    m_quads.insert(m_quads.end(), quads, quads + count);
}

void FrameRecording::pushClip(const Rect& world) {
    ++m_clipDepth;
    Command c;
    c.op = Op::PushClip;
    c.clip = world;
    m_commands.push_back(c);
}

void FrameRecording::popClip() {
    // A pop without a push is still recorded, but the unsigned depth must not wrap below zero, or
    // no later quad would count as a cover.
    if (m_clipDepth > 0)
        --m_clipDepth;
    Command c;
    c.op = Op::PopClip;
    m_commands.push_back(c);
}

void FrameRecording::setColorMask(bool r, bool g, bool b, bool a) {
    Command c;
    c.op = Op::Mask;
    c.mask[0] = r;
    c.mask[1] = g;
    c.mask[2] = b;
    c.mask[3] = a;
    m_commands.push_back(c);
    // Each call replaces the mask before it; masks do not nest as clips do.
    m_fullMask = r && g && b && a;
}

// first and count are compared too, so equal command lists cut the quad arrays at the same places
// and sameAs can compare the arrays as one block.
bool FrameRecording::Command::sameAs(const Command& o) const {
    return op == o.op && blend == o.blend && std::memcmp(mask, o.mask, sizeof mask) == 0 &&
           stamp == o.stamp && first == o.first && count == o.count && clip == o.clip;
}

bool FrameRecording::sameAs(const FrameRecording& other) const {
    // A covered frame shows no clear colour.
    const bool clearShows = !m_covered || !other.m_covered;
    // The sizes must agree before the loop and the memcmp, which use this frame's counts to read
    // the other's arrays.
    if (m_width != other.m_width || m_height != other.m_height || m_covered != other.m_covered ||
        (clearShows && !(m_clear == other.m_clear)) || m_commands.size() != other.m_commands.size() ||
        m_quads.size() != other.m_quads.size())
        return false;
    for (size_t i = 0; i < m_commands.size(); ++i) {
        if (!m_commands[i].sameAs(other.m_commands[i]))
            return false;
    }
    return m_quads.empty() ||
           std::memcmp(m_quads.data(), other.m_quads.data(), m_quads.size() * sizeof(Quad)) == 0;
}

// Walks forward through the commands, so a later cover overwrites an earlier one, and backward
// within a command, so the first hit is its last cover. With no cover the result stays at command
// 0, quad 0. The textures must still be held, as their opacity may be asked for.
FrameRecording::Start FrameRecording::startFor(const PixelRect& area) const {
    Start start;
    size_t depth = 0;
    bool fullMask = true;
    for (size_t i = 0; i < m_commands.size(); ++i) {
        const Command& c = m_commands[i];
        switch (c.op) {
        case Op::Quads:
            if (depth > 0 || !fullMask)
                break;
            for (size_t q = c.count; q-- > 0;) {
                const Quad& quad = m_quads[c.first + q];
                if (coversArea(quad, area) && replacesWhatIsUnder(c.texture, &quad, 1, c.blend)) {
                    start = {i, q, true};
                    break;
                }
            }
            break;
        case Op::PushClip:
            ++depth;
            break;
        case Op::PopClip:
            if (depth > 0)
                --depth;
            break;
        case Op::Mask:
            fullMask = c.mask[0] && c.mask[1] && c.mask[2] && c.mask[3];
            break;
        }
    }
    return start;
}

// State commands are passed on whether or not quads near them reach the area, so pushes and pops
// stay paired.
void FrameRecording::replay(RenderQueue& queue, const PixelRect& area, const Start& from) const {
    // Before the start no clip is in force and every channel is written, as at the frame's start:
    // the state commands before it may go too.
    for (size_t index = from.command; index < m_commands.size(); ++index) {
        const Command& c = m_commands[index];
        if (c.op != Op::Quads) {
            replayState(queue, c);
            continue;
        }
        // The runs of quads that reach the area, each handed on as it ends.
        const Quad* quads = m_quads.data() + c.first;
        // The quad offset belongs to the starting command alone; later commands are looked at from
        // their first quad.
        const size_t first = index == from.command ? from.quad : 0;
        size_t start = first;
        // i runs one past the last quad to close a run that is still open. If quads 0, 1 and 3 of
        // four reach the area, i = 2 hands on 0 and 1, and i = 4 hands on 3.
        for (size_t i = first; i <= c.count; ++i) {
            if (i < c.count && touches(pixelsOf(quads[i], m_width, m_height), area))
                continue;
            if (i > start)
                queue.addQuads(c.texture, quads + start, i - start, c.blend);
            start = i + 1;
        }
    }
}

// The entries point into m_quads, so they must not be used once this object records again.
void FrameRecording::listDraws(std::vector<Draw>& out) const {
    out.clear();
    if (!m_covered) {
        Draw clear;
        clear.clear = m_clear;
        out.push_back(clear);
    }
    // The renderer's clip stack, followed as it follows it.
    std::vector<Rect> clips;
    uint8_t mask = 0xf;
    for (const Command& c : m_commands) {
        switch (c.op) {
        case Op::Quads:
            for (size_t i = 0; i < c.count; ++i) {
                Draw d;
                d.quad = m_quads.data() + c.first + i;
                d.stamp = c.stamp;
                d.blend = c.blend;
                d.mask = mask;
                d.clipped = !clips.empty();
                if (d.clipped)
                    d.scissor = scissorFor(clips.back());
                out.push_back(d);
            }
            break;
        case Op::PushClip:
            // Each entry is already cut by those below it, so the top alone is the clip in force
            // and a pop restores the outer one.
            clips.push_back(clips.empty() ? c.clip : intersectClip(clips.back(), c.clip));
            break;
        case Op::PopClip:
            if (!clips.empty())
                clips.pop_back();
            break;
        case Op::Mask:
            // Red and alpha alone give 1 | 8 = 9; all four channels give 0xf, the value a frame
            // starts with.
            mask = uint8_t((c.mask[0] ? 1 : 0) | (c.mask[1] ? 2 : 0) | (c.mask[2] ? 4 : 0) |
                           (c.mask[3] ? 8 : 0));
            break;
        }
    }
}

void FrameRecording::replayState(RenderQueue& queue, const Command& c) {
    switch (c.op) {
    case Op::Quads:
        break;
    case Op::PushClip:
        queue.pushClip(c.clip);
        break;
    case Op::PopClip:
        queue.popClip();
        break;
    case Op::Mask:
        queue.setColorMask(c.mask[0], c.mask[1], c.mask[2], c.mask[3]);
        break;
    }
}

void FrameRecording::replay(RenderQueue& queue) const {
    for (const Command& c : m_commands) {
        if (c.op == Op::Quads)
            queue.addQuads(c.texture, m_quads.data() + c.first, c.count, c.blend);
        else
            replayState(queue, c);
    }
}

} // namespace se
