// terminal_frames.h -- a text screen as the terminal back end's frame, for the terminal tests and
// the benchmarks (header only: whoever includes it links the terminal back end)
#pragma once

#include "pc/text_mode.h"
#include "platform/terminal/terminal_frame.h"

namespace textzine::testing {

// A terminal of exactly the text mode's size.
inline constexpr terminal::TerminalSize TEXT_MODE_TERMINAL{TEXT_COLUMNS, TEXT_ROWS};

// The frame that the terminal back end builds from the screen, on a terminal of this size.
inline terminal::TerminalFrame frame_of(const TextScreen& screen,
                                        terminal::TerminalSize size = TEXT_MODE_TERMINAL) {
    terminal::TerminalFrame frame;
    terminal::build_text_frame(screen, size, frame);
    return frame;
}

} // namespace textzine::testing
