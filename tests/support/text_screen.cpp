// text_screen.cpp -- text screens built cell by cell, and printed as text
#include "support/text_screen.h"

#include "content/screen_layout.h"
#include "pc/cp437.h"

namespace textzine::testing {

namespace {

// Builds text screens cell by cell and turns them back into strings that a test can compare or
// print. A cell is two neighbouring bytes, the character and then its attribute, and cell_offset
// finds the first of them. The row functions read through char_at and attr_at, and screen_text
// joins their full-width rows into one dump.
constexpr char HEX_DIGITS[] = "0123456789ABCDEF";
constexpr char32_t SHOWN_FOR_NUL = U'\u2400';

// Shared by the foreground and background rows, which differ only in how digit picks a colour out
// of the attribute. Its result indexes HEX_DIGITS, so it must lie in 0 to 15.
template <typename Digit>
std::string digit_row(const TextScreen& screen, std::size_t row, std::size_t first,
                      std::size_t count, Digit digit) {
    std::string out;
    for (std::size_t column = first; column < first + count; ++column) {
        out += HEX_DIGITS[digit(attr_at(screen, row, column))];
    }
    return out;
}

} // namespace

TextScreen blank_screen() {
    VideoMemory video;
    video.set_text_mode();
    return video.text;
}

void put(TextScreen& screen, std::size_t row, std::size_t column, std::uint8_t character,
         std::uint8_t attribute) {
    screen[cell_offset(row, column)] = character;
    screen[cell_offset(row, column) + 1] = attribute;
}

std::uint8_t char_at(const TextScreen& screen, std::size_t row, std::size_t column) {
    return screen[cell_offset(row, column)];
}

std::uint8_t attr_at(const TextScreen& screen, std::size_t row, std::size_t column) {
    return screen[cell_offset(row, column) + 1];
}

// Nothing clamps the range: the caller keeps first + count within TEXT_COLUMNS. A count of 0 gives
// an empty string.
std::string screen_row(const TextScreen& screen, std::size_t row, std::size_t first,
                       std::size_t count) {
    std::string out;
    for (std::size_t column = first; column < first + count; ++column) {
        const std::uint8_t code = char_at(screen, row, column);
        append_utf8(out, code == 0 ? SHOWN_FOR_NUL : cp437_to_unicode(code));
    }
    return out;
}

std::string foreground_row(const TextScreen& screen, std::size_t row, std::size_t first,
                           std::size_t count) {
    return digit_row(screen, row, first, count, attribute_foreground);
}

// The shift keeps the top bit, so a blinking cell differs from a steady one: attribute 0x9F gives
// '9', and 0x1F gives '1'.
std::string background_row(const TextScreen& screen, std::size_t row, std::size_t first,
                           std::size_t count) {
    // The .screen form's background digit: the attribute is bg * 16 + fg.
    return digit_row(screen, row, first, count,
                     [](std::uint8_t attribute) { return attribute >> 4; });
}

std::string screen_text(const TextScreen& screen) {
    std::string out = "[text]\n";
    for (std::size_t row = 0; row < TEXT_ROWS; ++row) {
        out += screen_row(screen, row) + "\n";
    }
    out += "[fg]\n";
    for (std::size_t row = 0; row < TEXT_ROWS; ++row) {
        out += foreground_row(screen, row) + "\n";
    }
    out += "[bg]\n";
    for (std::size_t row = 0; row < TEXT_ROWS; ++row) {
        out += background_row(screen, row) + "\n";
    }
    return out;
}

// Row 23, the label row, counts only at its two side columns, so column 0 is frame and column 40
// is not; in row 24 both are. Row 0 is not frame even at the sides.
bool is_viewer_frame_cell(std::size_t row, std::size_t column) {
    const bool side = column == FRAME_LEFT_COLUMN || column == FRAME_RIGHT_COLUMN;
    const bool framed_row =
        (row >= TEXT_AREA_FIRST_ROW && row <= TEXT_AREA_LAST_ROW) || row == LABEL_ROW;
    return (framed_row && side) || row == FOOTER_FIRST_ROW || row == TEXT_ROWS - 1;
}

} // namespace textzine::testing
