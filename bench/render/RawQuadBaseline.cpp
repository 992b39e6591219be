/*
 * Records the quads a frame asks for and draws them again with a bare GL ES 2 program, as a
 * yardstick for the engine's renderer. RecordingQueue copies each batch together with the clip
 * then in force. RawQuadBaseline::init sorts those batches into groups of one texture, blend mode
 * and scissor and uploads the textures and indices; drawFrame then streams the vertices and makes
 * one draw call per group. A GL context must be current throughout, init must have returned true
 * before drawFrame, and the recorded Texture pointers must stay valid until init is done, after
 * which only GL names are used.
 */
#include "RawQuadBaseline.h"

#include "se/image/Texture.h"
#include "se/render/QuadCover.h"
#include "se/render/gl/GLHeaders.h"
#include "se/render/gl/GLProgram.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <tuple>

namespace se::bench {

// The quads are copied, so the caller may reuse its array, but the texture is kept as a plain
// pointer without ownership. The rectangle means something only when `clipped` is true.
void RecordingQueue::addQuads(Texture* texture, const Quad* quads, size_t count, BlendMode blend) {
    const bool clipped = !m_clips.empty();
    batches.push_back({texture, blend, clipped, clipped ? m_clips.back() : Rect(),
                       std::vector<Quad>(quads, quads + count)});
}

// Each entry is already cut to the one below it, so the top alone is the clip in force and popping
// it restores the previous one. A clip from x 50 to 150 inside one from 0 to 100 is stored as 50
// to 100.
void RecordingQueue::pushClip(const Rect& world) {
    Rect r = world;
    if (!m_clips.empty()) {
        const Rect& a = m_clips.back();
        const float x0 = std::max(a.getMinX(), r.getMinX()), y0 = std::max(a.getMinY(), r.getMinY());
        const float x1 = std::min(a.getMaxX(), r.getMaxX()), y1 = std::min(a.getMaxY(), r.getMaxY());
        // Clips that do not meet would give a negative size: 0 to 100 against 200 to 300 makes 100
        // - 200. Held at 0, they become an empty clip that hides everything.
        r = {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
    }
    m_clips.push_back(r);
}

void RecordingQueue::popClip() {
    if (!m_clips.empty())
        m_clips.pop_back();
}

size_t RecordingQueue::quadCount() const {
    size_t n = 0;
    for (const RecordedBatch& b : batches)
        n += b.quads.size();
    return n;
}

namespace {
constexpr const char* kVertex = R"(
attribute vec2 p; attribute vec4 c; attribute vec2 t;
uniform vec4 proj; varying lowp vec4 vc; varying mediump vec2 vt;
void main() { gl_Position = vec4(p * proj.xy + proj.zw, 0.0, 1.0); vc = c; vt = t; })";
// Texel times vertex colour; a white texel leaves the colour as it is, so plain fills need no
// second program.
constexpr const char* kFragment = R"(
precision mediump float; uniform sampler2D s; varying lowp vec4 vc; varying mediump vec2 vt;
void main() { gl_FragColor = vc * texture2D(s, vt); })";

// Makes a new GL texture, which the caller must delete. Without a texture or an image it is a
// single white pixel.
GLuint upload(Texture* texture) {
    const uint8_t white[4] = {255, 255, 255, 255};
    const Image* image = texture ? texture->getImage() : nullptr;
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // GL's default minifying filter expects mipmaps, and none are uploaded here; ES 2 also needs
    // clamping for sizes that are not powers of two. With the defaults such textures would sample
    // as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (image)
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image->getWidth(), image->getHeight(), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, image->getData());
    else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    return name;
}
} // namespace

