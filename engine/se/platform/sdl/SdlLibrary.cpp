/*
 * Loads SDL on the first call and binds each listed function by name; a static keeps the result,
 * so later calls reuse it.
 */
#include "se/platform/sdl/SdlLibrary.h"

#include "se/base/RuntimeLibrary.h"

namespace se {

const SdlVideoLibrary* sdlVideoLibrary(std::string* error) {
    static const auto loaded =
        bindLibrary<SdlVideoLibrary>("libSDL2-2.0.so.0", [](RuntimeLibrary& library, SdlVideoLibrary& f) {
#define SE_SDL_VIDEO_BIND(name) library.bind(f.name, "SDL_" #name);
            SE_SDL_VIDEO_FUNCTIONS(SE_SDL_VIDEO_BIND)
#undef SE_SDL_VIDEO_BIND
        });
    return loaded.get(error);
}

} // namespace se
