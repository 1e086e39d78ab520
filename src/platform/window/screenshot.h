// screenshot.h -- the raw frame saved as a PNG in the current directory
#pragma once

#include <optional>
#include <string>

#include "platform/raster/raster.h"

namespace textzine {

// Saves the frame at its own size as the first free textzine-NNNN.png (from 0001 up) in the
// current directory. An existing file is never touched. Yields the name written, or nothing when
// no file could be written (or libpng cannot be loaded); nothing is left behind then.
std::optional<std::string> save_screenshot(const Frame& frame);

} // namespace textzine
