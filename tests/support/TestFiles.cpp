/*
 * Loads a file whole into memory and judges it there. The JSON-lines and PNG checks both go
 * through readFile, so a missing file gives them no lines and no signature.
 */
#include "TestFiles.h"

#include <json/reader.h>

#include <fstream>
#include <sstream>

namespace sorvane::test {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

JsonLines readJsonLines(const std::filesystem::path& path) {
    JsonLines lines;
    std::istringstream in(readFile(path));
    std::string line;
    Json::CharReaderBuilder builder;
    while (std::getline(in, line)) {
        Json::Value value;
        std::string errors;
        std::istringstream one(line);
        // Each line is parsed on its own, so a broken one costs only itself: "{}", "", "{}" gives
        // two values and one rejected empty string.
        if (!line.empty() && Json::parseFromStream(builder, one, &value, &errors))
            lines.values.push_back(std::move(value));
        else
            lines.rejected.push_back(line);
    }
    return lines;
}

bool isPng(const std::filesystem::path& path) {
    const std::string bytes = readFile(path);
    // A file of just the 8 signature bytes is false.
    return bytes.size() > 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
}

} // namespace sorvane::test
