// crc32.cpp -- CRC-32 eight bytes at a time through eight tables of remainders
//
// The start-up check sums half a megabyte; a byte at a time that takes over a millisecond, eight
// at a time (each table carrying a byte's remainder one byte further) about a sixth of that.
#include "content/crc32.h"

#include <array>

namespace textzine {

namespace {

constexpr std::uint32_t POLYNOMIAL = 0xEDB88320u;
constexpr std::size_t SLICES = 8;

using Tables = std::array<std::array<std::uint32_t, 256>, SLICES>;

constexpr Tables make_tables() {
    Tables tables{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t remainder = n;
        for (int bit = 0; bit < 8; ++bit) {
            remainder = (remainder & 1u) != 0 ? (remainder >> 1) ^ POLYNOMIAL : remainder >> 1;
        }
        tables[0][n] = remainder;
    }
    for (std::size_t slice = 1; slice < SLICES; ++slice) {
        for (std::size_t n = 0; n < 256; ++n) {
            const std::uint32_t previous = tables[slice - 1][n];
            tables[slice][n] = (previous >> 8) ^ tables[0][previous & 0xFFu];
        }
    }
    return tables;
}
constexpr Tables TABLES = make_tables();

} // namespace

std::uint32_t compute_crc32(const std::uint8_t* bytes, std::size_t size) {
    std::uint32_t crc = ~0u;
    std::size_t i = 0;
    for (; i + SLICES <= size; i += SLICES) {
        const std::uint32_t low =
            crc ^ (std::uint32_t{bytes[i]} | std::uint32_t{bytes[i + 1]} << 8 |
                   std::uint32_t{bytes[i + 2]} << 16 | std::uint32_t{bytes[i + 3]} << 24);
        crc = TABLES[7][low & 0xFFu] ^ TABLES[6][(low >> 8) & 0xFFu] ^
              TABLES[5][(low >> 16) & 0xFFu] ^ TABLES[4][low >> 24] ^ TABLES[3][bytes[i + 4]] ^
              TABLES[2][bytes[i + 5]] ^ TABLES[1][bytes[i + 6]] ^ TABLES[0][bytes[i + 7]];
    }
    for (; i < size; ++i) {
        crc = TABLES[0][(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
    }
    return ~crc;
}

} // namespace textzine
