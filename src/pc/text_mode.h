// text_mode.h -- the PC's 80x25 colour text mode: video memory layout, attributes, the blank cell
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "pc/colours.h"

namespace textzine {

// Video memory holds each cell as two bytes, character then attribute, row by row.
inline constexpr std::size_t TEXT_COLUMNS = 80;
inline constexpr std::size_t TEXT_ROWS = 25;
inline constexpr std::size_t CELL_BYTES = 2;
inline constexpr std::size_t TEXT_ROW_BYTES = TEXT_COLUMNS * CELL_BYTES;     // 160
inline constexpr std::size_t TEXT_SCREEN_BYTES = TEXT_ROWS * TEXT_ROW_BYTES; // 4000

using TextScreen = std::array<std::uint8_t, TEXT_SCREEN_BYTES>;

// Byte position of the cell at row r, column c of a text screen (both from 0).
constexpr std::size_t cell_offset(std::size_t row, std::size_t column) {
    return row * TEXT_ROW_BYTES + column * CELL_BYTES;
}

// The parts of an attribute byte: foreground in bits 0-3, background in bits 4-6, blink in 7.
inline constexpr std::uint8_t FOREGROUND_BITS = 0x0F;
inline constexpr std::uint8_t BACKGROUND_BITS = 0x70;
inline constexpr unsigned BACKGROUND_SHIFT = 4;
inline constexpr std::uint8_t BLINK_BIT = 0x80;

constexpr std::uint8_t attribute_foreground(std::uint8_t attr) {
    return attr & FOREGROUND_BITS;
}
constexpr std::uint8_t attribute_background(std::uint8_t attr) {
    return static_cast<std::uint8_t>((attr & BACKGROUND_BITS) >> BACKGROUND_SHIFT);
}
constexpr bool attribute_blinks(std::uint8_t attr) {
    return (attr & BLINK_BIT) != 0;
}
// With the VGA's blink switched off (iCE colours), bit 7 is the bright bit of the background:
// the background is then one of all 16 colours.
constexpr std::uint8_t attribute_bright_background(std::uint8_t attr) {
    return static_cast<std::uint8_t>(attr >> BACKGROUND_SHIFT);
}

// The attribute of a foreground on a background, by colour numbers; the background takes only
// the dark colours 0-7 (bit 3 of its number is the blink bit's place).
constexpr std::uint8_t text_attribute(std::uint8_t foreground, std::uint8_t background,
                                      bool blink = false) {
    return static_cast<std::uint8_t>((blink ? BLINK_BIT : 0) |
                                     ((background << BACKGROUND_SHIFT) & BACKGROUND_BITS) |
                                     (foreground & FOREGROUND_BITS));
}
constexpr std::uint8_t text_attribute(TextColour foreground,
                                      TextColour background = TextColour::black,
                                      bool blink = false) {
    return text_attribute(colour_number(foreground), colour_number(background), blink);
}

// The blank cell that text mode clears to: a space in light grey on black (0x20 in 0x07).
inline constexpr std::uint8_t BLANK_CHAR = 0x20;
inline constexpr std::uint8_t BLANK_ATTR = text_attribute(TextColour::light_grey);

} // namespace textzine
