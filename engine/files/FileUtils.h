#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace se {

// Where assets are read from and where the app may write. Relative asset names
// ("images/intro.png") resolve against the search path; absolute paths stand as they are.
// One per engine (Engine::files()).
class FileUtils {
public:
    // Defaults to the repository's assets/ folder (set at build time) unless SORVANE_ASSETS is set.
    void setSearchPath(const std::string& dir);
    const std::string& getSearchPath() const { return m_searchPath; }

    // Always ends with '/'. Defaults to $XDG_DATA_HOME/sorvane/ (or ~/.local/share/sorvane/); created on
    // demand.
    void setWritablePath(const std::string& dir);
    std::string getWritablePath();

    // Absolute path of an existing file, or "" when it is missing.
    std::string fullPathForFilename(const std::string& name) const;
    bool isFileExist(const std::string& name) const;

    // Reads a whole file (asset name or absolute path); nullopt when it cannot be read.
    std::optional<std::vector<uint8_t>> getData(const std::string& name) const;
    bool writeData(const std::string& path, const void* data, size_t size) const;

private:
    friend class Engine;
    FileUtils();
    std::string m_searchPath;
    std::string m_writablePath;
};

} // namespace se
