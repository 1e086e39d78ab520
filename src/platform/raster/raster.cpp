// raster.cpp -- text cells through the VGA font, and pixels through the palette, into frames
#include "platform/raster/raster.h"

#include <algorithm>
#include <array>

namespace textzine {

namespace {

// For every row of 8 glyph bits, each pixel as all ones (foreground) or all zeros (background),
// so that a cell's colours go in with a mask instead of a branch per pixel.
using RowMask = std::array<PackedRgb, GLYPH_COLUMNS>;
constexpr std::size_t ROW_PATTERNS = std::size_t{1} << GLYPH_COLUMNS;
constexpr unsigned LEFTMOST_BIT = 1u << (GLYPH_COLUMNS - 1);
using RowMasks = std::array<RowMask, ROW_PATTERNS>;
constexpr RowMasks make_row_masks() {
    RowMasks masks{};
    for (std::size_t bits = 0; bits < ROW_PATTERNS; ++bits) {
        for (std::size_t x = 0; x < GLYPH_COLUMNS; ++x) {
            masks[bits][x] = (bits & (LEFTMOST_BIT >> x)) != 0 ? ~PackedRgb{0} : PackedRgb{0};
        }
    }
    return masks;
}
constexpr RowMasks ROW_MASKS = make_row_masks();

void resize(Frame& frame, std::size_t width, std::size_t height) {
    frame.width = width;
    frame.height = height;
    frame.pixels.resize(width * height);
}

} // namespace

bool text_screen_blinks(const TextScreen& text) {
    for (std::size_t at = 1; at < text.size(); at += 2) {
        if (attribute_blinks(text[at])) {
            return true;
        }
    }
    return false;
}

void render_text(const TextScreen& text, bool blink_shown, Frame& frame, bool blink_enabled) {
    resize(frame, TEXT_FRAME_WIDTH, TEXT_FRAME_HEIGHT);
    // Each attribute's two colours as this frame shows them, worked out once: the background,
    // and what the foreground differs from it by (nothing while a blinking cell is hidden).
    struct CellColours {
        PackedRgb background;
        PackedRgb difference;
    };
    std::array<CellColours, 256> colours{};
    for (std::size_t value = 0; value < colours.size(); ++value) {
        const auto attr = static_cast<std::uint8_t>(value);
        const PackedRgb background =
            pack_rgb(TEXT_COLOURS[blink_enabled ? attribute_background(attr)
                                                : attribute_bright_background(attr)]);
        const bool hidden = blink_enabled && attribute_blinks(attr) && !blink_shown;
        colours[value] = {background,
                          hidden ? 0
                                 : pack_rgb(TEXT_COLOURS[attribute_foreground(attr)]) ^ background};
    }
    for (std::size_t row = 0; row < TEXT_ROWS; ++row) {
        for (std::size_t column = 0; column < TEXT_COLUMNS; ++column) {
            const std::size_t at = cell_offset(row, column);
            const std::uint8_t code = text[at];
            const CellColours cell_colours = colours[text[at + 1]];
            const PackedRgb background = cell_colours.background;
            const PackedRgb difference = cell_colours.difference;
            const bool ninth = extends_into_ninth_column(code);
            PackedRgb* cell =
                frame.pixels.data() + row * CELL_HEIGHT * TEXT_FRAME_WIDTH + column * CELL_WIDTH;
            for (std::size_t y = 0; y < CELL_HEIGHT; ++y) {
                // A copy, so the compiler knows the stores below cannot change it and keeps the
                // row in registers: twice as fast as reading the table through a reference.
                const RowMask mask = ROW_MASKS[glyph_row(code, y)];
                PackedRgb* line = cell + y * TEXT_FRAME_WIDTH;
                for (std::size_t x = 0; x < GLYPH_COLUMNS; ++x) {
                    line[x] = background ^ (difference & mask[x]);
                }
                line[GLYPH_COLUMNS] = ninth ? line[GLYPH_COLUMNS - 1] : background;
            }
        }
    }
}

void render_graphics(const GraphicsPixels& pixels, const Palette& palette, Frame& frame) {
    resize(frame, GRAPHICS_WIDTH, GRAPHICS_HEIGHT);
    std::array<PackedRgb, PALETTE_ENTRIES> colours{};
    for (std::size_t index = 0; index < PALETTE_ENTRIES; ++index) {
        colours[index] = pack_rgb(palette_colour(palette, static_cast<std::uint8_t>(index)));
    }
    std::transform(pixels.begin(), pixels.end(), frame.pixels.begin(),
                   [&](std::uint8_t index) { return colours[index]; });
}

void render_frame(const VideoMemory& video, bool blink_shown, Frame& frame) {
    const bool text = video.mode == VideoMode::text;
    if (!video.display_on) {
        resize(frame, text ? TEXT_FRAME_WIDTH : GRAPHICS_WIDTH,
               text ? TEXT_FRAME_HEIGHT : GRAPHICS_HEIGHT);
        std::fill(frame.pixels.begin(), frame.pixels.end(), PackedRgb{0});
    } else if (text) {
        render_text(video.text, blink_shown, frame, video.blink_enabled);
    } else {
        render_graphics(video.pixels, video.palette, frame);
    }
}

bool shows_same_picture(const VideoMemory& a, const VideoMemory& b) {
    if (a.mode != b.mode || a.display_on != b.display_on) {
        return false;
    }
    if (!a.display_on) {
        return true;
    }
    if (a.mode == VideoMode::text) {
        return a.text == b.text && a.blink_enabled == b.blink_enabled;
    }
    return a.pixels == b.pixels && a.palette == b.palette;
}

} // namespace textzine
