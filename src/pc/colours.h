// colours.h -- the 16 colours of the PC text mode: their names, their RGB, and the ANSI order
#pragma once

#include <array>
#include <cstdint>

namespace textzine {

// The colour numbers of the attribute byte: bit 0 blue, bit 1 green, bit 2 red, bit 3 bright.
enum class TextColour : std::uint8_t {
    black,
    blue,
    green,
    cyan,
    red,
    magenta,
    brown,
    light_grey,
    dark_grey,
    light_blue,
    light_green,
    light_cyan,
    light_red,
    light_magenta,
    yellow,
    white,
};

inline constexpr std::size_t TEXT_COLOUR_COUNT = 16;
// The bright half of the colours is the dark half with this bit set.
inline constexpr std::uint8_t BRIGHT_COLOUR_BIT = 0x08;

constexpr std::uint8_t colour_number(TextColour colour) {
    return static_cast<std::uint8_t>(colour);
}

// A colour as 8-bit red, green, blue.
struct Rgb {
    std::uint8_t r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The text colours as the VGA's default palette shows them, by colour number.
inline constexpr std::array<Rgb, TEXT_COLOUR_COUNT> TEXT_COLOURS = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// ANSI terminals number the same colours red, green, blue from the lowest bit (0 4 2 6 1 5 3 7
// for colour numbers 0-7), bright ones 8 higher. Swapping the red and blue bits turns either
// numbering into the other, so one function serves both directions.
constexpr std::uint8_t ansi_colour(std::uint8_t colour) {
    constexpr std::array<std::uint8_t, 8> SWAPPED = {0, 4, 2, 6, 1, 5, 3, 7};
    return static_cast<std::uint8_t>(SWAPPED[colour & 0x07] | (colour & BRIGHT_COLOUR_BIT));
}
constexpr std::uint8_t text_colour_of_ansi(std::uint8_t ansi) {
    return ansi_colour(ansi);
}

// A colour as one 0x00RRGGBB word, the form of frames and pixel buffers.
using PackedRgb = std::uint32_t;

constexpr PackedRgb pack_rgb(Rgb colour) {
    return (PackedRgb{colour.r} << 16) | (PackedRgb{colour.g} << 8) | PackedRgb{colour.b};
}
constexpr Rgb unpack_rgb(PackedRgb pixel) {
    return {static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 8),
            static_cast<std::uint8_t>(pixel)};
}

// Perceived brightness, 0-255 (ITU-R BT.601 weights).
constexpr unsigned brightness(Rgb colour) {
    return (299u * colour.r + 587u * colour.g + 114u * colour.b) / 1000u;
}

} // namespace textzine