namespace {

// The recorded quads as the engine draws them: what lies under the last quad that covers the whole
// frame opaquely with no clip in force dropped (the engine's frame recording forgets it), and that
// quad the clear colour when it is a solid fill of one colour (the engine clears); quads that
// replace what is under them unblended. All by the same tests as the engine's (QuadCover.h).
std::vector<RecordedBatch> withOpaqueTreatment(const std::vector<RecordedBatch>& batches, int width,
                                               int height, Color4B& clear) {
    // If no quad covers the frame, both stay 0, every non-empty batch is kept and `clear` is left
    // alone.
    size_t firstBatch = 0, firstQuad = 0;
    bool found = false;
    // Searches from the last quad drawn to the first, so the first hit is the topmost cover and
    // everything before it is hidden.
    for (size_t b = batches.size(); b-- > 0 && !found;) {
        const RecordedBatch& batch = batches[b];
        if (batch.clipped)
            continue;
        for (size_t i = batch.quads.size(); i-- > 0;) {
            const Quad& q = batch.quads[i];
            if (!coversTarget(q, width, height) || !replacesWhatIsUnder(batch.texture, &q, 1, batch.blend))
                continue;
            const bool oneColour =
                q.bl.color == q.br.color && q.bl.color == q.tl.color && q.bl.color == q.tr.color;
            firstBatch = b;
            firstQuad = i;
            // With the cover at quad 3 of 5, a textured one keeps quads 3 and 4; a solid fill
            // becomes the clear colour and only quad 4 stays. A fill whose corners differ in
            // colour has to be drawn, as a clear cannot make a gradient.
            if (!batch.texture && oneColour) {
                clear = q.bl.color;
                firstQuad = i + 1;
            }
            found = true;
            break;
        }
    }
    std::vector<RecordedBatch> out;
    for (size_t b = firstBatch; b < batches.size(); ++b) {
        RecordedBatch batch = batches[b];
        if (b == firstBatch)
            batch.quads.erase(batch.quads.begin(), batch.quads.begin() + std::ptrdiff_t(firstQuad));
        // Happens, for one, when the solid fill was the last quad of its batch.
        if (batch.quads.empty())
            continue;
        // Tested after the hidden quads are gone, so they cannot hold the batch back. All the
        // remaining quads must pass, since blending is switched per batch.
        if (batch.blend == BlendMode::Alpha &&
            replacesWhatIsUnder(batch.texture, batch.quads.data(), batch.quads.size(), batch.blend))
            batch.blend = BlendMode::Opaque;
        out.push_back(std::move(batch));
    }
    return out;
}

} // namespace

// Meant to be called once per object, as it appends to the groups and quads. False when the
// program does not link, when there are too many quads for the indices or when GL reports an
// error; the destructor frees whatever was made by then.
bool RawQuadBaseline::init(const std::vector<RecordedBatch>& recorded, Mode mode) {
    m_program = gl::linkProgram(kVertex, kFragment, {{0, "p"}, {1, "c"}, {2, "t"}});
    if (!m_program)
        return false;
    m_projection = glGetUniformLocation(m_program, "proj");
    constexpr int kWidth = 720, kHeight = 1280; // the frames the bench draws
    const std::vector<RecordedBatch> batches =
        mode == Mode::grouped ? withOpaqueTreatment(recorded, kWidth, kHeight, m_clear) : recorded;
    // Grouped: in the order of each group's first quad (which keeps the picture close to the real
    // one at no cost). In order: a new group whenever texture, blend or clip changes. Scissors in
    // whole pixels whose centres lie inside the clip, as any renderer sets them.
    using Key = std::tuple<bool, int, int, int, int, int, Texture*>;
    std::map<Key, size_t> groupOf;
    std::vector<std::pair<Key, std::vector<Quad>>> grouped;
    for (const RecordedBatch& b : batches) {
        int box[4] = {0, 0, 0, 0};
        if (b.clipped) {
            // Pixel 10 has its centre at 10.5, so a left edge at 10.4 rounds to 10 and takes it
            // in, while 10.6 rounds to 11 and leaves it out. The width is the difference of the
            // rounded edges: 10.4 to 20.6 gives 21 - 10 = 11.
            box[0] = int(std::lround(b.clip.getMinX()));
            box[1] = int(std::lround(b.clip.getMinY()));
            box[2] = std::max(0, int(std::lround(b.clip.getMaxX())) - box[0]);
            box[3] = std::max(0, int(std::lround(b.clip.getMaxY())) - box[1]);
        }
        // Blending always on in order: an opaque quad is blended as a normal one.
        const BlendMode blend =
            mode == Mode::inOrder && b.blend == BlendMode::Opaque ? BlendMode::Alpha : b.blend;
        // The clipped flag is part of the key because an empty clip at the origin has the same
        // four zeros as no clip at all.
        const Key key(b.clipped, box[0], box[1], box[2], box[3], int(blend), b.texture);
        // One past the end stands for "no group yet" and makes the test below add one.
        size_t at = grouped.size();
        if (mode == Mode::grouped) {
            // emplace leaves a known key as it is and returns its group; a new key gets the index
            // the next group will have. Batches with keys A, B, A make two groups here but three
            // in order, where only the last group is compared.
            at = groupOf.emplace(key, grouped.size()).first->second;
        } else if (!grouped.empty() && grouped.back().first == key) {
            at = grouped.size() - 1;
        }
        if (at == grouped.size())
            grouped.push_back({key, {}});
        std::vector<Quad>& quads = grouped[at].second;
        quads.insert(quads.end(), b.quads.begin(), b.quads.end());
    }
    // One upload per texture however many groups use it; all untextured groups share the white
    // pixel under the null key.
    std::map<Texture*, GLuint> names;
    for (auto& [key, quads] : grouped) {
        Texture* texture = std::get<6>(key);
        auto name = names.find(texture);
        if (name == names.end()) {
            name = names.emplace(texture, upload(texture)).first;
            m_textures.push_back(name->second);
        }
        // The group starts at the present end of m_quads, so it must be added before its quads
        // are.
        m_groups.push_back({name->second,
                            BlendMode(std::get<5>(key)),
                            std::get<0>(key),
                            {std::get<1>(key), std::get<2>(key), std::get<3>(key), std::get<4>(key)},
                            unsigned(m_quads.size()),
                            unsigned(quads.size())});
        m_quads.insert(m_quads.end(), quads.begin(), quads.end());
    }
    // Four vertices per quad: 16,384 quads use the indices 0 to 65,535, and one more would wrap
    // round.
    if (m_quads.size() * 4 > 65536)
        return false; // 16-bit indices, as plain GL ES 2 has
    std::vector<GLushort> indices(m_quads.size() * 6);
    for (size_t q = 0; q < m_quads.size(); ++q) {
        // Two triangles sharing the edge between corners 1 and 2; quad 2 has v = 8 and gives 8, 9,
        // 10 and 10, 9, 11.
        const auto v = GLushort(q * 4);
        const GLushort quad[6] = {
            v, GLushort(v + 1), GLushort(v + 2), GLushort(v + 2), GLushort(v + 1), GLushort(v + 3)};
        std::copy(quad, quad + 6, indices.begin() + std::ptrdiff_t(q) * 6);
    }
    glGenBuffers(1, &m_vbo);
    glGenBuffers(1, &m_ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(GLushort)), indices.data(),
                 GL_STATIC_DRAW);
    return glGetError() == GL_NO_ERROR;
}

