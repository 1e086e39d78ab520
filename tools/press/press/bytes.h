// bytes.h -- byte buffers and views as the parsers take and give them
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace textzine::press {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// The end-of-file mark of DOS text (Ctrl+Z), after which readers of art files stop.
inline constexpr std::uint8_t END_OF_FILE = 0x1A;

// "0x1F" for messages.
std::string hex_byte(unsigned value);

} // namespace textzine::press
