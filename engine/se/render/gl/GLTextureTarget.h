#pragma once

namespace se {

class Texture;

namespace gl {

enum class TextureFilter { Nearest, Linear };

// Gives `texture` (already sized with initWithSize) a GL colour texture of its size, cleared to
// transparent, and returns a framebuffer drawing into it: 0 when GL cannot make a complete one
// (logged, naming `what`). The texture owns the colour name, the caller the framebuffer. The
// framebuffer and texture bound before are bound again after.
unsigned makeTextureFramebuffer(Texture* texture, TextureFilter filter, const char* what);

} // namespace gl
} // namespace se
