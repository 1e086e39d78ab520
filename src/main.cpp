// main.cpp -- picks a back end and starts the magazine
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "content/issue.h"
#include "menu/startup.h"
#include "platform/backends.h"
#include "platform/process.h"
#include "text/printable.h"

namespace textzine::issues {
extern const IssueAssets builtin; // NOLINT(readability-identifier-naming): named by the press
}

#if defined(__SANITIZE_ADDRESS__)
// Under the sanitizer build, leaks inside the host libraries that SDL loads (the D-Bus client, X11)
// are theirs, not the reader's, whatever environment the reader is started with.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libX11.so\nleak:libSDL2-2.0.so\n";
}
// Nor does it list them at exit: stderr carries the reader's own one line and nothing else.
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
#endif

namespace {

enum class Choice { automatic, window, terminal };

bool graphical_display_available() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

// What the line quotes (a setting, a terminal's name, a library's reason) is kept printable.
[[noreturn]] void fail(const std::string& line) {
    std::fprintf(stderr, "textzine: %s\n", textzine::printable(line).c_str());
    std::exit(1);
}

} // namespace

int main(int argc, char** argv) {
    using namespace textzine;
    textzine::write_exit_message_at_exit();
    const std::size_t tail = command_tail_length(argc, argv);

    Choice choice = Choice::automatic;
    if (const char* setting = std::getenv("TEXTZINE_DISPLAY"); setting != nullptr && *setting) {
        const std::string_view value = setting;
        if (value == "window") {
            choice = Choice::window;
        } else if (value == "terminal") {
            choice = Choice::terminal;
        } else {
            fail("TEXTZINE_DISPLAY must be \"window\" or \"terminal\", not \"" +
                 std::string(value) + "\"");
        }
    }

    std::unique_ptr<Platform> platform;
    std::string why_not_window;
    std::string why_not_terminal;
    if (choice == Choice::window ||
        (choice == Choice::automatic && graphical_display_available())) {
        platform = open_window_platform(tail, why_not_window);
    }
    if (!platform && choice != Choice::window) {
        platform = open_terminal_platform(tail, why_not_terminal);
    }
    if (!platform) {
        if (choice == Choice::window) {
            fail("no window: " + why_not_window);
        }
        if (choice == Choice::terminal) {
            fail("no terminal: " + why_not_terminal);
        }
        fail("no display: " +
             (why_not_window.empty() ? std::string("no graphical display (DISPLAY is not set)")
                                     : why_not_window) +
             ", and " + why_not_terminal);
    }
    start_up(*platform, issues::builtin);
}
