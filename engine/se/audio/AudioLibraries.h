#pragma once

#include <SDL.h>
#include <sndfile.h>

#include <string>

namespace se {

// SDL's audio functions the player calls (SDL_NAME as NAME).
// clang-format off
#define SE_SDL_AUDIO_FUNCTIONS(X) \
    X(InitSubSystem) X(QuitSubSystem) X(OpenAudioDevice) X(CloseAudioDevice) X(PauseAudioDevice) \
    X(GetError) X(SetHintWithPriority) X(TLSCleanup)
// clang-format on

// libsndfile's functions the decoder calls (sf_NAME as NAME).
// clang-format off
#define SE_SNDFILE_FUNCTIONS(X) \
    X(open) X(close) X(readf_float) X(error) X(strerror) X(error_number)
// clang-format on

struct SdlAudioLibrary {
// NOLINTNEXTLINE(bugprone-macro-parentheses): the argument names a member
#define SE_AUDIO_SLOT(name) decltype(&::SDL_##name) name = nullptr;
    SE_SDL_AUDIO_FUNCTIONS(SE_AUDIO_SLOT)
#undef SE_AUDIO_SLOT
};

struct SndfileLibrary {
// NOLINTNEXTLINE(bugprone-macro-parentheses): the argument names a member
#define SE_SNDFILE_SLOT(name) decltype(&::sf_##name) name = nullptr;
    SE_SNDFILE_FUNCTIONS(SE_SNDFILE_SLOT)
#undef SE_SNDFILE_SLOT
};

// Each opened by its first call (from any thread: the first sound is often decoded on a
// worker); nullptr when it cannot be had, with the reason in `error`. A process that plays no
// sound reads neither, nor the codecs and sound servers' clients they link.
const SdlAudioLibrary* sdlAudioLibrary(std::string* error = nullptr);
const SndfileLibrary* sndfileLibrary(std::string* error = nullptr);

} // namespace se
