// pictures.h -- the issue's two intro pictures
#pragma once

#include <string_view>

#include "quantize.h"

namespace picturegen {

// Both pictures carry the masthead; text is in code page 437 (0xFA is the middle dot).
inline constexpr std::string_view MAGAZINE_NAME = "BLINK BIT";
inline constexpr std::string_view ISSUE_LINE = "ISSUE 01 \xFA WINTER 2026";

// Picture 1, which the intro reveals block by block over its palette entry 0: the masthead over
// a winter night. Entry 0 is the night sky at the top of the picture.
IndexedPicture make_reveal_picture();

// Picture 2, the issue's cover, shown whole.
IndexedPicture make_cover_picture();

} // namespace picturegen
