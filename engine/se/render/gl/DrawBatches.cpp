/*
 * Collects quads and sorts them into runs that share a texture and blend, so that fewer batches
 * are needed. setArea sizes a grid of cells, add puts each call's quads into a run, and
 * drawingOrder lays the runs out. With reordering on, quads may join an earlier run if nothing in
 * the runs after it touches them; the grid remembers which boxes each run has drawn where, to
 * answer that quickly. Arrived quads stay in place, and runs refer to them through linked pieces.
 */
#include "se/render/gl/DrawBatches.h"

#include <algorithm>

namespace se::gl {

namespace {
// Needs at least one quad, which add ensures. One box stands for the whole call, so quads far
// apart may block a move that each alone would allow.
Rect boundsOf(const Quad* quads, size_t count) {
    float x0 = quads[0].bl.pos.x, y0 = quads[0].bl.pos.y, x1 = x0, y1 = y0;
    for (size_t i = 0; i < count; ++i)
        for (const Vertex* v : {&quads[i].bl, &quads[i].br, &quads[i].tl, &quads[i].tr}) {
            x0 = std::min(x0, v->pos.x);
            y0 = std::min(y0, v->pos.y);
            x1 = std::max(x1, v->pos.x);
            y1 = std::max(y1, v->pos.y);
        }
    return {x0, y0, x1 - x0, y1 - y0};
}

// Touching boxes count as overlapping.
bool touches(const Rect& a, const Rect& b) {
    return a.getMinX() <= b.getMaxX() && b.getMinX() <= a.getMaxX() && a.getMinY() <= b.getMaxY() &&
           b.getMinY() <= a.getMaxY();
}
} // namespace

void DrawBatches::setArea(int width, int height) {
    // Must come before the grid is resized: the used cell numbers belong to the old one.
    clear();
    const int columns = std::max(1, (width + kCell - 1) / kCell),
              rows = std::max(1, (height + kCell - 1) / kCell);
    if (columns == m_columns && rows == m_rows && !m_cells.empty())
        return;
    m_columns = columns;
    m_rows = rows;
    m_cells.assign(size_t(m_columns) * size_t(m_rows), {});
}

void DrawBatches::clear() {
    m_arrived.clear();
    m_pieces.clear();
    m_groups.clear();
    m_barrier = 0;
    m_moved = false;
    for (uint32_t cell : m_usedCells)
        m_cells[cell].clear();
    m_usedCells.clear();
}

void DrawBatches::cellsOf(const Rect& box, int& x0, int& y0, int& x1, int& y1) const {
    // Off the target: the edge cells (clamped before the conversion, which a huge float or a NaN
    // would make undefined).
    auto cell = [](float v, int cells) {
        const float c = v / float(kCell);
        return c >= 0 ? int(std::min(c, float(cells - 1))) : 0;
    };
    x0 = cell(box.getMinX(), m_columns);
    x1 = cell(box.getMaxX(), m_columns);
    y0 = cell(box.getMinY(), m_rows);
    y1 = cell(box.getMaxY(), m_rows);
}

// Gives the highest run with a box touching this one, or -1. Finite boxes that touch share a cell,
// even off the target, because clamping keeps their order; looking in the box's own cells is
// therefore enough.
long DrawBatches::lastOverlapping(const Rect& box) const {
    int x0, y0, x1, y1;
    cellsOf(box, x0, y0, x1, y1);
    long last = -1;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            for (const Mark& m : m_cells[size_t(y) * size_t(m_columns) + size_t(x)])
                if (long(m.run) > last && touches(m.box, box))
                    last = long(m.run);
    return last;
}

void DrawBatches::mark(const Rect& box, uint32_t run) {
    int x0, y0, x1, y1;
    cellsOf(box, x0, y0, x1, y1);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const uint32_t cell = uint32_t(y * m_columns + x);
            // A cell is listed when its first mark arrives, so clear() visits it once and leaves
            // untouched cells alone.
            if (m_cells[cell].empty())
                m_usedCells.push_back(cell);
            m_cells[cell].push_back({box, run});
        }
}

void DrawBatches::append(uint32_t run, size_t first, size_t count) {
    Group& g = m_groups[run];
    const uint32_t last = g.lastPiece;
    // The quads follow on directly when nothing went to another run in between, so the piece just
    // grows.
    if (m_pieces[last].first + m_pieces[last].count == first) {
        m_pieces[last].count += count;
    } else {
        m_pieces.push_back({first, count, kNone}); // may move the pieces: indices only
        g.lastPiece = uint32_t(m_pieces.size() - 1);
        m_pieces[last].next = g.lastPiece;
    }
    g.quadCount += count;
}

void DrawBatches::add(unsigned texture, BlendMode blend, const Quad* quads, size_t count) {
    if (count == 0)
        return;
    const size_t first = m_arrived.size();
    m_arrived.insert(m_arrived.end(), quads, quads + count);
    // The barrier is the index of the run about to be made: no later quads can join a run from
    // before a change of blend.
    if (!m_groups.empty() && m_groups.back().blend != blend)
        m_barrier = m_groups.size();
    const bool lastMatches =
        !m_groups.empty() && m_groups.back().texture == texture && m_groups.back().blend == blend;

    long run = lastMatches ? long(m_groups.size()) - 1 : -1;
    Rect box;
    if (m_reorder) {
        box = boundsOf(quads, count);
        if (!lastMatches) {
            // The latest run of this texture that nothing drawn after it overlaps.
            const long lowest = std::max(lastOverlapping(box), long(m_barrier));
            // The overlapped run itself may be joined, since the new quads are drawn after its
            // own. With texture A in run 0 and B in run 1, an A quad touching only run 0 joins it;
            // one touching run 1 starts run 2.
            for (long r = long(m_groups.size()) - 1; r >= lowest && r >= 0; --r)
                if (m_groups[size_t(r)].texture == texture && m_groups[size_t(r)].blend == blend) {
                    run = r;
                    m_moved = true;
                    break;
                }
        }
    }
    if (run >= 0) {
        append(uint32_t(run), first, count);
    } else {
        m_pieces.push_back({first, count, kNone});
        const auto piece = uint32_t(m_pieces.size() - 1);
        m_groups.push_back({texture, blend, count, piece, piece});
        run = long(m_groups.size()) - 1;
    }
    // Quads added to the last run are marked too, or a later call could slip beneath them.
    if (m_reorder)
        mark(box, uint32_t(run));
}

// The offsets in m_ordered index the vector returned here, which is one of two members, so both
// are good until the next add or clear. If A, B, A arrived and the second A moved, the result is
// A, A, B with runs at 0 and 2.
const std::vector<Quad>& DrawBatches::drawingOrder() {
    m_ordered.clear();
    if (!m_moved) {
        // Every run is one stretch, in arrival order.
        for (const Group& g : m_groups)
            m_ordered.push_back({g.texture, g.blend, m_pieces[g.firstPiece].first, g.quadCount});
        return m_arrived;
    }
    m_orderedQuads.clear();
    for (const Group& g : m_groups) {
        m_ordered.push_back({g.texture, g.blend, m_orderedQuads.size(), g.quadCount});
        // Pieces are linked in arrival order, which keeps overlapping quads within a run in the
        // right order.
        for (uint32_t p = g.firstPiece; p != kNone; p = m_pieces[p].next) {
            const auto from = m_arrived.begin() + std::ptrdiff_t(m_pieces[p].first);
            m_orderedQuads.insert(m_orderedQuads.end(), from, from + std::ptrdiff_t(m_pieces[p].count));
        }
    }
    return m_orderedQuads;
}

} // namespace se::gl
