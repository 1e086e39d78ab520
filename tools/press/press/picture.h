// picture.h -- indexed 320x200 PNGs as picture records: 768 palette bytes, then 64,000 pixels
#pragma once

#include <cstdint>
#include <optional>

#include "press/bytes.h"
#include "press/messages.h"

namespace textzine::press {

inline constexpr std::uint32_t PICTURE_WIDTH = 320;
inline constexpr std::uint32_t PICTURE_HEIGHT = 200;

struct Picture {
    Bytes record;                 // PICTURE_RECORD_BYTES
    unsigned palette_entries = 0; // in the PNG's palette, before padding to 256
    unsigned entries_used = 0;    // distinct indices the pixels use
};

// An 8-bit colour component as a 6-bit DAC level, rounded to nearest.
constexpr std::uint8_t dac_level(std::uint8_t component) {
    return static_cast<std::uint8_t>((component * 63 + 127) / 255);
}

std::optional<Picture> parse_picture(ByteView png, FileReport& report);

} // namespace textzine::press
