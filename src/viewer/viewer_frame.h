// viewer_frame.h -- the frame around the article and the position bar on row 23
#pragma once

#include <cstdint>

#include "pc/text_mode.h"

namespace textzine {

// Copies the 204 frame cells from the main screen image, then draws the position bar.
void draw_viewer_frame(TextScreen& screen, const std::uint8_t* main_screen, std::uint16_t length,
                       std::uint16_t end);
// The number of filled bar cells, 0-78, for text length L and end position E.
std::uint16_t fill_count(std::uint16_t length, std::uint16_t end);

} // namespace textzine
