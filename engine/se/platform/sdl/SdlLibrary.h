#pragma once

#include <SDL.h>

#include <string>

namespace se {

// SDL's functions the window calls (SDL_NAME as NAME).
// clang-format off
#define SE_SDL_VIDEO_FUNCTIONS(X) \
    X(InitSubSystem) X(GetError) X(SetHint) X(PollEvent) X(CreateWindow) X(DestroyWindow) \
    X(SetWindowTitle) X(SetWindowSize) X(SetWindowPosition) X(GetWindowSize) X(GetWindowID) \
    X(GetWindowBordersSize) X(GetWindowDisplayIndex) X(GetDisplayBounds) \
    X(GetDisplayUsableBounds) X(GL_LoadLibrary) X(GL_SetAttribute) X(GL_CreateContext) \
    X(GL_DeleteContext) X(GL_MakeCurrent) X(GL_SetSwapInterval) X(GL_SwapWindow) \
    X(GL_GetDrawableSize)
// clang-format on

struct SdlVideoLibrary {
// NOLINTNEXTLINE(bugprone-macro-parentheses): the argument names a member
#define SE_SDL_VIDEO_SLOT(name) decltype(&::SDL_##name) name = nullptr;
    SE_SDL_VIDEO_FUNCTIONS(SE_SDL_VIDEO_SLOT)
#undef SE_SDL_VIDEO_SLOT
};

// SDL, opened by the first window: a headless run never reads it, nor the window systems' and
// sound servers' libraries it links. nullptr when it cannot be had, with the reason in `error`.
const SdlVideoLibrary* sdlVideoLibrary(std::string* error = nullptr);

} // namespace se
