#pragma once

#include "se/base/RefPtr.h"
#include "se/widgets/Widget.h"

#include <string>

namespace se {

class Texture;

// A widget drawn with one image per state: normal, pressed (while a touch holds it down)
// and disabled. A state without its own image shows the normal one. The image is stretched
// over the content size, which follows the normal image each time images are loaded;
// setContentSize afterwards overrides it (a button without images gets its size only so).
class Button : public Widget {
public:
    static Button* create();
    // Local files; an empty name means no image for that state.
    static Button* create(const std::string& normal, const std::string& pressed = "",
                          const std::string& disabled = "");

    Button();
    ~Button() override;
    bool init() override;
    virtual bool init(const std::string& normal, const std::string& pressed, const std::string& disabled);

    void loadTextures(const std::string& normal, const std::string& pressed, const std::string& disabled);
    void loadTextureNormal(const std::string& file);
    void loadTexturePressed(const std::string& file);
    void loadTextureDisabled(const std::string& file);

    // The image the button shows now (nullptr when that state has none and there is no normal one).
    Texture* getCurrentTexture() const;
    const std::string& getNormalFile() const { return m_normalFile; }
    const std::string& getPressedFile() const { return m_pressedFile; }
    const std::string& getDisabledFile() const { return m_disabledFile; }

    void draw(RenderQueue& queue, const AffineTransform& toWorld, uint8_t opacity) override;
    const char* getTypeName() const override { return "Button"; }
    void describe(DumpFields& fields) const override;

private:
    static RefPtr<Texture> load(const std::string& file, std::string& name);

    RefPtr<Texture> m_normal, m_pressed, m_disabled;
    std::string m_normalFile, m_pressedFile, m_disabledFile;
};

} // namespace se
