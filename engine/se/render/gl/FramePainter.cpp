#include "se/render/gl/FramePainter.h"

#include "se/base/Log.h"
#include "se/image/Texture.h"
#include "se/render/FrameRecording.h"
#include "se/render/GLView.h"
#include "se/render/gl/GLHeaders.h"
#include "se/render/gl/GLRenderer.h"
#include "se/render/gl/GLTextureTarget.h"

namespace se {

namespace {
// Targets older than this are drawn whole (swap chains hold two or three buffers).
constexpr size_t kMaxHistory = 4;
} // namespace

// A framebuffer with a texture as its colour, holding the last picture painted.
struct FramePainter::Kept {
    RefPtr<Texture> texture; // owns the colour texture's name
    GLuint framebuffer = 0;
    int width = 0, height = 0;
    ~Kept() {
        if (framebuffer)
            glDeleteFramebuffers(1, &framebuffer);
    }
};

FramePainter::FramePainter() = default;
FramePainter::~FramePainter() = default;

void FramePainter::release() {
    m_kept.reset();
    m_keptFailed = {};
    forget();
}

void FramePainter::abandon() {
    if (m_kept)
        m_kept->framebuffer = 0;
    release();
}

bool FramePainter::keep(int width, int height) {
    if (m_kept && m_kept->width == width && m_kept->height == height)
        return true;
    m_kept.reset();
    forget(); // a new framebuffer holds no picture
    // One that failed is not tried again (nor logged again) at every frame of the same size.
    if (m_keptFailed == PixelRect{0, 0, width, height})
        return false;
    m_keptFailed = {0, 0, width, height};
    auto kept = std::make_unique<Kept>();
    kept->texture = makeRef<Texture>();
    if (!kept->texture->initForGpu(width, height))
        return false;
    // Copied pixel for pixel: nearest, so that no filtering could mix neighbours.
    kept->framebuffer = gl::makeTextureFramebuffer(kept->texture.get(), gl::TextureFilter::Nearest,
                                                   "frame painter: kept picture");
    if (!kept->framebuffer)
        return false;
    m_keptFailed = {};
    kept->width = width;
    kept->height = height;
    m_kept = std::move(kept);
    return true;
}

const std::vector<PixelRect>& FramePainter::plan(const FrameRecording& frame, int bufferAge, bool whole) {
    m_useKept = bufferAge == GLView::kBufferAgeUntold && keep(frame.getWidth(), frame.getHeight());
    if (m_useKept) {
        bufferAge = 1;
    } else if (bufferAge == GLView::kBufferAgeUntold) {
        bufferAge = 0;
        m_kept.reset();
    }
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
    if (!m_useKept) {
        draw(renderer, frame, clearColor);
    } else {
        GLint surface = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &surface);
        glBindFramebuffer(GL_FRAMEBUFFER, m_kept->framebuffer);
        draw(renderer, frame, clearColor);
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(surface));
        copyKept(renderer, clearColor);
    }
    m_damage.accept();
    m_history.push_front(m_areas);
    if (m_history.size() > kMaxHistory)
        m_history.pop_back();
}

void FramePainter::copyKept(GLRenderer& renderer, const Color4B& clearColor) {
    const float w = float(m_kept->width), h = float(m_kept->height);
    const Color4B white{255, 255, 255, 255};
    // The texture's first row is the picture's bottom one, as the frame's pixels count.
    const Quad quad{
        {{0, 0}, white, 0, 0}, {{w, 0}, white, 1, 0}, {{0, h}, white, 0, 1}, {{w, h}, white, 1, 1}};
    renderer.setTargetSize(m_kept->width, m_kept->height);
    // The copy covers every pixel: no clear under it.
    renderer.beginFrame(clearColor, PixelRect{0, 0, m_kept->width, m_kept->height}, false);
    renderer.addQuads(m_kept->texture.get(), &quad, 1, BlendMode::Opaque);
    renderer.endFrame();
}

void FramePainter::draw(GLRenderer& renderer, const FrameRecording& frame, const Color4B& clearColor) {
    renderer.setTargetSize(frame.getWidth(), frame.getHeight());
    if (m_whole) {
        renderer.beginFrame(clearColor);
        frame.replay(renderer);
        renderer.endFrame();
    } else {
        for (const PixelRect& area : m_areas) {
            // What an opaque quad over the whole area hides is not drawn (the clear neither):
            // a software rasteriser pays for every layer of every pixel.
            const FrameRecording::Start start = frame.startFor(area);
            renderer.beginFrame(clearColor, area, !start.covered);
            frame.replay(renderer, area, start);
            renderer.endFrame();
        }
    }
}

void FramePainter::forget() {
    m_damage.forget();
    m_history.clear();
}

} // namespace se
