/*
 * Reads view settings from the environment, keeps shared defaults behind a mutex and picks the
 * backend a view needs. The first get or set seeds those defaults, so later changes to the
 * variables do not reach them. A null and an empty variable both count as unset.
 */
#include "se/platform/ViewOptions.h"

#include <charconv>
#include <cstdlib>
#include <mutex>

namespace se {

namespace {
constexpr int kMaxFrameSide = 16384;

bool named(const char* value) {
    return value && *value;
}

std::mutex& defaultsMutex() {
    static std::mutex m;
    return m;
}

ViewOptions& defaults() {
    static ViewOptions options = ViewOptions::fromEnvironment();
    return options;
}

// The number must fill the whole range: "720" passes, while "720p", an empty side, 0 and 16385
// fail.
bool parseSide(const char* first, const char* last, int& out) {
    auto [end, ec] = std::from_chars(first, last, out);
    return ec == std::errc() && end == last && out > 0 && out <= kMaxFrameSide;
}
} // namespace

std::optional<ViewOptions> parseFrameSize(const std::string& text, ViewOptions base) {
    const size_t x = text.find_first_of("xX");
    if (x == std::string::npos)
        return std::nullopt;
    const char* s = text.data();
    int w = 0, h = 0;
    // In "1080x1920" x is 4, giving "1080" and "1920"; in "1x2x3" the height "2x3" fails.
    if (!parseSide(s, s + x, w) || !parseSide(s + x + 1, s + text.size(), h))
        return std::nullopt;
    base.width = w;
    base.height = h;
    return base;
}

ViewOptions ViewOptions::fromEnvironment() {
    ViewOptions options;
    const char* headless = std::getenv("SE_HEADLESS");
    // Any non-empty value but "0" turns this on, even "false".
    options.headless = named(headless) && std::string(headless) != "0";
    // A malformed size keeps the options built so far, headless included.
    if (const char* size = std::getenv("SE_FRAME_SIZE"); named(size))
        options = parseFrameSize(size, options).value_or(options);
    const char* finish = std::getenv("SE_FINISH_FRAMES");
    options.finishFrames = named(finish) && std::string(finish) != "0";
    return options;
}

ViewBackend chooseViewBackend(const ViewOptions& options, const char* x11Display,
                              const char* waylandDisplay) {
    if (options.headless || (!named(x11Display) && !named(waylandDisplay)))
        return ViewBackend::HeadlessEGL;
    return ViewBackend::SDLWindow;
}

ViewBackend chooseViewBackend(const ViewOptions& options) {
    return chooseViewBackend(options, std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
}

void setDefaultViewOptions(const ViewOptions& options) {
    std::lock_guard lock(defaultsMutex());
    defaults() = options;
}

ViewOptions getDefaultViewOptions() {
    std::lock_guard lock(defaultsMutex());
    return defaults();
}

} // namespace se
