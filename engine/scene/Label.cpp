/*
 * Turns a string into textured quads in two stages. Changes to text, font or dimensions shape the
 * text at once, since the content size depends on it; the quads are rebuilt at the next visible
 * draw, when m_quadsDirty is set. Quads carry positions and atlas coordinates but no colour, which
 * draw() adds, so recolouring needs no rebuild. The atlas pages in use are retained alongside the
 * quads that point to them.
 */
#include "scene/Label.h"

#include "base/Engine.h"
#include "image/Texture.h"
#include "scene/QuadBuilder.h"
#include "scene/SceneDump.h"
#include "text/Font.h"
#include "text/GlyphAtlas.h"
#include "text/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace se {

namespace {
const char* hAlignName(TextHAlignment a) {
    switch (a) {
    case TextHAlignment::Left:
        return "left";
    case TextHAlignment::Center:
        return "center";
    case TextHAlignment::Right:
        return "right";
    }
    return "left";
}

const char* vAlignName(TextVAlignment a) {
    switch (a) {
    case TextVAlignment::Top:
        return "top";
    case TextVAlignment::Center:
        return "center";
    case TextVAlignment::Bottom:
        return "bottom";
    }
    return "top";
}

// Multiplies two channels where 255 stands for one, rounding down: 200 with 255 stays 200, and 128
// with 128 gives 64.
uint8_t scale255(unsigned a, unsigned b) {
    return uint8_t(a * b / 255);
}

// The node's colour scales the channels, and the opacity scales the colour's own alpha rather than
// replacing it.
Color4B tinted(const Color4B& color, const Color3B& node, uint8_t opacity) {
    return {scale255(color.r, node.r), scale255(color.g, node.g), scale255(color.b, node.b),
            scale255(color.a, opacity)};
}

// NaN and infinities become 0, which means "no fixed size" here. A stored NaN would also never
// compare equal to itself in setDimensions().
float nonNegative(float v) {
    return std::isfinite(v) ? std::max(v, 0.0f) : 0.0f;
}
} // namespace

Label::Label() {
    m_anchor = {0.5f, 0.5f};
}
Label::~Label() = default;

Label* Label::create() {
    return createAutoreleased<Label>();
}

Label* Label::createWithSystemFont(const std::string& text, const std::string& fontName, float fontSize,
                                   const Size& dimensions, TextHAlignment hAlignment,
                                   TextVAlignment vAlignment) {
    auto* label = new (std::nothrow) Label();
    if (label && label->initWithSystemFont(text, fontName, fontSize, dimensions, hAlignment, vAlignment)) {
        label->autorelease();
        return label;
    }
    delete label;
    return nullptr;
}

bool Label::init() {
    // Even an empty label is laid out, so that its layout and content size are set from the start.
    relayout();
    return true;
}

bool Label::initWithSystemFont(const std::string& text, const std::string& fontName, float fontSize,
                               const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment) {
    m_text = text;
    m_fontName = fontName;
    m_fontSize = fontSize;
    m_dimensions = {nonNegative(dimensions.width), nonNegative(dimensions.height)};
    m_hAlign = hAlignment;
    m_vAlign = vAlignment;
    relayout();
    return true;
}

void Label::setString(const std::string& text) {
    // Shaping is the expensive part, so setting the same text again, as a per-frame update may do,
    // stops here.
    if (text == m_text)
        return;
    m_text = text;
    relayout();
}

void Label::setSystemFontName(const std::string& fontName) {
    if (fontName == m_fontName)
        return;
    m_fontName = fontName;
    relayout();
}

void Label::setSystemFontSize(float fontSize) {
    if (fontSize == m_fontSize)
        return;
    m_fontSize = fontSize;
    relayout();
}

void Label::setDimensions(float width, float height) {
    const Size dimensions{nonNegative(width), nonNegative(height)};
    if (dimensions == m_dimensions)
        return;
    m_dimensions = dimensions;
    relayout();
}

void Label::setAlignment(TextHAlignment hAlignment) {
    setAlignment(hAlignment, m_vAlign);
}

