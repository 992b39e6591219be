#pragma once

#include "se/base/Types.h"
#include "se/render/RenderQueue.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace se::gl {

// The quads of one stretch of drawing with one clip, mask and target, grouped into runs of one
// texture and blend mode (one draw call each). A group of quads joins the latest run of its
// texture and blend mode when no quad drawn after that run overlaps it, so that the picture is
// the one drawing in order gives; a change of blend mode is a barrier no group moves across.
// Overlap is judged on bounding boxes, touching counts: conservative, never wrong.
class DrawBatches {
public:
    struct Run {
        unsigned texture;
        BlendMode blend;
        size_t firstQuad, quadCount; // in drawingOrder()
    };

    // Off: a group joins only the last run (drawing order as it came).
    void setReordering(bool on) { m_reorder = on; }
    // The target's size in pixels, for the overlap grid; clears.
    void setArea(int width, int height);
    void clear();

    void add(unsigned texture, BlendMode blend, const Quad* quads, size_t count);
    size_t quadCount() const { return m_arrived.size(); }
    bool empty() const { return m_arrived.empty(); }

    // The quads in drawing order and the runs over them; valid until the next add or clear.
    const std::vector<Quad>& drawingOrder();
    const std::vector<Run>& runs() const { return m_ordered; }

private:
    // A stretch of the arrived quads; a run is a chain of them.
    struct Piece {
        size_t first, count;
        uint32_t next;
    };
    struct Group {
        unsigned texture;
        BlendMode blend;
        size_t quadCount;
        uint32_t firstPiece, lastPiece;
    };
    struct Mark {
        Rect box;
        uint32_t run;
    };
    static constexpr uint32_t kNone = ~0u;
    static constexpr int kCell = 64; // pixels

    void cellsOf(const Rect& box, int& x0, int& y0, int& x1, int& y1) const;
    // The last run holding a quad that overlaps `box`, or -1.
    long lastOverlapping(const Rect& box) const;
    void mark(const Rect& box, uint32_t run);
    void append(uint32_t run, size_t first, size_t count);

    bool m_reorder = true;
    int m_columns = 1, m_rows = 1;
    std::vector<Quad> m_arrived;
    std::vector<Piece> m_pieces;
    std::vector<Group> m_groups;
    size_t m_barrier = 0; // runs before it take no more quads
    bool m_moved = false; // some group joined a run before the last
    std::vector<std::vector<Mark>> m_cells;
    std::vector<uint32_t> m_usedCells;

    std::vector<Quad> m_orderedQuads;
    std::vector<Run> m_ordered;
};

} // namespace se::gl
