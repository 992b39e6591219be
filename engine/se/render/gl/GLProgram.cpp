/*
 * Turns a vertex and a fragment source into a linked GL program, or into 0 with the driver's log
 * written out. Each stage is compiled on its own, and the shader objects are let go whatever the
 * outcome.
 */
#include "se/render/gl/GLProgram.h"

#include "se/base/Log.h"
#include "se/render/gl/GLHeaders.h"

#include <algorithm>
#include <string>

namespace se::gl {

namespace {
GLuint compile(GLenum stage, const char* source) {
    GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE)
        return shader;
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The reported length counts the closing zero and is 0 when there is no log; the string then
    // still has one byte.
    std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    SE_ERROR("shader compile failed: %s", log.c_str());
    glDeleteShader(shader);
    return 0;
}
} // namespace

unsigned linkProgram(const char* vertexSource, const char* fragmentSource,
                     std::initializer_list<std::pair<unsigned, const char*>> attributes) {
    const GLuint vs = compile(GL_VERTEX_SHADER, vertexSource);
    const GLuint fs = compile(GL_FRAGMENT_SHADER, fragmentSource);
    // Both stages are compiled before either is checked, so one attempt logs the errors of both.
    // Deleting shader 0 is ignored by GL.
    if (!vs || !fs) {
        glDeleteShader(vs);
        glDeleteShader(fs);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    for (const auto& [location, name] : attributes)
        glBindAttribLocation(program, location, name);
    // Bound locations take effect only at a link, so they have to be set before this.
    glLinkProgram(program);
    // Still attached, the shaders are only marked here and go when the program does.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok == GL_TRUE)
        return program;
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
    glGetProgramInfoLog(program, length, nullptr, log.data());
    SE_ERROR("program link failed: %s", log.c_str());
    glDeleteProgram(program);
    return 0;
}

} // namespace se::gl
