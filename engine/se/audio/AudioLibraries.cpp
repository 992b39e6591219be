/*
 * Loads SDL2 and libsndfile at run time and fills their function tables. The static local makes
 * the binding happen once even with several threads calling, and later calls reuse that result,
 * failure included.
 */
#include "se/audio/AudioLibraries.h"

#include "se/base/RuntimeLibrary.h"

namespace se {

const SdlAudioLibrary* sdlAudioLibrary(std::string* error) {
    static const auto loaded =
        bindLibrary<SdlAudioLibrary>("libSDL2-2.0.so.0", [](RuntimeLibrary& library, auto& f) {
// Turns a list entry such as CloseAudioDevice into a lookup of SDL_CloseAudioDevice.
#define SE_AUDIO_BIND(name) library.bind(f.name, "SDL_" #name);
            SE_SDL_AUDIO_FUNCTIONS(SE_AUDIO_BIND)
#undef SE_AUDIO_BIND
        });
    return loaded.get(error);
}

const SndfileLibrary* sndfileLibrary(std::string* error) {
    static const auto loaded =
        bindLibrary<SndfileLibrary>("libsndfile.so.1", [](RuntimeLibrary& library, auto& f) {
#define SE_SNDFILE_BIND(name) library.bind(f.name, "sf_" #name);
            SE_SNDFILE_FUNCTIONS(SE_SNDFILE_BIND)
#undef SE_SNDFILE_BIND
        });
    return loaded.get(error);
}

} // namespace se
