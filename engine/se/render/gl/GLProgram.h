#pragma once

#include <initializer_list>
#include <utility>

namespace se::gl {

// Compiles and links a program with the given attribute locations; 0 (with the GL log
// written to the engine log) when either stage fails.
unsigned linkProgram(const char* vertexSource, const char* fragmentSource,
                     std::initializer_list<std::pair<unsigned, const char*>> attributes);

} // namespace se::gl
