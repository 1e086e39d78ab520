// sdl_library.h -- SDL2 loaded when the window opens, not when the program starts
//
// The reader is one program for the window and the terminal, and the terminal needs nothing of
// SDL. Linked in, SDL2 and its few dozen libraries would be mapped at every start, so the window
// back end loads libSDL2 itself and calls SDL through the pointers declared here. They carry
// SDL's own names in namespace textzine, where unqualified lookup finds them before SDL's
// declarations: the window code calls SDL_Init(...) and reads as SDL code does.
#pragma once

#include <SDL.h>

#include <string>

namespace textzine {

// The pointers are named as SDL names its functions, and a macro argument names a declaration.
// NOLINTBEGIN(readability-identifier-naming, bugprone-macro-parentheses)
#define TEXTZINE_SDL_FUNCTION(name) extern decltype(&::name) name;
#include "platform/window/sdl_functions.h"
#undef TEXTZINE_SDL_FUNCTION
// NOLINTEND(readability-identifier-naming, bugprone-macro-parentheses)

// The library that is loaded, by its soname: any SDL 2 of the same ABI.
inline constexpr const char* SDL_LIBRARY = "libSDL2-2.0.so.0";

// Loads the library and sets every pointer, the first time. false, with the reason as a phrase
// for one line in why_not, when the library cannot be loaded or lacks one of the functions; the
// pointers are not to be called then.
bool load_sdl(std::string& why_not);

} // namespace textzine
