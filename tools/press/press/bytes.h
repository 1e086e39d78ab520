// bytes.h -- byte buffers and views as the parsers take and give them
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace textzine::press {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// "0x1F" for messages.
std::string hex_byte(unsigned value);

} // namespace textzine::press
