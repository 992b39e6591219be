#pragma once

#include "se/base/RefPtr.h"
#include "se/render/RenderQueue.h"
#include "se/scene/Node.h"

#include <memory>
#include <string>
#include <vector>

namespace se {

class Texture;
struct TextLayout;

enum class TextHAlignment { Left, Center, Right };
enum class TextVAlignment { Top, Center, Bottom };

// Text in a system font (found through fontconfig; "" is the default font, which covers Korean).
// With a box width > 0 lines wrap at that width; "\n" always breaks. The content size is the box
// where one is given, otherwise the text block: the widest line by the line count times the
// line height. Empty text has no lines and a content size of 0 x 0 (or the box).
// The text colour multiplies with the node colour and opacity; anchored at its centre by default.
class Label : public Node {
public:
    static Label* create();
    static Label* createWithSystemFont(const std::string& text, const std::string& fontName, float fontSize,
                                       const Size& dimensions = Size(0, 0),
                                       TextHAlignment hAlignment = TextHAlignment::Left,
                                       TextVAlignment vAlignment = TextVAlignment::Top);

    Label();
    ~Label() override;
    bool init() override;
    bool initWithSystemFont(const std::string& text, const std::string& fontName, float fontSize,
                            const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment);

    void setString(const std::string& text);
    const std::string& getString() const { return m_text; }
    void setSystemFontName(const std::string& fontName);
    const std::string& getSystemFontName() const { return m_fontName; }
    void setSystemFontSize(float fontSize);
    float getSystemFontSize() const { return m_fontSize; }

    // A zero width never wraps; a zero height follows the text.
    void setDimensions(float width, float height);
    Size getDimensions() const { return m_dimensions; }
    void setAlignment(TextHAlignment hAlignment);
    void setAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment);
    void setHorizontalAlignment(TextHAlignment hAlignment) { setAlignment(hAlignment, m_vAlign); }
    void setVerticalAlignment(TextVAlignment vAlignment) { setAlignment(m_hAlign, vAlignment); }
    TextHAlignment getHorizontalAlignment() const { return m_hAlign; }
    TextVAlignment getVerticalAlignment() const { return m_vAlign; }

    void setTextColor(const Color4B& color) { m_textColor = color; }
    const Color4B& getTextColor() const { return m_textColor; }
    // A stroke of `width` pixels around every glyph, drawn beneath the fill; width <= 0 removes it.
    void enableOutline(const Color4B& color, int width);
    void disableOutline() { enableOutline(m_outlineColor, 0); }
    int getOutlineWidth() const { return m_outlineWidth; }
    const Color4B& getOutlineColor() const { return m_outlineColor; }

    // Lines as laid out, wrapped lines included.
    int getLineCount() const;
    // Lines of the string itself: one more than its "\n" count, 0 for empty text.
    int getStringNumLines() const;
    // Height of one line of the current font and size.
    float getLineHeight() const;

    // Set from the text; a size set from outside holds until the text, font or box changes.
    void setContentSize(const Size& size) override;

    void draw(RenderQueue& queue, const AffineTransform& toWorld, uint8_t opacity) override;
    const char* getTypeName() const override { return "Label"; }
    void describe(DumpFields& fields) const override;

private:
    // One glyph (or outline) quad in node coordinates, ready to be transformed.
    struct GlyphQuad {
        Rect local;
        float u0, v0, u1, v1;
        Texture* texture;
        bool outline;
    };

    void relayout();
    void rebuildQuadsIfNeeded();

    std::string m_text;
    std::string m_fontName;
    float m_fontSize = 12;
    Size m_dimensions;
    TextHAlignment m_hAlign = TextHAlignment::Left;
    TextVAlignment m_vAlign = TextVAlignment::Top;
    Color4B m_textColor{255, 255, 255, 255};
    Color4B m_outlineColor{0, 0, 0, 255};
    int m_outlineWidth = 0;

    std::unique_ptr<TextLayout> m_layout;
    std::vector<GlyphQuad> m_quads;
    // Keeps the atlas pages the quads point into alive, even across an atlas reset.
    std::vector<RefPtr<Texture>> m_pages;
    bool m_quadsDirty = true;
    std::vector<Quad> m_scratch;
};

} // namespace se
