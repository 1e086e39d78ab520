// crc32.cpp -- CRC-32 a byte at a time through a table of the 256 remainders
#include "content/crc32.h"

#include <array>

namespace textzine {

namespace {

constexpr std::uint32_t POLYNOMIAL = 0xEDB88320u;

constexpr std::array<std::uint32_t, 256> make_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < table.size(); ++n) {
        std::uint32_t remainder = n;
        for (int bit = 0; bit < 8; ++bit) {
            remainder = (remainder & 1u) != 0 ? (remainder >> 1) ^ POLYNOMIAL : remainder >> 1;
        }
        table[n] = remainder;
    }
    return table;
}
constexpr std::array<std::uint32_t, 256> TABLE = make_table();

} // namespace

std::uint32_t compute_crc32(const std::uint8_t* bytes, std::size_t size) {
    std::uint32_t crc = ~0u;
    for (std::size_t i = 0; i < size; ++i) {
        crc = TABLE[(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
    }
    return ~crc;
}

} // namespace textzine
