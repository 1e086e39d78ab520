// intro.cpp -- the two-picture intro, paced by the display's vertical retrace
#include "intro/intro.h"

#include <cstring>

namespace textzine {

namespace {

// The walk moves on 20 bytes after a block, and to column 0 of the next band after the
// sixteenth block of a band.
constexpr std::size_t NEXT_BLOCK = INTRO_BLOCK_SIZE;
constexpr std::size_t NEXT_BAND =
    INTRO_BLOCK_SIZE * GRAPHICS_WIDTH - (INTRO_BLOCKS_ACROSS - 1) * INTRO_BLOCK_SIZE; // 6,100

template <typename DrawRow> void walk_blocks(Platform& platform, DrawRow draw_row) {
    std::size_t block = 0;
    for (std::size_t k = 0; k < INTRO_BLOCKS; ++k) {
        for (std::size_t r = 0; r < INTRO_BLOCK_SIZE; ++r) {
            draw_row(block + r * GRAPHICS_WIDTH);
        }
        platform.wait_vertical_retrace();
        block += (k % INTRO_BLOCKS_ACROSS == INTRO_BLOCKS_ACROSS - 1) ? NEXT_BAND : NEXT_BLOCK;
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
        std::memcpy(pixels + at, first + PICTURE_PALETTE_BYTES + at, INTRO_BLOCK_SIZE);
    });
    platform.read_key();
    platform.wait_vertical_retrace();
    platform.blank_display();
    std::memcpy(pixels, second + PICTURE_PALETTE_BYTES, PICTURE_PIXEL_BYTES);
    platform.load_palette(second, 0, PALETTE_ENTRIES);
    platform.unblank_display();
    platform.read_key();
    walk_blocks(platform, [&](std::size_t at) { std::memset(pixels + at, 0, INTRO_BLOCK_SIZE); });
}

} // namespace textzine
