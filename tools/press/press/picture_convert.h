// picture_convert.h -- any 320x200 PNG turned into the indexed form the intro shows
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pc/colours.h"
#include "press/bytes.h"

namespace textzine::press {

struct PictureConversion {
    std::optional<Bytes> png;       // the indexed PNG; nothing when the input cannot be used
    std::string failure;            // why not, in one line
    std::vector<std::string> notes; // what the maker should know about the result
};

// Reads a truecolour, greyscale or indexed PNG of 320x200 and reduces it to at most 256 colours
// of the VGA's 6-bit palette, with palette index 0 the given colour (black unless asked) and
// kept out of the quantising, so that the intro's screen before the reveal and after the wipe is
// that colour. Transparency is ignored, as the intro ignores it; the notes say so, and say how
// many of the picture's colours the DAC shows as one.
PictureConversion convert_picture(ByteView png, Rgb index0 = {0, 0, 0});

// "RRGGBB" (or "#RRGGBB") in hex.
std::optional<Rgb> parse_rgb_hex(std::string_view text);

} // namespace textzine::press
