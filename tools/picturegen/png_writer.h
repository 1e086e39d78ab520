// png_writer.h -- writes an indexed picture as an 8-bit palette PNG with all 256 entries
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quantize.h"

namespace picturegen {

// The picture as the bytes of an indexed PNG. Each six-bit component v is stored as the 8-bit
// (v << 2) | (v >> 4), which maps back to v. Throws std::runtime_error when libpng fails.
std::vector<std::uint8_t> indexed_png(const IndexedPicture& picture);

// The same, written to a file. Throws std::runtime_error, naming the file, when it cannot be
// written.
void write_png(const std::string& path, const IndexedPicture& picture);

} // namespace picturegen
