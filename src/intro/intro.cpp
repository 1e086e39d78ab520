// intro.cpp -- the two-picture intro, paced by the display's vertical retrace
#include "intro/intro.h"

#include <cstring>

namespace textzine {

namespace {

// Each block's 20 rows, one retrace wait after each block.
template <typename DrawRow> void walk_blocks(Platform& platform, DrawRow draw_row) {
    for (std::size_t k = 0; k < INTRO_BLOCKS; ++k) {
        const std::size_t block = intro_block_offset(k);
        for (std::size_t r = 0; r < INTRO_BLOCK_SIZE; ++r) {
            // Passes the offset of the row's leftmost pixel: block 17 starts at 20*320+20 = 6420,
            // and its next row at 6740.
            draw_row(block + r * GRAPHICS_WIDTH);
        }
        platform.wait_vertical_retrace();
    }
}

} // namespace

void run_intro(Platform& platform, const IssueAssets& issue) {
    const std::uint8_t* first = issue.pictures[0];
    const std::uint8_t* second = issue.pictures[1];
    std::uint8_t* pixels = platform.graphics_screen().data();

    platform.set_graphics_mode();
    platform.load_palette(first, 0, PALETTE_ENTRIES);
    platform.wait_vertical_retrace();
    walk_blocks(platform, [&](std::size_t at) {
        // A pixel is one byte, so the same offset serves the screen and the picture, once the
        // palette at the record's start is skipped.
        std::memcpy(pixels + at, first + PICTURE_PALETTE_BYTES + at, INTRO_BLOCK_SIZE);
    });
    platform.read_key();
    platform.wait_vertical_retrace();
    // Pixels and palette change in two steps; without the blanking, the second picture could show
    // in the first one's colours.
    platform.blank_display();
    std::memcpy(pixels, second + PICTURE_PALETTE_BYTES, PICTURE_PIXEL_BYTES);
    platform.load_palette(second, 0, PALETTE_ENTRIES);
    platform.unblank_display();
    platform.read_key();
    // Wipes to colour 0 in the same block order as the reveal.
    walk_blocks(platform, [&](std::size_t at) { std::memset(pixels + at, 0, INTRO_BLOCK_SIZE); });
}

} // namespace textzine