// Needs the context that init used. GL ignores the name 0, so this also holds after an init that
// stopped early.
RawQuadBaseline::~RawQuadBaseline() {
    glDeleteTextures(GLsizei(m_textures.size()), m_textures.data());
    glDeleteBuffers(1, &m_vbo);
    glDeleteBuffers(1, &m_ibo);
    glDeleteProgram(m_program);
}

unsigned RawQuadBaseline::drawFrame(int width, int height) {
    glViewport(0, 0, width, height);
    // glClear obeys the scissor, so one left on would clear only part of the frame.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(m_clear.r / 255.f, m_clear.g / 255.f, m_clear.b / 255.f, m_clear.a / 255.f);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(m_program);
    // Maps pixels to GL's -1 to 1 range: at width 720, x = 0 gives -1, 360 gives 0 and 720 gives
    // 1.
    glUniform4f(m_projection, 2.f / float(width), 2.f / float(height), -1, -1);
    // The vertices are streamed every frame, as a moving scene needs.
    glBindBuffer(GL_ARRAY_BUFFER, m_vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m_quads.size() * sizeof(Quad)), m_quads.data(), GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_ibo);
    for (GLuint a = 0; a < 3; ++a)
        glEnableVertexAttribArray(a);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, pos)));
    // Normalised, so a colour byte of 255 reaches the shader as 1.0.
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, color)));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, u)));
    for (const Group& g : m_groups) {
        glBindTexture(GL_TEXTURE_2D, g.texture);
        if (g.blend == BlendMode::Opaque) {
            glDisable(GL_BLEND);
        } else {
            glEnable(GL_BLEND);
            // Alpha has factors of its own so that an opaque target stays opaque: 0.5 over 1 gives
            // 0.5 + 1 × 0.5 = 1, where the colour factors would give 0.75.
            glBlendFuncSeparate(GL_SRC_ALPHA,
                                g.blend == BlendMode::Additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                                GL_ONE_MINUS_SRC_ALPHA);
        }
        if (g.clipped) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(g.scissor[0], g.scissor[1], g.scissor[2], g.scissor[3]);
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
        // The last argument is an offset in bytes into the bound index buffer: a group starting at
        // quad 10 begins at 10 × 6 × 2 = 120.
        glDrawElements(GL_TRIANGLES, GLsizei(g.quadCount * 6), GL_UNSIGNED_SHORT,
                       reinterpret_cast<void*>(uintptr_t(g.firstQuad) * 6 * sizeof(GLushort)));
    }
    glDisable(GL_SCISSOR_TEST);
    return unsigned(m_groups.size());
}

} // namespace se::bench
