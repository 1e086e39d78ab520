// backends.h -- how main opens a host back end; each back end's library defines its own opener
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace textzine {

// The back end that TEXTZINE_DISPLAY ("window" or "terminal") asks for; without it, the window
// where a graphical display is named, else the terminal. When none opens, the process ends with
// exit code 1 and one line on stderr saying why.
std::unique_ptr<Platform> open_host_platform(std::size_t command_tail_length);

// Opens the SDL2 window. Returns null, with a one-line reason in why_not, when no window can be
// opened (no display, no video driver).
std::unique_ptr<Platform> open_window_platform(std::size_t command_tail_length,
                                               std::string& why_not);

// Takes over the controlling terminal. Returns null, with a one-line reason in why_not, when
// standard input or output is not a terminal.
std::unique_ptr<Platform> open_terminal_platform(std::size_t command_tail_length,
                                                 std::string& why_not);

} // namespace textzine
