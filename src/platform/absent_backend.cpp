// absent_backend.cpp -- stands for a host back end that this build was made without
#include "platform/backends.h"

namespace textzine {

#if defined(TEXTZINE_ABSENT_WINDOW)
std::unique_ptr<Platform> open_window_platform(std::size_t, std::string& why_not) {
    why_not = "this reader was built without the window back end";
    return nullptr;
}
#endif

#if defined(TEXTZINE_ABSENT_TERMINAL)
std::unique_ptr<Platform> open_terminal_platform(std::size_t, std::string& why_not) {
    why_not = "this reader was built without the terminal back end";
    return nullptr;
}
#endif

} // namespace textzine
