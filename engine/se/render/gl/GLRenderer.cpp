/*
 * Draws textured quads with GL ES 2: they gather in DrawBatches and reach GL in flush, one draw
 * call for each run. The clip, colour mask and framebuffer they are drawn under live in m_target,
 * and the calls that change these within a frame flush first, so that quads are drawn under the
 * state they were added with. Render targets nest by saving the whole of m_target on a stack. A
 * frame goes from setTargetSize through beginFrame to endFrame, and init must have succeeded
 * before quads are taken.
 */
#include "se/render/gl/GLRenderer.h"

#include "se/base/Engine.h"
#include "se/base/Log.h"
#include "se/image/Image.h"
#include "se/image/Texture.h"
#include "se/render/PixelRect.h"
#include "se/render/QuadCover.h"
#include "se/render/gl/GLHeaders.h"
#include "se/render/gl/GLPixels.h"
#include "se/render/gl/GLProgram.h"
#include "se/render/gl/GLTextures.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace se {

// Two position floats, four colour bytes, two texture floats: flush uploads the quads byte for
// byte and gives GL these offsets, so a change of Vertex must be matched there.
static_assert(sizeof(Vertex) == 20 && offsetof(Vertex, color) == 8 && offsetof(Vertex, u) == 12,
              "the vertex layout is uploaded as it stands");

namespace {
constexpr GLuint kPosition = 0, kColor = 1, kTexCoord = 2;

constexpr const char* kVertexShader = R"(
attribute vec2 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;
uniform vec4 u_projection;
varying lowp vec4 v_color;
varying mediump vec2 v_texCoord;
void main() {
    gl_Position = vec4(a_position * u_projection.xy + u_projection.zw, 0.0, 1.0);
    v_color = a_color;
    v_texCoord = a_texCoord;
}
)";

// The texel is multiplied by the vertex colour, so with the white texture a quad shows its plain
// colour.
constexpr const char* kFragmentShader = R"(
precision mediump float;
uniform sampler2D u_texture;
varying lowp vec4 v_color;
varying mediump vec2 v_texCoord;
void main() {
    gl_FragColor = v_color * texture2D(u_texture, v_texCoord);
}
)";
} // namespace

GLRenderer::GLRenderer() : m_engine(Engine::current()) {}

GLRenderer::~GLRenderer() {
    // Another renderer may have been registered since; that one stays.
    if (m_engine.renderer() == this)
        m_engine.setRenderer(nullptr);
    // Without a finished init no GL call is made here, so no context is needed then.
    if (!m_ready)
        return;
    glDeleteProgram(m_program);
    const GLuint buffers[] = {m_vertexBuffer, m_indexBuffer};
    glDeleteBuffers(2, buffers);
    glDeleteTextures(1, &m_whiteTexture);
}

GLRenderer* GLRenderer::getCurrent() {
    return Engine::current().renderer();
}

bool GLRenderer::init() {
    if (m_ready)
        return true;
    if (!glGetString(GL_VERSION)) {
        SE_ERROR("renderer: no current GL context");
        return false;
    }
    m_program = gl::linkProgram(kVertexShader, kFragmentShader,
                                {{kPosition, "a_position"}, {kColor, "a_color"}, {kTexCoord, "a_texCoord"}});
    if (!m_program)
        return false;
    glUseProgram(m_program);
    m_projectionLocation = glGetUniformLocation(m_program, "u_projection");
    glUniform1i(glGetUniformLocation(m_program, "u_texture"), 0);

    // Quad q always uses vertices 4q to 4q + 3, so the indices are written once, for the largest
    // batch, and every flush shares them: q = 2 gives 8, 9, 10, 10, 9, 11. They are 16 bits wide,
    // so kMaxQuadsPerBatch must not exceed 16384, whose last vertex is 65535.
    std::vector<GLushort> indices(kMaxQuadsPerBatch * 6);
    for (size_t q = 0; q < kMaxQuadsPerBatch; ++q) {
        // bl, br, tl, tr → two triangles sharing the diagonal br–tl
        const GLushort v = static_cast<GLushort>(q * 4);
        const GLushort quad[6] = {v,
                                  static_cast<GLushort>(v + 1),
                                  static_cast<GLushort>(v + 2),
                                  static_cast<GLushort>(v + 2),
                                  static_cast<GLushort>(v + 1),
                                  static_cast<GLushort>(v + 3)};
        std::copy(quad, quad + 6, indices.begin() + static_cast<std::ptrdiff_t>(q * 6));
    }
    GLuint buffers[2];
    glGenBuffers(2, buffers);
    m_vertexBuffer = buffers[0];
    m_indexBuffer = buffers[1];
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLushort)),
                 indices.data(), GL_STATIC_DRAW);

    // One white texel stands in where a quad has no texture, so that plain and textured quads
    // share one program.
    const uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &m_whiteTexture);
    glBindTexture(GL_TEXTURE_2D, m_whiteTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);

    m_ready = glGetError() == GL_NO_ERROR;
    if (!m_ready) {
        SE_ERROR("renderer: GL error while setting up");
        return false;
    }
    // Registered last, so getCurrent never hands out a renderer whose setup failed.
    m_engine.setRenderer(this);
    return true;
}

