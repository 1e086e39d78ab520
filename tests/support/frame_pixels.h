// frame_pixels.h -- one pixel of a raster frame, by its place (header only: whoever includes it
// links the raster)
#pragma once

#include <cstddef>

#include "platform/raster/raster.h"

namespace textzine::testing {

// The colour of pixel (x, y) of the frame, from its top-left corner.
inline Rgb pixel_at(const Frame& frame, std::size_t x, std::size_t y) {
    return unpack_rgb(frame.pixels[y * frame.width + x]);
}

} // namespace textzine::testing
