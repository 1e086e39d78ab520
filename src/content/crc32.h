// crc32.h -- the CRC-32 that the press records for every asset and the reader checks at start-up
#pragma once

#include <cstddef>
#include <cstdint>

namespace textzine {

// The CRC-32 of zip, gzip and PNG (the reflected polynomial 0xEDB88320, starting from and ending
// with all bits inverted), so it gives the same sums as zlib's crc32.
std::uint32_t compute_crc32(const std::uint8_t* bytes, std::size_t size);

} // namespace textzine
