/*
 * Allocates an empty RGBA texture, hands its name to the Texture through adoptTextureName, then
 * wraps it in a framebuffer that is checked and cleared. Both bindings it disturbs are read first
 * and put back on success and failure alike.
 */
#include "se/render/gl/GLTextureTarget.h"

#include "se/base/Log.h"
#include "se/image/Texture.h"
#include "se/render/gl/GLHeaders.h"
#include "se/render/gl/GLTextures.h"

namespace se::gl {

unsigned makeTextureFramebuffer(Texture* texture, TextureFilter filter, const char* what) {
    const int width = texture->getPixelsWide(), height = texture->getPixelsHigh();
    GLint previousFramebuffer = 0, previousTexture = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    GLuint colour = 0;
    glGenTextures(1, &colour);
    glBindTexture(GL_TEXTURE_2D, colour);
    const GLint mode = filter == TextureFilter::Nearest ? GL_NEAREST : GL_LINEAR;
    // There is only level 0, and GL's default minifying filter expects mipmaps, so without this
    // the texture would sample as incomplete. ES 2.0 also demands edge clamping for sizes that
    // aren't powers of two.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mode);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mode);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Adopted before the completeness check, so on failure the texture still owns this name and
    // only the framebuffer is deleted below.
    adoptTextureName(texture, colour);

    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE) {
        // A new texture's pixels are undefined until something is drawn.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        SE_ERROR("%s: framebuffer incomplete (0x%x)", what, status);
        glDeleteFramebuffers(1, &framebuffer);
        return 0;
    }
    return framebuffer;
}

} // namespace se::gl
