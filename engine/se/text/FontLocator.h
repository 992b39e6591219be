#pragma once

#include <string>

namespace se {

struct FontFile {
    std::string path; // "" when nothing was found
    int faceIndex = 0;
};

// Resolves a font name to a file through fontconfig. "" asks for the system font, a face that
// covers Korean and Latin text; a name that is a path (or an asset) to a font file is used as it is.
FontFile locateFont(const std::string& name);

} // namespace se