// Only records the size; the viewport and the overlap grid follow when beginFrame applies the
// target, so this comes before it.
void GLRenderer::setTargetSize(int width, int height) {
    m_target.width = width;
    m_target.height = height;
}

void GLRenderer::beginFrame(const Color4B& clearColor) {
    startFrame();
    glClearColor(clearColor.r / 255.f, clearColor.g / 255.f, clearColor.b / 255.f, clearColor.a / 255.f);
    // Only colour: depth and stencil are never tested (applyTarget disables both; clips are
    // scissors), and clearing them cost a software rasteriser about 0.16 ms a frame.
    glClear(GL_COLOR_BUFFER_BIT);
}

void GLRenderer::beginFrame(const Color4B& clearColor, const PixelRect& area, bool clear) {
    startFrame();
    // The area is the bottom of the clip stack: every clip lies inside it and none pops it.
    m_target.clips.emplace_back(float(area.x0), float(area.y0), float(area.x1 - area.x0),
                                float(area.y1 - area.y0));
    m_target.clipFloor = 1;
    applyScissor();
    if (!clear)
        return;
    glClearColor(clearColor.r / 255.f, clearColor.g / 255.f, clearColor.b / 255.f, clearColor.a / 255.f);
    glClear(GL_COLOR_BUFFER_BIT); // scissored
}

// The frame's target is whichever framebuffer is bound at this moment, which is how FramePainter
// steers a frame into its kept one. Quads and saved targets left over from an unfinished frame are
// dropped undrawn.
void GLRenderer::startFrame() {
    m_stats = {};
    m_batches.clear();
    m_savedTargets.clear();
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    m_target.framebuffer = static_cast<unsigned>(bound);
    m_target.clips.clear();
    m_target.clipFloor = 0;
    std::fill(std::begin(m_target.mask), std::end(m_target.mask), true);
    applyTarget();
}

void GLRenderer::endFrame() {
    flush();
    // Targets still pushed are unwound, each drawing what it has batched, until the frame's own is
    // bound again.
    while (!m_savedTargets.empty())
        popTarget();
    // A partial frame's area ends with it: GL work between frames (a render texture's first
    // clear, say) must not be scissored to it.
    m_target.clips.clear();
    m_target.clipFloor = 0;
    applyScissor();
}

void GLRenderer::applyTarget() {
    // This clears the batch, so callers must have flushed or dropped it before they get here.
    m_batches.setArea(m_target.width, m_target.height);
    glBindFramebuffer(GL_FRAMEBUFFER, m_target.framebuffer);
    glViewport(0, 0, m_target.width, m_target.height);
    glColorMask(m_target.mask[0], m_target.mask[1], m_target.mask[2], m_target.mask[3]);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_STENCIL_TEST);
    applyScissor();
}

