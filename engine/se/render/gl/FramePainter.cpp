#include "se/render/gl/FramePainter.h"

#include "se/render/FrameRecording.h"
#include "se/render/gl/GLRenderer.h"

namespace se {

namespace {
// Targets older than this are drawn whole (swap chains hold two or three buffers).
constexpr size_t kMaxHistory = 4;
} // namespace

const std::vector<PixelRect>& FramePainter::plan(const FrameRecording& frame, int bufferAge, bool whole) {
    m_damage.compute(frame, m_areas);
    const PixelRect all{0, 0, frame.getWidth(), frame.getHeight()};
    whole = whole || bufferAge <= 0 || size_t(bufferAge) > m_history.size() + 1;
    for (size_t i = 0; !whole && i + 1 < size_t(bufferAge); ++i)
        for (const PixelRect& r : m_history[i])
            addDamage(m_areas, r, FrameDamage::kMaxAreas);
    long long area = 0;
    for (const PixelRect& r : m_areas)
        area += r.area();
    if (whole || double(area) > kWholeShare * double(all.area())) {
        m_areas.clear();
        if (!all.empty())
            m_areas.push_back(all);
    }
    m_whole = m_areas.size() == 1 && m_areas.front() == all;
    return m_areas;
}

void FramePainter::paint(GLRenderer& renderer, const FrameRecording& frame, const Color4B& clearColor) {
    renderer.setTargetSize(frame.getWidth(), frame.getHeight());
    if (m_whole) {
        renderer.beginFrame(clearColor);
        frame.replay(renderer);
        renderer.endFrame();
    } else {
        for (const PixelRect& area : m_areas) {
            renderer.beginFrame(clearColor, area);
            frame.replay(renderer, area);
            renderer.endFrame();
        }
    }
    m_damage.accept();
    m_history.push_front(m_areas);
    if (m_history.size() > kMaxHistory)
        m_history.pop_back();
}

void FramePainter::forget() {
    m_damage.forget();
    m_history.clear();
}

} // namespace se
