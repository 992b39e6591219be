/*
 * Resolves asset names to files on disk and reads or writes whole files. Non-empty folders are
 * stored with a closing '/', so a path is made by plain joining, and isFileExist() and getData()
 * both go through fullPathForFilename(). Failed lookups, reads and writes come back as an empty
 * string, nullopt or false.
 */
#include "files/FileUtils.h"
#include "base/Engine.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#ifndef SE_DEFAULT_ASSETS_DIR
#define SE_DEFAULT_ASSETS_DIR "assets"
#endif

namespace se {

namespace fs = std::filesystem;

namespace {
// An empty folder stays empty: a '/' added to it would turn relative names into paths from the
// root.
std::string withSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/')
        dir.push_back('/');
    return dir;
}
} // namespace

FileUtils& Engine::files() {
    return service<FileUtils>(Slot::Files, [] { return new FileUtils(); });
}

FileUtils::FileUtils() {
    const char* env = std::getenv("SORVANE_ASSETS");
    m_searchPath = withSlash(env && *env ? env : SE_DEFAULT_ASSETS_DIR);
}

void FileUtils::setSearchPath(const std::string& dir) {
    m_searchPath = withSlash(dir);
}

void FileUtils::setWritablePath(const std::string& dir) {
    m_writablePath = withSlash(dir);
}

std::string FileUtils::getWritablePath() {
    if (m_writablePath.empty()) {
        const char* xdg = std::getenv("XDG_DATA_HOME");
        const char* home = std::getenv("HOME");
        // An empty variable counts as unset. With only HOME=/home/u the result is
        // /home/u/.local/share/sorvane/.
        std::string base = xdg && *xdg ? xdg : std::string(home && *home ? home : "/tmp") + "/.local/share";
        m_writablePath = withSlash(base + "/sorvane");
    }
    std::error_code ec;
    fs::create_directories(m_writablePath, ec);
    return m_writablePath;
}

std::string FileUtils::fullPathForFilename(const std::string& name) const {
    if (name.empty())
        return "";
    std::error_code ec;
    if (name.front() == '/')
        return fs::is_regular_file(name, ec) ? name : "";
    const std::string candidate = m_searchPath + name;
    return fs::is_regular_file(candidate, ec) ? candidate : "";
}

bool FileUtils::isFileExist(const std::string& name) const {
    return !fullPathForFilename(name).empty();
}

std::optional<std::vector<uint8_t>> FileUtils::getData(const std::string& name) const {
    const std::string path = fullPathForFilename(name);
    if (path.empty())
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    // An empty file gives an empty vector, not nullopt.
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool FileUtils::writeData(const std::string& path, const void* data, size_t size) const {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    // fclose() comes first so the file is closed after a short write too; it also flushes, so a
    // full disk may show only here.
    return std::fclose(f) == 0 && ok;
}

} // namespace se
