// video_memory.h -- the PC's video memory as the magazine sees it: text cells, pixels, palette
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace textzine {

inline constexpr std::size_t TEXT_COLUMNS = 80;
inline constexpr std::size_t TEXT_ROWS = 25;
inline constexpr std::size_t TEXT_ROW_BYTES = TEXT_COLUMNS * 2;
inline constexpr std::size_t TEXT_SCREEN_BYTES = TEXT_ROWS * TEXT_ROW_BYTES;
inline constexpr std::size_t GRAPHICS_WIDTH = 320;
inline constexpr std::size_t GRAPHICS_HEIGHT = 200;
inline constexpr std::size_t GRAPHICS_PIXELS = GRAPHICS_WIDTH * GRAPHICS_HEIGHT;
inline constexpr std::size_t PALETTE_ENTRIES = 256;
inline constexpr std::size_t PALETTE_BYTES = PALETTE_ENTRIES * 3;

// The blank cell that text mode clears to: a space in light grey on black.
inline constexpr std::uint8_t BLANK_CHAR = 0x20;
inline constexpr std::uint8_t BLANK_ATTR = 0x07;

using TextScreen = std::array<std::uint8_t, TEXT_SCREEN_BYTES>;
using GraphicsPixels = std::array<std::uint8_t, GRAPHICS_PIXELS>;
using Palette = std::array<std::uint8_t, PALETTE_BYTES>; // 6-bit red, green, blue per entry

// Byte position of the cell at row r, column c of a text screen (both from 0).
constexpr std::size_t cell_offset(std::size_t row, std::size_t column) {
    return row * TEXT_ROW_BYTES + column * 2;
}

enum class VideoMode : std::uint8_t { text, graphics };

struct VideoMemory {
    VideoMode mode = VideoMode::text;
    bool cursor_visible = true;
    bool display_on = true;
    TextScreen text{};
    GraphicsPixels pixels{};
    Palette palette{};

    void set_text_mode();
    void set_graphics_mode();
    // Like the DAC: the index moves on by itself and wraps after entry 255; only 6 bits count.
    void load_palette(const std::uint8_t* rgb, unsigned first, unsigned count);
};

// The 16 colours of the text attribute, as 8-bit RGB.
struct Rgb {
    std::uint8_t r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};
inline constexpr std::array<Rgb, 16> TEXT_COLOURS = {{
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

// The parts of a text attribute byte: foreground in bits 0-3, background in bits 4-6, blink in 7.
constexpr std::uint8_t attribute_foreground(std::uint8_t attr) {
    return attr & 0x0F;
}
constexpr std::uint8_t attribute_background(std::uint8_t attr) {
    return (attr >> 4) & 0x07;
}
constexpr bool attribute_blinks(std::uint8_t attr) {
    return (attr & 0x80) != 0;
}

// A 6-bit DAC level as an 8-bit colour component.
constexpr std::uint8_t dac_to_8bit(std::uint8_t v) {
    return static_cast<std::uint8_t>(((v & 0x3F) << 2) | ((v & 0x3F) >> 4));
}

// The colour a palette entry shows.
inline Rgb palette_colour(const Palette& palette, std::uint8_t index) {
    const std::size_t at = std::size_t{index} * 3;
    return {dac_to_8bit(palette[at]), dac_to_8bit(palette[at + 1]), dac_to_8bit(palette[at + 2])};
}

} // namespace textzine