void Label::setAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment) {
    if (hAlignment == m_hAlign && vAlignment == m_vAlign)
        return;
    m_hAlign = hAlignment;
    m_vAlign = vAlignment;
    // Alignment only moves glyphs within the box; the layout and the content size stay valid.
    m_quadsDirty = true;
}

void Label::enableOutline(const Color4B& color, int width) {
    width = std::max(width, 0);
    // Only the width selects other atlas glyphs. A new colour alone is picked up by the next draw
    // without a rebuild.
    if (width != m_outlineWidth)
        m_quadsDirty = true;
    m_outlineColor = color;
    m_outlineWidth = width;
}

int Label::getLineCount() const {
    return m_layout ? int(m_layout->lines.size()) : 0;
}

int Label::getStringNumLines() const {
    if (m_text.empty())
        return 0;
    // Counts line breaks in the string itself, unlike getLineCount(), which counts laid-out lines.
    // A trailing break counts too: "a\n" gives 2.
    return int(std::count(m_text.begin(), m_text.end(), '\n')) + 1;
}

float Label::getLineHeight() const {
    return m_layout ? m_layout->lineHeight : 0;
}

// Shaping decides the content size, which the node's transform needs at once; only the
// glyph quads wait for the next draw.
void Label::relayout() {
    FontCache& fonts = Engine::current().fonts();
    // A font that cannot be found leaves the text in the system font rather than invisible.
    Font* fallback = fonts.systemFont(m_fontSize);
    Font* font = m_fontName.empty() ? fallback : fonts.font(m_fontName, m_fontSize);
    if (!font)
        font = fallback;
    if (font) {
        // The fallback is passed only when it differs from the main font. A width of 0 stands for
        // no fixed width.
        m_layout = std::make_unique<TextLayout>(
            layoutText(m_text, *font, fallback == font ? nullptr : fallback, m_dimensions.width));
    } else {
        m_layout = std::make_unique<TextLayout>();
    }
    // Each axis without a fixed size takes the text's own extent, rounded up: a layout 41.2 wide
    // gives a content width of 42.
    const float width = m_dimensions.width > 0 ? m_dimensions.width : std::ceil(m_layout->width);
    const float height = m_dimensions.height > 0 ? m_dimensions.height : std::ceil(m_layout->height());
    setContentSize({width, height});
    m_quadsDirty = true;
}

void Label::setContentSize(const Size& size) {
    Node::setContentSize(size);
    m_quadsDirty = true; // alignment works within the content box
}

