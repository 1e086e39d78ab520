// frame_png.h -- a frame as the bytes of a PNG file, the one form every saved frame takes
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/raster/raster.h"

namespace textzine {

// The frame at its own size as an 8-bit RGB PNG, through libpng, which is loaded at the first
// call rather than linked: a terminal that never saves a frame maps none of it. The window's
// screenshots and the press's renderings are both written by this. Nothing when libpng cannot
// be loaded or fails.
std::optional<std::vector<std::uint8_t>> encode_png(const Frame& frame);

} // namespace textzine
