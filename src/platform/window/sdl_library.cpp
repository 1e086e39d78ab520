// sdl_library.cpp -- libSDL2 opened, and each function of the list found in it
#include "platform/window/sdl_library.h"

#include "platform/window/shared_library.h"

namespace textzine {

// The pointers are named as SDL names its functions, and a macro argument names a declaration.
// NOLINTBEGIN(readability-identifier-naming, bugprone-macro-parentheses)
#define TEXTZINE_SDL_FUNCTION(name) decltype(&::name) name = nullptr;
#include "platform/window/sdl_functions.h"
#undef TEXTZINE_SDL_FUNCTION
// NOLINTEND(readability-identifier-naming, bugprone-macro-parentheses)

namespace {

bool load(std::string& why_not) {
    SharedLibrary library(SDL_LIBRARY);
    // Each function of the list in turn, up to the first that is missing.
    const bool found = library.loaded()
#define TEXTZINE_SDL_FUNCTION(name) &&library.find(name, #name)
#include "platform/window/sdl_functions.h"
#undef TEXTZINE_SDL_FUNCTION
        ;
    if (!found) {
        why_not = library.error();
    }
    return found;
}

} // namespace

bool load_sdl(std::string& why_not) {
    static std::string failure;
    static const bool loaded = load(failure);
    why_not = failure;
    return loaded;
}

} // namespace textzine
