// vga9_font.h -- the VGA 9x16 font as a table of 8-pixel rows, carried inside the binary
//
// Each glyph is 16 rows of columns 0-7, bit 7 being the leftmost. The font's 9th column is not
// stored: the window makes it up from the glyph's code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace textzine {

inline constexpr std::size_t GLYPH_COUNT = 256;
inline constexpr std::size_t GLYPH_ROWS = 16;
inline constexpr std::size_t GLYPH_COLUMNS = 8; // the bits of one row

extern const std::array<std::uint8_t, GLYPH_COUNT * GLYPH_ROWS> VGA9_GLYPHS;

// Row y (0 at the top) of the glyph that code page 437 code draws.
inline std::uint8_t glyph_row(std::uint8_t code, std::size_t y) {
    return VGA9_GLYPHS[std::size_t{code} * GLYPH_ROWS + y];
}

} // namespace textzine