void Label::rebuildQuadsIfNeeded() {
    if (!m_quadsDirty)
        return;
    // Cleared before the early return, so that a label without lines isn't rebuilt at every draw.
    m_quadsDirty = false;
    m_quads.clear();
    // Gives up the references to the old pages; this must go with clearing the quads, which hold
    // plain pointers to them.
    m_pages.clear();
    if (!m_layout || m_layout->lines.empty())
        return;

    GlyphAtlas& atlas = Engine::current().glyphs();
    const float boxWidth = m_contentSize.width, boxHeight = m_contentSize.height;
    const float blockHeight = m_layout->height();
    // The upper edge of the text block, with y growing upwards. For a box 100 high and a block of
    // 40 it is 100 at the top, 70 centred and 40 at the bottom. A block taller than its box spills
    // over accordingly.
    float top = boxHeight;
    if (m_vAlign == TextVAlignment::Center)
        top = (boxHeight + blockHeight) / 2;
    else if (m_vAlign == TextVAlignment::Bottom)
        top = blockHeight;

    // Fills are gathered apart while outlines go straight into m_quads, which makes the final
    // order possible in one pass over the glyphs.
    std::vector<GlyphQuad> fills;
    auto emit = [&](std::vector<GlyphQuad>& into, const AtlasGlyph& g, float penX, float baseline,
                    bool outline) {
        // A glyph without a page has nothing to draw and adds no quad.
        if (!g.page)
            return;
        // Hold the page before the next lookup can drop it from the atlas.
        if (std::none_of(m_pages.begin(), m_pages.end(),
                         [&](const RefPtr<Texture>& p) { return p.get() == g.page; }))
            m_pages.emplace_back(g.page);
        const float size = float(atlas.pageSize());
        // The rectangle starts at its lower left corner. A glyph 10 high whose top is 8 above the
        // baseline starts 2 below it.
        const Rect local(penX + float(g.left), baseline + float(g.top - g.height), float(g.width),
                         float(g.height));
        // Texel positions become fractions of the page: x = 64 on a page of 512 gives u = 0.125.
        into.push_back({local, float(g.x) / size, float(g.y) / size, float(g.x + g.width) / size,
                        float(g.y + g.height) / size, g.page, outline});
    };

    for (size_t i = 0; i < m_layout->lines.size(); ++i) {
        const TextLine& line = m_layout->lines[i];
        float x0 = 0;
        if (m_hAlign == TextHAlignment::Center)
            x0 = (boxWidth - line.width) / 2;
        else if (m_hAlign == TextHAlignment::Right)
            x0 = boxWidth - line.width;
        // With top 100, ascender 20 and line height 24, the first baseline is at 80 and the second
        // at 56. Rounding the full sum for each line keeps rounding errors from adding up.
        const float baseline = std::round(top - m_layout->ascender - float(i) * m_layout->lineHeight);
        for (const PlacedGlyph& placed : line.glyphs) {
            // Whole pixels keep the atlas texels one to one with the screen at design scale.
            const float penX = std::round(x0 + placed.x);
            const float penY = baseline + std::round(placed.y);
            // The outline is an atlas glyph of its own, looked up by its width and placed at the
            // same pen position as the fill.
            if (m_outlineWidth > 0)
                emit(m_quads, atlas.glyph(*placed.font, placed.glyph, m_outlineWidth), penX, penY, true);
            emit(fills, atlas.glyph(*placed.font, placed.glyph, 0), penX, penY, false);
        }
    }
    // Every outline goes beneath every fill, so that one glyph's stroke never covers its neighbour.
    m_quads.insert(m_quads.end(), fills.begin(), fills.end());
}

void Label::draw(RenderQueue& queue, const AffineTransform& toWorld, uint8_t opacity) {
    // Returning before the rebuild leaves m_quadsDirty set, so a hidden label puts that work off
    // until it shows.
    if (opacity == 0)
        return;
    rebuildQuadsIfNeeded();
    if (m_quads.empty())
        return;
    const Color4B fill = tinted(m_textColor, m_color, opacity);
    const Color4B stroke = tinted(m_outlineColor, m_color, opacity);
    size_t begin = 0;
    // Sends each run of neighbouring quads on one page as a batch. Runs aren't merged across
    // pages, as that would break the order of outlines and fills: pages A, A, B, A make three
    // batches. The first quad of a run matches its own texture, so end moves past begin and the
    // loop finishes.
    while (begin < m_quads.size()) {
        Texture* texture = m_quads[begin].texture;
        m_scratch.clear();
        size_t end = begin;
        for (; end < m_quads.size() && m_quads[end].texture == texture; ++end) {
            const GlyphQuad& g = m_quads[end];
            m_scratch.push_back(
                makeQuad(toWorld, g.local, UvRect{g.u0, g.v0, g.u1, g.v1}, g.outline ? stroke : fill));
        }
        queue.addQuads(texture, m_scratch.data(), m_scratch.size(), BlendMode::Alpha);
        begin = end;
    }
}

void Label::describe(DumpFields& fields) const {
    Node::describe(fields);
    fields.add("text", m_text);
    fields.add("fontName", m_fontName);
    fields.add("fontSize", m_fontSize);
    fields.add("dimensionsWidth", m_dimensions.width);
    fields.add("dimensionsHeight", m_dimensions.height);
    fields.add("hAlign", hAlignName(m_hAlign));
    fields.add("vAlign", vAlignName(m_vAlign));
    // The text's own colour and opacity are written apart from the node's colour, unmultiplied, so
    // the dump shows the values set rather than those drawn.
    fields.add("textColor", Color3B{m_textColor.r, m_textColor.g, m_textColor.b});
    fields.add("textOpacity", int(m_textColor.a));
    fields.add("color", m_color);
    fields.add("outlineWidth", m_outlineWidth);
    fields.add("lines", getLineCount());
}

} // namespace se
