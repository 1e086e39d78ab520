// picture.h -- indexed 320x200 PNGs as picture records: 768 palette bytes, then 64,000 pixels
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pc/colours.h"
#include "pc/graphics_mode.h"
#include "press/bytes.h"
#include "press/messages.h"

namespace textzine::press {

struct Picture {
    Bytes record;                 // PICTURE_RECORD_BYTES
    unsigned palette_entries = 0; // in the PNG's palette, before padding to 256
    unsigned entries_used = 0;    // distinct indices the pixels use
    bool transparency = false;    // the PNG says some entries are transparent (tRNS)
};

std::optional<Picture> parse_picture(ByteView png, FileReport& report);

// "320x200", the size of every picture, for messages.
std::string picture_size_text();

// Whether a colour looks bright: its luma (Rec. 601) is a quarter of full or more.
bool is_bright(Rgb colour);

// Notes what the intro makes of picture 1 or 2 that the file may not mean: a bright palette
// entry 0, which fills the screen before picture 1's reveal and in picture 2's wipe, and
// transparency, which the intro ignores. bright_index0_meant: issue.ini says a bright index 0 is
// chosen on purpose.
void note_intro_colours(const Picture& picture, std::size_t number, bool bright_index0_meant,
                        FileReport& report);

} // namespace textzine::press
