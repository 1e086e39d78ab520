// screen_rules.cpp -- each rule of the menu's screens, checked cell by cell
#include "press/screen_rules.h"

#include <functional>
#include <optional>
#include <string>

#include "content/issue.h"
#include "content/screen_layout.h"

namespace textzine::press {

namespace {

// A fault of one cell, or nothing; runs of cells with the same fault make one message.
using CellRule = std::function<std::optional<std::string>(std::size_t row, std::size_t column)>;

void check_cells(const ScreenToCheck& target, CellPart part, std::size_t first_row,
                 std::size_t last_row, std::size_t first_column, std::size_t last_column,
                 const CellRule& rule) {
    for (std::size_t r = first_row; r <= last_row; ++r) {
        std::optional<std::string> run;
        std::size_t run_start = 0;
        for (std::size_t c = first_column; c <= last_column + 1; ++c) {
            const std::optional<std::string> fault =
                c <= last_column ? rule(r, c) : std::optional<std::string>{};
            if (run && fault != run) {
                report_cells(*target.report, *target.screen, part, r, run_start, c - 1, *run);
            }
            if (fault != run) {
                run = fault;
                run_start = c;
            }
        }
    }
}

void check_no_text_attribute(const ScreenToCheck& target) {
    const ParsedScreen& screen = *target.screen;
    check_cells(target, CellPart::foreground, 0, screen.rows - 1, 0, TEXT_COLUMNS - 1,
                [&](std::size_t r, std::size_t c) -> std::optional<std::string> {
                    if (screen.attribute(r, c) != TEXT_CELL_ATTR) {
                        return std::nullopt;
                    }
                    return "attribute " + hex_byte(TEXT_CELL_ATTR) +
                           " is the viewer's text attribute and may not appear here";
                });
}

void check_black_background(const ScreenToCheck& target) {
    const ParsedScreen& screen = *target.screen;
    check_cells(target, CellPart::background, 0, screen.rows - 1, 0, TEXT_COLUMNS - 1,
                [&](std::size_t r, std::size_t c) -> std::optional<std::string> {
                    const std::uint8_t attribute = screen.attribute(r, c);
                    if (attribute_blinks(attribute) && !screen.ice_colours) {
                        return std::string("blink bit set: no cell of the menu may blink");
                    }
                    // Under iCE colours bit 7 is part of the colour, 8-15 as [bg] writes it.
                    const unsigned background = attribute_bright_background(attribute);
                    if (attribute_blinks(attribute)) {
                        return "bright background colour " + std::to_string(background) +
                               " (iCE colours): the background must be black";
                    }
                    if (background != colour_number(TextColour::black)) {
                        return "background colour " + std::to_string(background) +
                               ": the background must be black";
                    }
                    return std::nullopt;
                });
}

bool is_blank(std::uint8_t character) {
    // 0x00 and 0xFF draw as blanks in the PC font too.
    return character == BLANK_CHAR || character == 0x00 || character == 0xFF;
}

void check_box_area_blank(const ScreenToCheck& main) {
    const ParsedScreen& screen = *main.screen;
    check_cells(main, CellPart::character, BOX_FIRST_ROW, BOX_LAST_ROW, FRAME_LEFT_COLUMN + 1,
                FRAME_RIGHT_COLUMN - 1,
                [&](std::size_t r, std::size_t c) -> std::optional<std::string> {
                    if (is_blank(screen.character(r, c))) {
                        return std::nullopt;
                    }
                    return "rows " + std::to_string(BOX_FIRST_ROW) + "-" +
                           std::to_string(BOX_LAST_ROW) +
                           " must be blank between the frame columns: the item boxes are drawn "
                           "there";
                });
}

void check_footer_matches(const ScreenToCheck& main, const ScreenToCheck& footer) {
    check_cells(footer, CellPart::character, 0, footer.screen->rows - 1, 0, TEXT_COLUMNS - 1,
                [&](std::size_t r, std::size_t c) -> std::optional<std::string> {
                    const std::size_t main_row = FOOTER_FIRST_ROW + r;
                    if (footer.screen->character(r, c) == main.screen->character(main_row, c)) {
                        return std::nullopt;
                    }
                    return "the character differs from row " + std::to_string(main_row) +
                           " of the main screen";
                });
}

} // namespace

void note_blinking_cells(const ScreenToCheck& target, bool ice, const std::string& how_to_mark) {
    if (ice || target.screen == nullptr) {
        return;
    }
    const ParsedScreen& screen = *target.screen;
    std::size_t count = 0;
    std::size_t first_row = 0;
    std::size_t first_column = 0;
    for (std::size_t r = 0; r < screen.rows; ++r) {
        for (std::size_t c = 0; c < TEXT_COLUMNS; ++c) {
            if (attribute_blinks(screen.attribute(r, c)) && count++ == 0) {
                first_row = r;
                first_column = c;
            }
        }
    }
    if (count == 0) {
        return;
    }
    const std::vector<std::size_t>& lines = screen.bg_lines;
    const std::size_t line = first_row < lines.size() ? lines[first_row] : first_row + 1;
    target.report->note(
        line, first_column + 1,
        std::to_string(count) + (count == 1 ? " cell sets" : " cells set") +
            " bit 7 without iCE colours, so " + (count == 1 ? "it blinks" : "they blink") +
            ", as on the PC; for a bright background instead, " + how_to_mark + " (row " +
            std::to_string(first_row) + ", column " + std::to_string(first_column) + ")");
}

void check_menu_screens(const ScreenToCheck& main, const ScreenToCheck& footer,
                        const ScreenToCheck& boxes) {
    if (main.screen) {
        check_no_text_attribute(main);
        check_box_area_blank(main);
        check_black_background(main);
    }
    if (footer.screen) {
        check_no_text_attribute(footer);
        check_black_background(footer);
        if (main.screen) {
            check_footer_matches(main, footer);
        }
    }
    if (boxes.screen) {
        check_black_background(boxes);
    }
}

} // namespace textzine::press
