// viewer_frame.cpp -- frame restore and position bar
#include "viewer/viewer_frame.h"

#include <algorithm>
#include <cstring>

#include "content/screen_layout.h"

namespace textzine {

namespace {

// Redraws the surroundings of the article text: frame cells come from the main screen image at the
// same offsets, character and attribute both, and fill_count then decides how the position bar is
// split into filled and empty cells. The cells between the two frame columns of the text rows are
// left alone, so the frame can be drawn after the page.
void copy_cell(TextScreen& screen, const std::uint8_t* image, std::size_t row, std::size_t column) {
    const std::size_t at = cell_offset(row, column);
    screen[at] = image[at];
    screen[at + 1] = image[at + 1];
}

void copy_row(TextScreen& screen, const std::uint8_t* image, std::size_t row) {
    std::memcpy(screen.data() + cell_offset(row, 0), image + cell_offset(row, 0), TEXT_ROW_BYTES);
}

} // namespace

std::uint16_t fill_count(std::uint16_t length, std::uint16_t end) {
    constexpr std::uint16_t CELLS = POSITION_BAR_CELLS;
    // Must come before the division below: a length under 78 would make length / CELLS zero.
    if (length < CELLS || end == length) {
        return CELLS;
    }
    if (end == 0) {
        return 0;
    }
    // Only a record that breaks the line rules can ask for more than the bar has.
    return std::min<std::uint16_t>(CELLS, static_cast<std::uint16_t>(end / (length / CELLS)));
}

void draw_viewer_frame(TextScreen& screen, const std::uint8_t* main_screen, std::uint16_t length,
                       std::uint16_t end) {
    for (std::size_t row = TEXT_AREA_FIRST_ROW; row <= TEXT_AREA_LAST_ROW; ++row) {
        copy_cell(screen, main_screen, row, FRAME_LEFT_COLUMN);
        copy_cell(screen, main_screen, row, FRAME_RIGHT_COLUMN);
    }
    // Two whole rows of 80, two label cells and 21 rows of two make the 204 cells.
    copy_row(screen, main_screen, FOOTER_FIRST_ROW);
    copy_cell(screen, main_screen, LABEL_ROW, FRAME_LEFT_COLUMN);
    copy_cell(screen, main_screen, LABEL_ROW, FRAME_RIGHT_COLUMN);
    copy_row(screen, main_screen, TEXT_ROWS - 1);

    const std::uint16_t filled = fill_count(length, end);
    for (std::size_t i = 0; i < POSITION_BAR_CELLS; ++i) {
        const bool full = i < filled;
        screen[POSITION_BAR_OFFSET + CELL_BYTES * i] = full ? BAR_FILLED_CHAR : BAR_EMPTY_CHAR;
        screen[POSITION_BAR_OFFSET + CELL_BYTES * i + 1] = full ? BAR_FILLED_ATTR : BAR_EMPTY_ATTR;
    }
}

} // namespace textzine
