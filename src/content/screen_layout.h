// screen_layout.h -- where the menu, the viewer and the bar sit on the 80x25 screen
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/video_memory.h"

namespace textzine {

// Section s (1-5) owns the 16 columns from 16*(s-1): its box below, its label span on row 23.
constexpr std::size_t section_first_column(std::size_t section) {
    return 16 * (section - 1);
}

inline constexpr std::size_t LABEL_ROW = 23;
inline constexpr std::size_t LABEL_SPAN_CELLS = 14;
constexpr std::size_t label_span_offset(std::size_t section) {
    return cell_offset(LABEL_ROW, section_first_column(section) + 1);
}

inline constexpr std::size_t BOX_FIRST_ROW = 15;
inline constexpr std::size_t BOX_AREA_BEGIN = cell_offset(BOX_FIRST_ROW, 0); // 2400
inline constexpr std::size_t BOX_AREA_END = cell_offset(22, 0);              // 3520
constexpr std::size_t box_area_offset(std::size_t section) {
    return cell_offset(BOX_FIRST_ROW, section_first_column(section));
}
// Entry i (1-7) of a section is box row i-1, screen row 14+i.
constexpr std::size_t entry_row_offset(std::size_t section, std::size_t entry) {
    return cell_offset(BOX_FIRST_ROW - 1 + entry, section_first_column(section));
}

inline constexpr std::uint8_t LABEL_HIGHLIGHT_ATTR = 0x0B;
constexpr std::uint8_t item_highlight_attr(std::size_t section) {
    return static_cast<std::uint8_t>(section + 0x18);
}

// The viewer's text area: rows 1-21, all 80 columns, walked cell by cell from row 1 column 0.
inline constexpr std::size_t TEXT_AREA_BEGIN = cell_offset(1, 0); // 160
inline constexpr std::size_t TEXT_AREA_CELLS = 21 * TEXT_COLUMNS; // 1680
inline constexpr std::uint8_t TEXT_CELL_ATTR = 0x04;

// The position bar: row 23, columns 1-78.
inline constexpr std::size_t POSITION_BAR_OFFSET = cell_offset(LABEL_ROW, 1); // 3682
inline constexpr std::size_t POSITION_BAR_CELLS = 78;
inline constexpr std::uint8_t BAR_FILLED_CHAR = 0xB2;
inline constexpr std::uint8_t BAR_FILLED_ATTR = 0x38;
inline constexpr std::uint8_t BAR_EMPTY_CHAR = 0x20;
inline constexpr std::uint8_t BAR_EMPTY_ATTR = 0x0F;

} // namespace textzine
