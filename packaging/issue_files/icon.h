// icon.h -- the cover as a square menu icon, at the cover's shape on a 4:3 display
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace textzine::packaging {

// The sizes the icon is made in, in pixels a side; each goes to the hicolor theme's
// <size>x<size>/apps folder.
inline constexpr std::array<unsigned, 3> ICON_SIZES = {48, 128, 256};

// Where the picture sits in a square icon: a VGA picture fills a 4:3 display, so in the square
// it is as wide as the icon and three quarters as tall, between two transparent bars.
struct Letterbox {
    unsigned top = 0;    // rows of the bar above the picture
    unsigned height = 0; // rows of picture
};
Letterbox icon_letterbox(unsigned size);

// A square RGBA image, row by row, 4 bytes a pixel.
struct Icon {
    unsigned size = 0;
    std::vector<std::uint8_t> rgba;
};

// The picture record (768 palette bytes of 6-bit DAC levels, then 320x200 pixel indices) as the
// reader shows it, scaled into the icon's letterbox. Each icon pixel is the average of the area
// of the picture that it covers, so the result is the same on every machine.
Icon make_icon(std::span<const std::uint8_t> picture_record, unsigned size);

// The icon as PNG bytes (8-bit RGBA, no time stamp). Empty, with a reason, if libpng fails.
std::string encode_png(const Icon& icon, std::string& error);

} // namespace textzine::packaging