void GLRenderer::applyScissor() {
    if (m_target.clips.empty()) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    const PixelRect r = scissorFor(m_target.clips.back());
    glEnable(GL_SCISSOR_TEST);
    glScissor(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
}

void GLRenderer::applyBlend(BlendMode blend) {
    switch (blend) {
    case BlendMode::Alpha:
        glEnable(GL_BLEND);
        // Alpha has its own factors so that the target's coverage adds up: a source of 0.5 over an
        // opaque 1 gives 0.5 + 1 * 0.5 = 1, where the colour factors would give 0.25 + 0.5 = 0.75
        // and leave an opaque target partly transparent.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        break;
    case BlendMode::Additive:
        glEnable(GL_BLEND);
        // The colour is added on top of the target's in full, while alpha still accumulates as in
        // the Alpha mode and so cannot pass 1.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        break;
    case BlendMode::Opaque:
        glDisable(GL_BLEND);
        break;
    }
}

unsigned GLRenderer::textureName(Texture* texture) {
    if (!texture)
        return m_whiteTexture;
    const unsigned name = gl::textureNameFor(texture);
    return name ? name : m_whiteTexture;
}

void GLRenderer::addQuads(Texture* texture, const Quad* quads, size_t count, BlendMode blend) {
    if (!m_ready || count == 0)
        return;
    // Resolving the name may upload, which binds a texture: harmless, flush binds its own.
    const unsigned name = textureName(texture);
    // The clear takes the place of the fill and of every quad before it in this call: with the
    // fill at index 2 of 5 quads, the last 2 go on to be batched.
    if (const long fill = lastFill(texture, quads, count, blend); fill >= 0) {
        // What is batched lies under it.
        m_batches.clear();
        const Color4B c = quads[fill].bl.color;
        glClearColor(c.r / 255.f, c.g / 255.f, c.b / 255.f, c.a / 255.f);
        glClear(GL_COLOR_BUFFER_BIT);
        ++m_stats.clearedFills;
        quads += fill + 1;
        count -= size_t(fill) + 1;
        if (count == 0)
            return;
    }
    // Blending what replaces its background anyway costs a software rasteriser a read and a
    // blend per pixel for the same picture.
    if (m_unblendOpaque && blend == BlendMode::Alpha && replacesWhatIsUnder(texture, quads, count, blend)) {
        blend = BlendMode::Opaque;
        m_stats.unblendedQuads += unsigned(count);
    }
    // A long list is split where the index buffer ends. A full batch is flushed first, so n is at
    // least 1 and the loop always advances.
    while (count > 0) {
        if (m_batches.quadCount() == kMaxQuadsPerBatch)
            flush();
        const size_t n = std::min(kMaxQuadsPerBatch - m_batches.quadCount(), count);
        m_batches.add(name, blend, quads, n);
        quads += n;
        count -= n;
    }
}

// Index of the quad that a clear can replace, or -1. The search runs from the back, and the last
// quad covering the target decides alone: if it has several colours or lets something show
// through, an earlier fill is not looked for, since the quads from there on are needed anyway.
long GLRenderer::lastFill(const Texture* texture, const Quad* quads, size_t count, BlendMode blend) const {
    // A clear honours the scissor and the mask too, but a clip or a mask makes it no fill of the
    // whole target.
    if (!m_clearFills || texture || !m_target.clips.empty() ||
        !(m_target.mask[0] && m_target.mask[1] && m_target.mask[2] && m_target.mask[3]))
        return -1;
    for (size_t i = count; i-- > 0;) {
        const Quad& q = quads[i];
        if (!coversTarget(q, m_target.width, m_target.height))
            continue;
        // A clear has a single colour, so a gradient across the corners rules it out.
        const bool oneColour =
            q.bl.color == q.br.color && q.bl.color == q.tl.color && q.bl.color == q.tr.color;
        return oneColour && replacesWhatIsUnder(nullptr, &q, 1, blend) ? long(i) : -1;
    }
    return -1;
}

void GLRenderer::flush() {
    if (m_batches.empty())
        return;
    // The runs count their firstQuad in this order, not in the order of arrival, so this is the
    // vector to upload.
    const std::vector<Quad>& batch = m_batches.drawingOrder();
    glUseProgram(m_program);
    // Pixels of the target to clip space.
    const float w = static_cast<float>(std::max(1, m_target.width));
    const float h = static_cast<float>(std::max(1, m_target.height));
    // Scale in xy, offset in zw: on a target 800 wide, x = 200 becomes 200 * 2 / 800 - 1 = -0.5.
    // Row 0 is the bottom one. The sizes are at least 1, so an unset target cannot divide by zero.
    glUniform4f(m_projectionLocation, 2.f / w, 2.f / h, -1.f, -1.f);
    glActiveTexture(GL_TEXTURE0);

    // Buffers, pointers and program are set at every flush, as other GL code may bind its own in
    // between.
    glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    const GLsizeiptr bytes = static_cast<GLsizeiptr>(batch.size() * sizeof(Quad));
    // Fresh storage each time, so the driver need not wait for the previous draws to finish.
    glBufferData(GL_ARRAY_BUFFER, bytes, batch.data(), GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
    glEnableVertexAttribArray(kPosition);
    glEnableVertexAttribArray(kColor);
    glEnableVertexAttribArray(kTexCoord);
    glVertexAttribPointer(kPosition, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, pos)));
    // Normalised: bytes from 0 to 255 reach the shader as 0 to 1.
    glVertexAttribPointer(kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, color)));
    glVertexAttribPointer(kTexCoord, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, u)));

    // 0 is never a name from glGenTextures, so the first run always binds its texture. No blend
    // mode is free to mean "none yet", hence the separate flag.
    unsigned boundTexture = 0;
    bool blendSet = false;
    BlendMode boundBlend = BlendMode::Alpha;
    for (const gl::DrawBatches::Run& run : m_batches.runs()) {
        if (run.texture != boundTexture) {
            glBindTexture(GL_TEXTURE_2D, run.texture);
            boundTexture = run.texture;
        }
        if (!blendSet || run.blend != boundBlend) {
            applyBlend(run.blend);
            boundBlend = run.blend;
            blendSet = true;
        }
        // The offset is in bytes: a run from quad 10 starts at index 60, which is byte 120.
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(run.quadCount * 6), GL_UNSIGNED_SHORT,
                       reinterpret_cast<const void*>(run.firstQuad * 6 * sizeof(GLushort)));
    }
    m_stats.drawCalls += static_cast<unsigned>(m_batches.runs().size());
    m_stats.quads += static_cast<unsigned>(batch.size());
    m_batches.clear();
}

