// The app's library links only what every start uses: the window's, the sound's and the
// network's libraries (and the dozens they link) are opened at run time by what needs them,
// so a start does not read them first.
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The DT_NEEDED entries of a 64-bit ELF file; empty when it cannot be read as one.
std::vector<std::string> neededLibraries(const char* path) {
    std::ifstream in(path, std::ios::binary);
    const std::string file{std::istreambuf_iterator<char>(in), {}};
    std::vector<std::string> needed;
    if (file.size() < sizeof(Elf64_Ehdr) || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0)
        return needed;
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(file.data());
    if (header->e_shoff + size_t{header->e_shnum} * sizeof(Elf64_Shdr) > file.size())
        return needed;
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(file.data() + header->e_shoff);
    for (int i = 0; i < header->e_shnum; ++i) {
        const Elf64_Shdr& dynamic = sections[i];
        if (dynamic.sh_type != SHT_DYNAMIC || dynamic.sh_link >= header->e_shnum)
            continue;
        const Elf64_Shdr& strings = sections[dynamic.sh_link];
        if (dynamic.sh_offset + dynamic.sh_size > file.size() ||
            strings.sh_offset + strings.sh_size > file.size())
            return {};
        const auto* entries = reinterpret_cast<const Elf64_Dyn*>(file.data() + dynamic.sh_offset);
        for (size_t e = 0; e < dynamic.sh_size / sizeof(Elf64_Dyn) && entries[e].d_tag != DT_NULL; ++e)
            if (entries[e].d_tag == DT_NEEDED && entries[e].d_un.d_val < strings.sh_size)
                needed.emplace_back(file.data() + strings.sh_offset + entries[e].d_un.d_val);
    }
    return needed;
}

TEST(AppLibrary, LinksNoWindowSoundOrNetworkLibrary) {
    const std::vector<std::string> needed = neededLibraries(SORVANE_APP_LIBRARY);
    // What it must link, so the list read is the real one.
    EXPECT_NE(std::find(needed.begin(), needed.end(), "libEGL.so.1"), needed.end()) << SORVANE_APP_LIBRARY;
    for (const std::string& library : needed)
        for (const char* opened : {"libSDL2", "libsndfile", "libcurl"})
            EXPECT_NE(library.rfind(opened, 0), 0u) << library << " is linked; it is opened when needed";
}

} // namespace
