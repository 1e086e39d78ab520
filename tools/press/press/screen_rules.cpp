// screen_rules.cpp -- each rule of the menu's screens, checked cell by cell
#include "press/screen_rules.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "content/issue.h"
#include "content/screen_layout.h"
#include "pc/cp437.h"

namespace textzine::press {

namespace {

// A fault of one cell, or nothing; runs of cells with the same fault make one message.
using CellRule = std::function<std::optional<std::string>(std::size_t row, std::size_t column)>;

// Applies the rule to a rectangle of cells, all bounds inclusive, and reports neighbours in a row
// that give the same message as one span. Faults are compared by their text, so background colour
// 1 next to background colour 2 makes two reports. A run does not go on into the next row, since
// it starts empty for each. The bounds are unsigned: a caller that passes rows - 1 needs a screen
// of at least one row.
void check_cells(const ScreenToCheck& target, CellPart part, std::size_t first_row,
                 std::size_t last_row, std::size_t first_column, std::size_t last_column,
                 const CellRule& rule) {
    for (std::size_t r = first_row; r <= last_row; ++r) {
        std::optional<std::string> run;
        std::size_t run_start = 0;
        // The loop goes one column past the last, where the fault is empty and the rule is not
        // called, so a run that reaches the right edge is closed by the same test as any other.
        // With last_column 79, the pass at 80 reports a run that ends at 79.
        for (std::size_t c = first_column; c <= last_column + 1; ++c) {
            const std::optional<std::string> fault =
                c <= last_column ? rule(r, c) : std::optional<std::string>{};
            // This must come before the run is replaced below. With one fault in columns 3 to 5
            // and none in 6, the pass at 6 reports 3 to 5; c - 1 cannot wrap, because a run exists
            // only after an earlier pass.
            if (run && fault != run) {
                report_cells(*target.report, *target.screen, part, r, run_start, c - 1, *run);
            }
            // An unchanged fault keeps the old start, which is what makes the run grow.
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
                    // The whole byte is compared, not just its foreground half: 0x04 is refused
                    // here, while 0x14 passes and is left to the background check.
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
                    // Bit 7 is judged first because its meaning depends on the screen. Attribute
                    // 0x97 without iCE colours is reported as blinking; with them it falls through
                    // and is reported as bright background 9. Testing the colour first would give
                    // blinking cells a message about colour.
                    if (attribute_blinks(attribute) && !screen.ice_colours) {
                        return std::string("blink bit set: no cell of the menu may blink");
                    }
                    // Under iCE colours bit 7 is part of the colour, 8-15 as [bg] writes it.
                    const unsigned background = attribute_bright_background(attribute);
                    // Reached with bit 7 set only under iCE colours, so 0x80 is refused here too:
                    // its background is 8, dark grey, and not black.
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

void check_box_area_blank(const ScreenToCheck& main) {
    const ParsedScreen& screen = *main.screen;
    // The one added and the one taken away leave the frame's own columns out. Just the characters
    // are judged here; the colours of these cells fall to the other checks. The main screen must
    // reach down to BOX_LAST_ROW, as its height is not tested.
    check_cells(main, CellPart::character, BOX_FIRST_ROW, BOX_LAST_ROW, FRAME_LEFT_COLUMN + 1,
                FRAME_RIGHT_COLUMN - 1,
                [&](std::size_t r, std::size_t c) -> std::optional<std::string> {
                    if (draws_blank(screen.character(r, c))) {
                        return std::nullopt;
                    }
                    return "rows " + std::to_string(BOX_FIRST_ROW) + "-" +
                           std::to_string(BOX_LAST_ROW) +
                           " must be blank between the frame columns: the item boxes are drawn "
                           "there";
                });
}

void check_footer_matches(const ScreenToCheck& main, const ScreenToCheck& footer) {
    // Walks the footer's rows and reports in the footer's file, though the main screen is the
    // measure. Attributes are not compared, so the two may differ in colour.
    check_cells(footer, CellPart::character, 0, footer.screen->rows - 1, 0, TEXT_COLUMNS - 1,
                [&](std::size_t r, std::size_t c) -> std::optional<std::string> {
                    // Footer rows count from 0 and main rows from the top of the whole screen:
                    // with the footer at row 22, its row 1 is held against row 23.
                    const std::size_t main_row = FOOTER_FIRST_ROW + r;
                    // Codes are compared, not looks: 0x20 against 0x00 is a difference, though
                    // both draw blank.
                    if (footer.screen->character(r, c) == main.screen->character(main_row, c)) {
                        return std::nullopt;
                    }
                    return "the character differs from row " + std::to_string(main_row) +
                           " of the main screen";
                });
}

// Indexed by the colour number taken from an attribute, so the order must stay that of the PC's
// colours, 0 to 15.
constexpr const char* COLOUR_NAMES[TEXT_COLOUR_COUNT] = {
    "black",     "blue",          "green",     "cyan",       "red",         "magenta",
    "brown",     "light grey",    "dark grey", "light blue", "light green", "light cyan",
    "light red", "light magenta", "yellow",    "white"};

// Text drawn in its own background colour cannot be seen, whatever its characters, while the
// reader leaves the cell's colours alone; blinking cells are left out, which the menu's rules
// refuse anyway. Noted once for the cells from first_column to last_column of the row, at the
// first and last such character, as `what` and when it cannot be seen.
void note_invisible_text(const ScreenToCheck& target, std::size_t row, std::size_t first_column,
                         std::size_t last_column, const std::string& what,
                         const std::string& unseen_while) {
    const ParsedScreen& screen = *target.screen;
    std::optional<std::size_t> first;
    std::size_t last = 0;
    std::uint8_t colour = 0;
    for (std::size_t c = first_column; c <= last_column; ++c) {
        const std::uint8_t attribute = screen.attribute(row, c);
        // A blank shows none of its foreground, so equal colours hide nothing there. An 'A' in
        // 0x11 is blue on blue and counts; a space in 0x11 does not.
        if (!draws_blank(screen.character(row, c)) && !attribute_blinks(attribute) &&
            attribute_foreground(attribute) == attribute_background(attribute)) {
            // The colour is that of the first hidden character alone. If column 5 is blue on blue
            // and column 9 green on green, a single note covers 5 to 9 and names blue, whatever
            // lies between.
            if (!first) {
                first = c;
                colour = attribute_foreground(attribute);
            }
            last = c;
        }
    }
    if (first) {
        const std::string name = COLOUR_NAMES[colour];
        report_cells(*target.report, screen, CellPart::foreground, row, *first, last,
                     what + " is drawn " + name + " on " + name + ": it cannot be seen while " +
                         unseen_while,
                     MessageKind::note);
    }
}

// The labels of the sections that are not selected show in the footer's colours, and the
// entries that are not selected in the boxes' own; the reader recolours only the current ones.
void note_invisible_labels_and_entries(const ScreenToCheck& footer, const ScreenToCheck& boxes) {
    for (std::size_t s = 1; s <= SECTIONS; ++s) {
        const std::size_t first = section_first_column(s);
        if (footer.screen) {
            // LABEL_ROW counts from the top of the whole screen, so the footer's first row is
            // taken off to get a row of the footer. The span leaves out the section's first column
            // and then holds exactly LABEL_SPAN_CELLS cells.
            note_invisible_text(
                footer, LABEL_ROW - FOOTER_FIRST_ROW, first + 1, first + LABEL_SPAN_CELLS,
                "the label of section " + std::to_string(s), "another section is selected");
        }
        if (boxes.screen) {
            // The frame's edge in box 1 and box 5 is no part of an entry.
            const std::size_t from = std::max(first, FRAME_LEFT_COLUMN + 1);
            // Together with the line above, this clips the box to the space between the frame
            // columns: a box that begins in column 0 is read from 1, and one that ends in 79 is
            // read to 78.
            const std::size_t to = std::min(first + ITEM_BOX_COLUMNS - 1, FRAME_RIGHT_COLUMN - 1);
            for (std::size_t e = 1; e <= ENTRIES; ++e) {
                // Entries count from 1 in the message and rows from 0, so entry 1 is in row 0 of
                // the boxes.
                note_invisible_text(boxes, e - 1, from, to,
                                    "entry " + std::to_string(e) + " of section " +
                                        std::to_string(s),
                                    "another entry is selected");
            }
        }
    }
}

} // namespace

// Whether bit 7 means a bright background is taken from the ice argument, not from the screen's
// own ice_colours. The count covers the whole screen, while the position is that of the first such
// cell, going row by row.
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
            // The increment runs only for a cell that blinks, and the old count is 0 just once, so
            // the position is stored for the first cell while the count goes on.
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

// A screen that is null is passed over, and the others are still checked. The boxes are held to
// the background rule but not to the text attribute rule.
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
        // The comparison reads both screens, so it needs both to be there.
        if (main.screen) {
            check_footer_matches(main, footer);
        }
    }
    if (boxes.screen) {
        check_black_background(boxes);
    }
    // Called without a test because it looks at each of the two pointers itself.
    note_invisible_labels_and_entries(footer, boxes);
}

} // namespace textzine::press
