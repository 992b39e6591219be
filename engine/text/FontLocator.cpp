#include "text/FontLocator.h"

#include "base/Engine.h"
#include "files/FileUtils.h"

#include <fontconfig/fontconfig.h>

#include <mutex>
#include <unistd.h>

namespace se {

namespace {
// Used when fontconfig is missing or finds nothing; Debian's fonts-nanum puts them here.
const char* const kFallbackFiles[] = {
    "/usr/share/fonts/truetype/nanum/NanumGothic.ttf",
    "/usr/share/fonts/truetype/nanum/NanumSquareRoundR.ttf",
    "/usr/share/fonts/truetype/nanum/NanumBarunGothic.ttf",
};

constexpr FcChar32 kHangulProbe = 0xAC00; // 가
constexpr FcChar32 kLatinProbe = 'A';

bool fontconfigReady() {
    static const bool ready = FcInit() == FcTrue;
    return ready;
}

bool looksLikeFontFile(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    const std::string ext = name.substr(dot + 1);
    return ext == "ttf" || ext == "otf" || ext == "ttc" || ext == "TTF" || ext == "OTF" || ext == "TTC";
}

FontFile fileOf(FcPattern* font) {
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file)
        return {};
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    return {reinterpret_cast<const char*>(file), index};
}

bool coversKorean(FcPattern* font) {
    FcCharSet* chars = nullptr;
    return FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) == FcResultMatch &&
           FcCharSetHasChar(chars, kHangulProbe) && FcCharSetHasChar(chars, kLatinProbe);
}

// The best-ranked font for the pattern; when `needKorean`, the best one that has Hangul and Latin.
FontFile query(FcPattern* pattern, bool needKorean) {
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FontFile found;
    FcResult result = FcResultNoMatch;
    if (!needKorean) {
        if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
            found = fileOf(match);
            FcPatternDestroy(match);
        }
        return found;
    }
    if (FcFontSet* sorted = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result)) {
        for (int i = 0; i < sorted->nfont && found.path.empty(); ++i) {
            if (coversKorean(sorted->fonts[i]))
                found = fileOf(sorted->fonts[i]);
        }
        FcFontSetDestroy(sorted);
    }
    return found;
}

FontFile systemFont() {
    FontFile found;
    if (fontconfigReady()) {
        FcPattern* pattern = FcPatternCreate();
        FcLangSet* langs = FcLangSetCreate();
        FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>("ko"));
        FcPatternAddLangSet(pattern, FC_LANG, langs);
        FcLangSetDestroy(langs);
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        found = query(pattern, true);
        FcPatternDestroy(pattern);
    }
    for (const char* file : kFallbackFiles) {
        if (!found.path.empty())
            break;
        if (access(file, R_OK) == 0)
            found = {file, 0};
    }
    return found;
}
} // namespace

FontFile locateFont(const std::string& name) {
    if (name.empty()) {
        // fontconfig answers the same thing every time; ask once. Never destroyed: a worker may
        // still be asking while the process exits.
        static std::once_flag once;
        static FontFile* cached = new FontFile();
        std::call_once(once, [] { *cached = systemFont(); });
        return *cached;
    }
    // A missing file is an error of its own, not a request for whatever fontconfig finds closest.
    if (looksLikeFontFile(name))
        return {Engine::current().files().fullPathForFilename(name), 0};
    if (!fontconfigReady())
        return {};
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()));
    if (!pattern)
        return {};
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FontFile found = query(pattern, false);
    FcPatternDestroy(pattern);
    return found;
}

} // namespace se

#if defined(__SANITIZE_ADDRESS__)
// fontconfig loses a few bytes while it parses its configuration, once per process. Weak, so that
// a program with its own list (the hosts of a Java VM) keeps it; that list should name fontconfig too.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
#endif
