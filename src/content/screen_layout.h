// screen_layout.h -- where the menu, the viewer and the bar sit on the 80x25 screen
//
// This is the contract between the press and the reader: the reader draws by these places and
// attributes, and the press checks an issue's screens against the very same constants.
#pragma once

#include <cstddef>
#include <cstdint>

#include "content/issue.h"
#include "pc/text_mode.h"

namespace textzine {

// Section s (1-5) owns the 16 columns from 16*(s-1): its box below, its label span on row 23.
constexpr std::size_t section_first_column(std::size_t section) {
    return ITEM_BOX_COLUMNS * (section - 1);
}

inline constexpr std::size_t LABEL_ROW = 23;
inline constexpr std::size_t LABEL_SPAN_CELLS = 14;
constexpr std::size_t label_span_offset(std::size_t section) {
    return cell_offset(LABEL_ROW, section_first_column(section) + 1);
}

// The item boxes' rows, 15-21, between the frame columns 0 and 79.
inline constexpr std::size_t BOX_FIRST_ROW = 15;
inline constexpr std::size_t BOX_LAST_ROW = BOX_FIRST_ROW + ITEM_BOX_ROWS - 1;
inline constexpr std::size_t BOX_AREA_BEGIN = cell_offset(BOX_FIRST_ROW, 0);  // 2400
inline constexpr std::size_t BOX_AREA_END = cell_offset(BOX_LAST_ROW + 1, 0); // 3520
inline constexpr std::size_t FRAME_LEFT_COLUMN = 0;
inline constexpr std::size_t FRAME_RIGHT_COLUMN = TEXT_COLUMNS - 1;
constexpr std::size_t box_area_offset(std::size_t section) {
    return cell_offset(BOX_FIRST_ROW, section_first_column(section));
}
// Entry i (1-7) of a section is box row i-1, screen row 14+i.
constexpr std::size_t entry_row_offset(std::size_t section, std::size_t entry) {
    return cell_offset(BOX_FIRST_ROW - 1 + entry, section_first_column(section));
}

inline constexpr std::uint8_t LABEL_HIGHLIGHT_ATTR = text_attribute(TextColour::light_cyan); // 0x0B
// The bright form of section s's colour s on blue: s + 0x18.
constexpr std::uint8_t item_highlight_attr(std::size_t section) {
    return text_attribute(static_cast<std::uint8_t>(section | BRIGHT_COLOUR_BIT),
                          colour_number(TextColour::blue));
}

// The viewer's text area: rows 1-21, all 80 columns, walked cell by cell from row 1 column 0.
inline constexpr std::size_t TEXT_AREA_FIRST_ROW = 1;
inline constexpr std::size_t TEXT_AREA_LAST_ROW = 21;
inline constexpr std::size_t TEXT_AREA_BEGIN = cell_offset(TEXT_AREA_FIRST_ROW, 0);         // 160
inline constexpr std::size_t TEXT_AREA_ROWS = TEXT_AREA_LAST_ROW - TEXT_AREA_FIRST_ROW + 1; // 21
inline constexpr std::size_t TEXT_AREA_CELLS = TEXT_AREA_ROWS * TEXT_COLUMNS;               // 1680
// A cell in this attribute takes article text; no other cell does. Red on black.
inline constexpr std::uint8_t TEXT_CELL_ATTR = text_attribute(TextColour::red); // 0x04

// The position bar: row 23, columns 1-78.
inline constexpr std::size_t POSITION_BAR_OFFSET = cell_offset(LABEL_ROW, 1); // 3682
inline constexpr std::size_t POSITION_BAR_CELLS = 78;
inline constexpr std::uint8_t BAR_FILLED_CHAR = 0xB2; // the dense shade
inline constexpr std::uint8_t BAR_FILLED_ATTR =
    text_attribute(TextColour::dark_grey, TextColour::cyan); // 0x38
inline constexpr std::uint8_t BAR_EMPTY_CHAR = BLANK_CHAR;
inline constexpr std::uint8_t BAR_EMPTY_ATTR = text_attribute(TextColour::white); // 0x0F

} // namespace textzine
