/*
 * Reads a framebuffer's pixels back into memory; the PNG writer is built on the same read.
 */
#include "se/render/gl/GLPixels.h"

#include "se/image/Image.h"
#include "se/render/gl/GLHeaders.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace se::gl {

bool readPixels(unsigned framebuffer, int x, int y, int width, int height, uint8_t* rgba) {
    if (!rgba || width <= 0 || height <= 0)
        return false;
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    // Errors left by earlier calls are drained, so that the check after glReadPixels tells of this
    // read alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // Rows without padding: under an alignment of 8, a row of 3 pixels (12 bytes) would take 16
    // and overrun the caller's buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    const bool ok = glGetError() == GL_NO_ERROR;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    return ok;
}

bool savePixelsToPng(unsigned framebuffer, int width, int height, const std::string& path) {
    if (width <= 0 || height <= 0)
        return false;
    const size_t row = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> pixels(row * static_cast<size_t>(height));
    if (!readPixels(framebuffer, 0, 0, width, height, pixels.data()))
        return false;
    return Image::saveBottomUpToFile(pixels.data(), width, height, path);
}

} // namespace se::gl
