#include "se/render/FrameDamage.h"

#include "se/render/QuadCover.h"

#include <algorithm>
#include <cstring>

namespace se {

namespace {
// Past this many unmatched draws the lists are not searched further: what is left counts as
// changed (a screen changing that much is about to be drawn whole anyway).
constexpr int kMaxEdits = 256;

uint64_t mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h * 0xff51afd7ed558ccdull;
}
} // namespace

uint64_t FrameDamage::hashOf(const Item& item) {
    const FrameRecording::Draw& d = item.draw;
    uint64_t h =
        mix(d.stamp, uint64_t(d.blend) | uint64_t(d.mask) << 8 | uint64_t(d.clipped) << 16 |
                         uint64_t(d.clear.r) << 24 | uint64_t(d.clear.g) << 32 | uint64_t(d.clear.b) << 40 |
                         uint64_t(d.clear.a) << 48 | uint64_t(item.hasQuad) << 56);
    if (d.clipped)
        h = mix(mix(h, uint64_t(uint32_t(d.scissor.x0)) << 32 | uint32_t(d.scissor.y0)),
                uint64_t(uint32_t(d.scissor.x1)) << 32 | uint32_t(d.scissor.y1));
    uint64_t words[sizeof(Quad) / sizeof(uint64_t)];
    static_assert(sizeof(Quad) % sizeof(uint64_t) == 0, "a quad hashes as whole words");
    std::memcpy(words, &item.quad, sizeof words);
    for (uint64_t w : words)
        h = mix(h, w);
    return h;
}

bool FrameDamage::same(const Item& a, const Item& b) {
    const FrameRecording::Draw &x = a.draw, &y = b.draw;
    return a.hash == b.hash && a.hasQuad == b.hasQuad && x.stamp == y.stamp && x.blend == y.blend &&
           x.mask == y.mask && x.clipped == y.clipped && (!x.clipped || x.scissor == y.scissor) &&
           x.clear == y.clear &&
           // Byte for byte, as the recording compares quads: -0 against 0 or a NaN only makes a
           // draw count as changed, which redraws it.
           // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
           std::memcmp(&a.quad, &b.quad, sizeof(Quad)) == 0;
}

void FrameDamage::listItems(const FrameRecording& frame, std::vector<Item>& items) {
    frame.listDraws(m_draws);
    items.clear();
    const int w = frame.getWidth(), h = frame.getHeight();
    const PixelRect whole{0, 0, w, h};
    for (const FrameRecording::Draw& d : m_draws) {
        Item item;
        item.draw = d;
        item.quad = d.quad ? *d.quad : Quad{};
        item.hasQuad = d.quad != nullptr;
        item.draw.quad = nullptr;
        item.pixels = d.quad ? pixelsOf(*d.quad, w, h) : whole;
        if (d.clipped)
            item.pixels = intersect(item.pixels, d.scissor);
        // A draw that reaches no pixel (off the target, clipped away, nothing written) is in
        // neither picture.
        if (item.pixels.empty() || d.mask == 0)
            continue;
        item.hash = hashOf(item);
        items.push_back(item);
    }
}

bool FrameDamage::diffMiddle(size_t aFrom, size_t aTo, size_t bFrom, size_t bTo) {
    // Myers' greedy search for a shortest edit script, with the frontier of every step kept to
    // walk back along.
    const int n = int(aTo - aFrom), m = int(bTo - bFrom);
    const int maxD = std::min(n + m, kMaxEdits);
    const int offset = maxD + 1;
    // Diagonal k's slot in a frontier (k runs from -maxD - 1 to maxD + 1).
    const auto at = [offset](int k) {
        const int slot = k + offset;
        return static_cast<size_t>(slot);
    };
    m_front.assign(at(maxD + 2), 0);
    m_trace.resize(static_cast<size_t>(offset)); // steps 0 … maxD
    auto eq = [&](int x, int y) { return same(m_shown[aFrom + size_t(x)], m_next[bFrom + size_t(y)]); };
    int found = -1;
    for (int d = 0; d <= maxD && found < 0; ++d) {
        m_trace[size_t(d)] = m_front;
        for (int k = -d; k <= d; k += 2) {
            int& here = m_front[at(k)];
            int x = (k == -d || (k != d && m_front[at(k - 1)] < m_front[at(k + 1)])) ? m_front[at(k + 1)]
                                                                                     : m_front[at(k - 1)] + 1;
            int y = x - k;
            while (x < n && y < m && eq(x, y)) {
                ++x;
                ++y;
            }
            here = x;
            if (x >= n && y >= m) {
                found = d;
                break;
            }
        }
    }
    if (found < 0)
        return false;
    int x = n, y = m;
    for (int d = found; d >= 0; --d) {
        const std::vector<int>& v = m_trace[size_t(d)];
        const int k = x - y;
        int prevK = k, prevX = 0, prevY = 0;
        if (d > 0) {
            prevK = (k == -d || (k != d && v[at(k - 1)] < v[at(k + 1)])) ? k + 1 : k - 1;
            prevX = v[at(prevK)];
            prevY = prevX - prevK;
        }
        // The snake after the step: matched.
        const int snakeFromX = d > 0 ? (prevK == k + 1 ? prevX : prevX + 1) : 0;
        while (x > snakeFromX) {
            --x;
            --y;
            m_matchedA[aFrom + size_t(x)] = 1;
            m_matchedB[bFrom + size_t(y)] = 1;
        }
        x = prevX;
        y = prevY;
    }
    return true;
}

