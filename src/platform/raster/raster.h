// raster.h -- the video memory drawn as a VGA shows it, as pure functions that need no library
//
// Text mode becomes a 720x400 frame of 9x16 cells, the graphics mode a 320x200 frame looked up
// through the palette at the moment of drawing. The window scales these frames; screenshots save
// them as they are; other back ends and tools draw with them too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/video_memory.h"
#include "vga9_font.h"

namespace textzine {

// A cell is a glyph and the 9th column that the VGA adds to it.
inline constexpr std::size_t CELL_WIDTH = GLYPH_COLUMNS + 1;
inline constexpr std::size_t CELL_HEIGHT = GLYPH_ROWS;
inline constexpr std::size_t TEXT_FRAME_WIDTH = TEXT_COLUMNS * CELL_WIDTH;
inline constexpr std::size_t TEXT_FRAME_HEIGHT = TEXT_ROWS * CELL_HEIGHT;

// The line-graphics codes, whose 9th pixel column repeats the 8th so that lines join up.
constexpr bool extends_into_ninth_column(std::uint8_t code) {
    return code >= 0xC0 && code <= 0xDF;
}

// One frame as the display shows it, row by row from the top, each pixel as 0x00RRGGBB.
struct Frame {
    std::size_t width = 0;
    std::size_t height = 0;
    std::vector<PackedRgb> pixels;
};

// Whether some cell has the blink bit set: only then does text mode need a blink timer.
bool text_screen_blinks(const TextScreen& text);

// Text mode. With blink enabled, as after every mode set, bit 7 blinks: those cells show their
// foreground only while blink_shown is true. With blink disabled bit 7 is the bright bit of the
// background, and nothing blinks.
void render_text(const TextScreen& text, bool blink_shown, Frame& frame, bool blink_enabled = true);

// The graphics mode: every pixel takes its palette entry's colour as it is now.
void render_graphics(const GraphicsPixels& pixels, const Palette& palette, Frame& frame);

// Whatever the video memory shows: the mode's frame, or a black one of its size while the display
// is off.
void render_frame(const VideoMemory& video, bool blink_shown, Frame& frame);

// Whether two states of the video memory give the same picture on the display (the cursor is
// never drawn, and a display that is off hides everything behind it).
bool shows_same_picture(const VideoMemory& a, const VideoMemory& b);

} // namespace textzine
