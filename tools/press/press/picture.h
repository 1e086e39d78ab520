// picture.h -- indexed 320x200 PNGs as picture records: 768 palette bytes, then 64,000 pixels
#pragma once

#include <cstdint>
#include <optional>

#include "pc/graphics_mode.h"
#include "press/bytes.h"
#include "press/messages.h"

namespace textzine::press {

struct Picture {
    Bytes record;                 // PICTURE_RECORD_BYTES
    unsigned palette_entries = 0; // in the PNG's palette, before padding to 256
    unsigned entries_used = 0;    // distinct indices the pixels use
};

std::optional<Picture> parse_picture(ByteView png, FileReport& report);

} // namespace textzine::press
