// frame_writer.h -- the bytes that take a terminal from one frame to the next
//
// A pure function of the new frame, the frame the terminal shows now and the colour depth, so
// that every byte it writes can be checked without a terminal.
#pragma once

#include <cstdint>
#include <string>

#include "platform/terminal/colour_depth.h"
#include "platform/terminal/terminal_frame.h"

namespace textzine::terminal {

// Appends the bytes that turn a terminal showing `previous` into one showing `frame`. With no
// previous frame, or one of another layout, the terminal is cleared and the frame written whole.
// Otherwise only the cells that look different at this depth are written, the least bytes that
// give the right screen: each row's first written cell comes after an absolute cursor move, so
// that a glyph the terminal draws wide cannot shift the next row; between two written cells of a
// row, the cells in between are rewritten as they already show when that is shorter than a
// cursor move to the next, colours included. Colours are set only when they change. The bytes are
// wrapped in synchronized output; an unchanged frame gives no bytes at all.
void write_frame(const TerminalFrame& frame, const TerminalFrame* previous, ColourDepth depth,
                 std::string& out);

// The nearest colour of the xterm palette's colour cube and grey ramp (16-255). The first 16
// follow the user's theme, so they are never chosen.
std::uint8_t nearest_256_colour(Rgb colour);

// The nearest of the 16 text colours, as an attribute colour index (0-15).
std::uint8_t nearest_text_colour(Rgb colour);

} // namespace textzine::terminal
