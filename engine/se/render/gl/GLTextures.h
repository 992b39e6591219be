#pragma once

namespace se {

class Texture;

namespace gl {

// The GL name holding the texture's current pixels: made on first use and uploaded again
// whenever its generation moved on. 0 when the texture has no pixels.
unsigned textureNameFor(Texture* texture);

// The texture's current pixels are in GL (in the current context): drawing it uploads nothing.
bool isUploaded(const Texture* texture);

// Makes an existing GL texture (a render target's colour buffer) the texture's name, so that
// drawing the texture binds it instead of uploading the CPU pixels. The texture then owns it.
void adoptTextureName(Texture* texture, unsigned name);

// Backends call this just before they destroy a GL context: every texture uploaded into it
// forgets its name, so a later context uploads it afresh instead of binding a stale name.
void contextWillBeDestroyed();

// Textures currently holding a GL name (tests).
unsigned liveTextureCount();

} // namespace gl
} // namespace se
