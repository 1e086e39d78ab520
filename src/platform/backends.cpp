// backends.cpp -- which host back end the reader opens
#include "platform/backends.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "text/printable.h"

namespace textzine {

namespace {

enum class Choice { automatic, window, terminal };

// Looks only at the environment and tries no connection, so opening the window can still fail. A
// variable set to an empty string counts as unset.
bool graphical_display_available() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

// What the line quotes (a setting, a terminal's name, a library's reason) is kept printable.
[[noreturn]] void fail(const std::string& line) {
    std::fprintf(stderr, "textzine: %s\n", printable(line).c_str());
    std::exit(1);
}

} // namespace

std::unique_ptr<Platform> open_host_platform(std::size_t command_tail_length) {
    Choice choice = Choice::automatic;
    // An empty setting is treated like a missing one and leaves the choice automatic. Other values
    // must match exactly: "Window" ends the process.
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
    // The two reasons are kept apart because an automatic choice may try both back ends and then
    // reports both.
    std::string why_not_window;
    std::string why_not_terminal;
    if (choice == Choice::window ||
        (choice == Choice::automatic && graphical_display_available())) {
        platform = open_window_platform(command_tail_length, why_not_window);
    }
    // In automatic mode the terminal is tried both when no display is named and when the window
    // failed to open. An explicit request for the window never falls back to it.
    if (!platform && choice != Choice::window) {
        platform = open_terminal_platform(command_tail_length, why_not_terminal);
    }
    if (!platform) {
        if (choice == Choice::window) {
            fail("no window: " + why_not_window);
        }
        if (choice == Choice::terminal) {
            fail("no terminal: " + why_not_terminal);
        }
        // Only the automatic choice gets here. An empty window reason is taken to mean that no
        // window was tried.
        fail("no display: " +
             (why_not_window.empty() ? std::string("no graphical display (DISPLAY is not set)")
                                     : why_not_window) +
             ", and " + why_not_terminal);
    }
    return platform;
}

} // namespace textzine
