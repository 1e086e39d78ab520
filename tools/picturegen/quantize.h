// quantize.h -- reduces a true-colour canvas to one palette of 256 six-bit colours and its indices
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "canvas.h"

namespace picturegen {

inline constexpr std::size_t PALETTE_SIZE = textzine::PALETTE_ENTRIES;
inline constexpr int DAC_MAX = textzine::DAC_MAX_LEVEL;

// A palette entry as the display's DAC takes it: red, green and blue from 0 to 63.
struct DacColour {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
};

struct IndexedPicture {
    std::array<DacColour, PALETTE_SIZE> palette{};
    std::vector<std::uint8_t> pixels; // WIDTH * HEIGHT indices, row by row from the top
};

DacColour to_dac(Colour c);

// Chooses the palette (the fixed entries first, in their order, then the colours the picture
// needs most, by median cut refined with a few rounds of k-means) and maps every pixel to it.
// Error diffusion smooths the gradients; a sharp pixel of the canvas takes its nearest entry and
// neither passes error on nor receives any.
IndexedPicture quantize(const Canvas& canvas, const std::vector<DacColour>& fixed);

} // namespace picturegen
