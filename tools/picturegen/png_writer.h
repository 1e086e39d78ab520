// png_writer.h -- writes an indexed picture as an 8-bit palette PNG with all 256 entries
#pragma once

#include <string>

#include "quantize.h"

namespace picturegen {

// Each six-bit component v is stored as the 8-bit (v << 2) | (v >> 4), which maps back to v.
// Throws std::runtime_error, naming the file, when it cannot be written.
void write_png(const std::string& path, const IndexedPicture& picture);

} // namespace picturegen