void FrameDamage::match(const std::vector<Item>& a, const std::vector<Item>& b) {
    m_matchedA.assign(a.size(), 0);
    m_matchedB.assign(b.size(), 0);
    size_t head = 0;
    while (head < a.size() && head < b.size() && same(a[head], b[head])) {
        m_matchedA[head] = m_matchedB[head] = 1;
        ++head;
    }
    size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head &&
           same(a[a.size() - 1 - tail], b[b.size() - 1 - tail])) {
        m_matchedA[a.size() - 1 - tail] = m_matchedB[b.size() - 1 - tail] = 1;
        ++tail;
    }
    const size_t aTo = a.size() - tail, bTo = b.size() - tail;
    if (aTo - head == bTo - head) {
        // As many draws on both sides: the frame changed some in place (moved, faded). Pairs in
        // the same place are a common subsequence too, and one that is found in one pass.
        for (size_t i = head; i < aTo; ++i)
            if (same(a[i], b[i]))
                m_matchedA[i] = m_matchedB[i] = 1;
        return;
    }
    diffMiddle(head, aTo, head, bTo); // nothing more matched when it gives up
}

void FrameDamage::compute(const FrameRecording& frame, std::vector<PixelRect>& areas) {
    areas.clear();
    listItems(frame, m_next);
    m_nextWidth = frame.getWidth();
    m_nextHeight = frame.getHeight();
    const PixelRect whole{0, 0, m_nextWidth, m_nextHeight};
    if (!m_known || m_shownWidth != m_nextWidth || m_shownHeight != m_nextHeight) {
        if (!whole.empty())
            areas.push_back(whole);
        return;
    }
    match(m_shown, m_next);
    for (size_t i = 0; i < m_shown.size(); ++i)
        if (!m_matchedA[i])
            addDamage(areas, intersect(m_shown[i].pixels, whole), kMaxAreas);
    for (size_t i = 0; i < m_next.size(); ++i)
        if (!m_matchedB[i])
            addDamage(areas, m_next[i].pixels, kMaxAreas);
}

void FrameDamage::accept() {
    std::swap(m_shown, m_next);
    m_shownWidth = m_nextWidth;
    m_shownHeight = m_nextHeight;
    m_known = true;
}

void addDamage(std::vector<PixelRect>& areas, const PixelRect& box, size_t limit) {
    if (box.empty())
        return;
    size_t into = areas.size();
    for (size_t i = 0; i < areas.size(); ++i)
        if (touches(areas[i], box)) {
            into = i;
            break;
        }
    if (into == areas.size()) {
        if (areas.size() < limit) {
            areas.push_back(box);
            return;
        }
        long long least = -1;
        for (size_t i = 0; i < areas.size(); ++i) {
            const long long growth = unite(areas[i], box).area() - areas[i].area();
            if (least < 0 || growth < least) {
                least = growth;
                into = i;
            }
        }
    }
    areas[into] = unite(areas[into], box);
    // The grown area may now reach others: they join it, until none does.
    for (bool joined = true; joined;) {
        joined = false;
        for (size_t i = 0; i < areas.size(); ++i) {
            if (i == into || !touches(areas[i], areas[into]))
                continue;
            areas[into] = unite(areas[into], areas[i]);
            areas.erase(areas.begin() + std::ptrdiff_t(i));
            if (i < into)
                --into;
            joined = true;
            break;
        }
    }
}

} // namespace se
