// text_screen.h -- text screens built cell by cell, and printed as text, so that a test reads
// like the screen it checks:
//
//     EXPECT_EQ(screen_row(s, 23, 0, 10), "║     ONE ");
//     EXPECT_EQ(foreground_row(s, 23, 0, 10), "9777773337");
//
// The rows are those of the issue folder's .screen form: the characters in UTF-8 through code
// page 437, and each cell's foreground, and its background with the blink bit, as a hex digit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/video_memory.h"

namespace textzine::testing {

// A text screen as text mode leaves it: blanks in light grey on black.
TextScreen blank_screen();

// Sets one cell's character and attribute.
void put(TextScreen& screen, std::size_t row, std::size_t column, std::uint8_t character,
         std::uint8_t attribute);

std::uint8_t char_at(const TextScreen& screen, std::size_t row, std::size_t column);
std::uint8_t attr_at(const TextScreen& screen, std::size_t row, std::size_t column);

// The characters of columns [first, first + count) of a row, each as the code point that the PC
// font draws for it, in UTF-8. Code 0x00, which draws as a blank, shows as U+2400 (␀) so that
// it is told apart from a space; 0xFF is U+00A0, as in the .screen form.
std::string screen_row(const TextScreen& screen, std::size_t row, std::size_t first = 0,
                       std::size_t count = TEXT_COLUMNS);
// The foreground colour of each of those cells as one hex digit, 0-F.
std::string foreground_row(const TextScreen& screen, std::size_t row, std::size_t first = 0,
                           std::size_t count = TEXT_COLUMNS);
// The background colour and blink bit (the attribute's high four bits) of each, 0-F.
std::string background_row(const TextScreen& screen, std::size_t row, std::size_t first = 0,
                           std::size_t count = TEXT_COLUMNS);

// Whether the viewer shows the main screen's own cell here, as the frame around the text: columns
// 0 and 79 of rows 1-21 and 23, and the whole of rows 22 and 24.
bool is_viewer_frame_cell(std::size_t row, std::size_t column);

// The whole screen in the .screen form's three blocks ([text], [fg], [bg]), for a failure
// message to show what a screen held.
std::string screen_text(const TextScreen& screen);

} // namespace textzine::testing
