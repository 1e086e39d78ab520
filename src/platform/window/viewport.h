// viewport.h -- where a frame goes in the window, and its nearest-neighbour scaling there
#pragma once

#include <cstddef>

#include "platform/raster/raster.h"

namespace textzine {

// Both VGA modes fill a 4:3 monitor, whatever their pixel counts.
inline constexpr std::size_t DISPLAY_ASPECT_WIDTH = 4;
inline constexpr std::size_t DISPLAY_ASPECT_HEIGHT = 3;

struct Viewport {
    std::size_t x = 0;
    std::size_t y = 0;
    std::size_t width = 0;
    std::size_t height = 0;
    friend bool operator==(const Viewport&, const Viewport&) = default;
};

// The largest 4:3 area centred in a window of this size; the rest stays black.
Viewport letterbox(std::size_t window_width, std::size_t window_height);

// Copies the frame into the viewport of a 0x00RRGGBB target whose rows are pitch pixels apart.
// Each target pixel takes the frame pixel it falls on, so an integer scale gives every frame
// pixel the same number of target columns and nothing is blurred.
void scale_nearest(const Frame& frame, const Viewport& viewport, PackedRgb* target,
                   std::size_t pitch);

} // namespace textzine
