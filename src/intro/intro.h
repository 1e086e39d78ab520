// intro.h -- the picture intro: picture 1 revealed block by block, picture 2 whole, then a wipe
#pragma once

#include <cstddef>

#include "content/issue.h"
#include "platform/platform.h"

namespace textzine {

// The picture is walked in blocks of 20x20 pixels, 16 across and 10 down.
inline constexpr std::size_t INTRO_BLOCK_SIZE = 20;
inline constexpr std::size_t INTRO_BLOCKS_ACROSS = GRAPHICS_WIDTH / INTRO_BLOCK_SIZE; // 16
inline constexpr std::size_t INTRO_BLOCKS =
    INTRO_BLOCKS_ACROSS * (GRAPHICS_HEIGHT / INTRO_BLOCK_SIZE); // 160
// Block k's top-left pixel: band k/16 of 20 rows, column 20*(k%16).
constexpr std::size_t intro_block_offset(std::size_t k) {
    return (k / INTRO_BLOCKS_ACROSS) * INTRO_BLOCK_SIZE * GRAPHICS_WIDTH +
           (k % INTRO_BLOCKS_ACROSS) * INTRO_BLOCK_SIZE;
}

// Plays the intro and returns with the graphics mode still set.
void run_intro(Platform& platform, const IssueAssets& issue);

} // namespace textzine