void GLRenderer::pushClip(const Rect& world) {
    flush();
    Rect r = world;
    if (!m_target.clips.empty())
        r = intersectClip(m_target.clips.back(), world);
    // Stored already cut to the clip below, so the top entry alone is the one in force, and
    // popping it brings the outer clip back.
    m_target.clips.push_back(r);
    applyScissor();
}

void GLRenderer::popClip() {
    // A pop without its push is ignored, and in a partial frame the area at the bottom stays.
    if (m_target.clips.size() <= m_target.clipFloor)
        return;
    flush();
    m_target.clips.pop_back();
    applyScissor();
}

void GLRenderer::setColorMask(bool r, bool g, bool b, bool a) {
    flush();
    // Kept in the target as well as set in GL, so that popTarget can bring it back after a nested
    // target.
    m_target.mask[0] = r;
    m_target.mask[1] = g;
    m_target.mask[2] = b;
    m_target.mask[3] = a;
    glColorMask(r, g, b, a);
}

void GLRenderer::pushTarget(unsigned framebuffer, int width, int height) {
    flush();
    m_savedTargets.push_back(m_target);
    // Starts with no clips: the outer ones are in the outer target's pixels and must not cut this
    // one.
    m_target = Target{};
    m_target.framebuffer = framebuffer;
    m_target.width = width;
    m_target.height = height;
    applyTarget();
}

void GLRenderer::popTarget() {
    if (m_savedTargets.empty())
        return;
    // Drawn while the inner framebuffer is still bound; after the restore these quads would land
    // on the outer one.
    flush();
    m_target = std::move(m_savedTargets.back());
    m_savedTargets.pop_back();
    applyTarget();
}

bool GLRenderer::readPixels(int x, int y, int width, int height, uint8_t* rgba) {
    flush();
    // Reads the target being drawn into now, which inside a pushTarget is the nested one, unlike
    // saveScreenshot.
    return gl::readPixels(m_target.framebuffer, x, y, width, height, rgba);
}

bool GLRenderer::saveScreenshot(const std::string& path) {
    flush();
    // The bottom of the stack is the outermost target, so a screenshot asked for while a render
    // texture is being drawn still shows the frame.
    const unsigned frame = m_savedTargets.empty() ? m_target.framebuffer : m_savedTargets.front().framebuffer;
    const int w = m_savedTargets.empty() ? m_target.width : m_savedTargets.front().width;
    const int h = m_savedTargets.empty() ? m_target.height : m_savedTargets.front().height;
    return gl::savePixelsToPng(frame, w, h, path);
}

} // namespace se
