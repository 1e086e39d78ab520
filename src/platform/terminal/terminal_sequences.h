// terminal_sequences.h -- every control sequence the terminal back end sends, named once
#pragma once

#include <string_view>

namespace textzine::terminal {

// Frames are wrapped in synchronized output, so that a terminal shows each one whole.
inline constexpr std::string_view BEGIN_FRAME = "\x1b[?2026h";
inline constexpr std::string_view END_FRAME = "\x1b[?2026l";

// The bell, for an export that was not written; sent outside a frame, as the screen stays.
inline constexpr std::string_view BELL = "\a";

// Clears the whole terminal in its default colours before a full repaint.
inline constexpr std::string_view CLEAR_SCREEN = "\x1b[0m\x1b[2J";

// Taking the terminal over: the alternate screen, no cursor, no autowrap (so that the bottom
// right cell cannot scroll), and the kitty keyboard protocol pushed at level 1: where the
// terminal has it, Esc then arrives as a sequence of its own, with no wait to tell it apart.
// Other terminals ignore the push.
inline constexpr std::string_view ENTER_SEQUENCE = "\x1b[?1049h"
                                                   "\x1b[?25l"
                                                   "\x1b[?7l"
                                                   "\x1b[>1u";

// Giving the terminal back, in an order that works from any state: end a frame cut short, reset
// the colours, show the cursor, turn autowrap on, pop the keyboard protocol level while still on
// the alternate screen (it keeps its own stack), and return to the main screen. It is written
// with one write() from signal handlers too, so it is a constant.
inline constexpr std::string_view RESTORE_SEQUENCE = "\x1b[?2026l"
                                                     "\x1b[0m"
                                                     "\x1b[?25h"
                                                     "\x1b[?7h"
                                                     "\x1b[<u"
                                                     "\x1b[?1049l";

} // namespace textzine::terminal
