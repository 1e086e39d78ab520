// graphics_mode.h -- the PC's 320x200 mode in 256 colours, and the DAC that holds its palette
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "pc/colours.h"

namespace textzine {

inline constexpr std::size_t GRAPHICS_WIDTH = 320;
inline constexpr std::size_t GRAPHICS_HEIGHT = 200;
inline constexpr std::size_t GRAPHICS_PIXELS = GRAPHICS_WIDTH * GRAPHICS_HEIGHT; // 64,000
inline constexpr std::size_t PALETTE_ENTRIES = 256;
inline constexpr std::size_t PALETTE_BYTES = PALETTE_ENTRIES * 3; // 768

using GraphicsPixels = std::array<std::uint8_t, GRAPHICS_PIXELS>;
using Palette = std::array<std::uint8_t, PALETTE_BYTES>; // 6-bit red, green, blue per entry

// The DAC keeps 6 bits of each colour component: levels 0-63.
inline constexpr std::uint8_t DAC_LEVEL_MASK = 0x3F;
inline constexpr std::uint8_t DAC_MAX_LEVEL = DAC_LEVEL_MASK;

// A 6-bit DAC level as an 8-bit colour component.
constexpr std::uint8_t dac_to_8bit(std::uint8_t level) {
    return static_cast<std::uint8_t>(((level & DAC_LEVEL_MASK) << 2) |
                                     ((level & DAC_LEVEL_MASK) >> 4));
}

// An 8-bit colour component as the nearest 6-bit DAC level.
constexpr std::uint8_t dac_level(std::uint8_t component) {
    return static_cast<std::uint8_t>((component * DAC_MAX_LEVEL + 127) / 255);
}

// The colour a palette entry shows.
constexpr Rgb palette_colour(const Palette& palette, std::uint8_t index) {
    const std::size_t at = std::size_t{index} * 3;
    return {dac_to_8bit(palette[at]), dac_to_8bit(palette[at + 1]), dac_to_8bit(palette[at + 2])};
}

// The 16 text colours as DAC levels, red, green, blue per colour: the first entries of the
// default palette.
inline constexpr std::array<std::uint8_t, TEXT_COLOUR_COUNT* 3> TEXT_COLOUR_LEVELS = [] {
    std::array<std::uint8_t, TEXT_COLOUR_COUNT * 3> levels{};
    for (std::size_t i = 0; i < TEXT_COLOUR_COUNT; ++i) {
        levels[i * 3] = dac_level(TEXT_COLOURS[i].r);
        levels[i * 3 + 1] = dac_level(TEXT_COLOURS[i].g);
        levels[i * 3 + 2] = dac_level(TEXT_COLOURS[i].b);
    }
    return levels;
}();

} // namespace textzine
