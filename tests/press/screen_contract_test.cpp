// screen_contract_test.cpp -- the press's screen rules guard exactly the cells the reader draws on
//
// Each rule of check_menu_screens exists because the reader's drawing code relies on it. These
// tests measure both sides by behaviour, not by their constants: which cells and attributes the
// press refuses, and which cells the reader's menu and viewer write. When the two drift apart (a
// rule moved, a layout changed on one side only), a test here fails.
#include <gtest/gtest.h>

#include <algorithm>

#include <array>
#include <set>
#include <string>
#include <utility>

#include "content/articles.h"
#include "magazine/magazine.h"
#include "menu/menu.h"
#include "platform/scripted/scripted_platform.h"
#include "press/screen.h"
#include "press/screen_rules.h"
#include "press_test_support.h"
#include "viewer/viewer.h"

namespace textzine::press::test {
namespace {

using Cell = std::pair<std::size_t, std::size_t>; // row, column

// The fixture's three menu screens, which keep every rule.
struct MenuScreens {
    Bytes main = fixture_screen_cells("main", TEXT_ROWS);
    Bytes footer = fixture_screen_cells("footer", FOOTER_ROWS);
    Bytes boxes = fixture_screen_cells("boxes", ITEM_BOX_ROWS);
};

// The press's messages for the three screens, with the file each is about.
std::vector<Message> check(const MenuScreens& screens) {
    const auto parsed = [](const Bytes& cells, std::size_t rows) {
        ParsedScreen screen;
        screen.rows = rows;
        screen.cells = cells;
        return screen;
    };
    const ParsedScreen main = parsed(screens.main, TEXT_ROWS);
    const ParsedScreen footer = parsed(screens.footer, FOOTER_ROWS);
    const ParsedScreen boxes = parsed(screens.boxes, ITEM_BOX_ROWS);
    Report report;
    FileReport main_report(report, "main");
    FileReport footer_report(report, "footer");
    FileReport boxes_report(report, "boxes");
    check_menu_screens({&main, &main_report}, {&footer, &footer_report}, {&boxes, &boxes_report});
    return report.messages();
}

// Whether the press refuses the screens: a breach, not only a note.
bool refused(const MenuScreens& screens) {
    const std::vector<Message> messages = check(screens);
    return std::any_of(messages.begin(), messages.end(),
                       [](const Message& m) { return m.kind == MessageKind::breach; });
}

void set_cell(Bytes& cells, Cell cell, std::uint8_t character, std::uint8_t attribute) {
    cells[cell_offset(cell.first, cell.second)] = character;
    cells[cell_offset(cell.first, cell.second) + 1] = attribute;
}

// Whether the viewer puts article text into a cell of this attribute: a short page is shown over
// a screen where every cell carries it, and any cell whose character changed took text.
bool viewer_writes_into(std::uint8_t attribute) {
    TextScreen screen{};
    for (std::size_t at = 0; at < screen.size(); at += CELL_BYTES) {
        screen[at] = '#';
        screen[at + 1] = attribute;
    }
    std::array<std::uint8_t, ARTICLE_LENGTH_BYTES + ARTICLE_LINE_BYTES> record{};
    record[0] = ARTICLE_LINE_BYTES;
    std::fill(record.begin() + ARTICLE_LENGTH_BYTES, record.end(), std::uint8_t{'t'});
    const ArticleRecord article{record.data(), record.size()};
    show_page(screen, article, article.text_length(), 0);
    for (std::size_t at = 0; at < screen.size(); at += CELL_BYTES) {
        if (screen[at] != '#') {
            return true;
        }
    }
    return false;
}

// The menu drawn from hand-made screens on the scripted back end.
class MenuDrawing {
  public:
    explicit MenuDrawing(const MenuScreens& screens)
        : main_(screens.main), footer_(screens.footer) {
        for (std::size_t s = 0; s < SECTIONS; ++s) {
            boxes_[s].fill(0);
            issue_.item_boxes[s] = boxes_[s].data();
        }
        issue_.main_screen = main_.data();
        issue_.footer_strip = footer_.data();
    }

    Magazine& magazine() { return magazine_; }
    TextScreen& screen() { return platform_.text_screen(); }

  private:
    Bytes main_;
    Bytes footer_;
    std::array<std::array<std::uint8_t, ITEM_BOX_BYTES>, SECTIONS> boxes_{};
    IssueAssets issue_{};
    ScriptedPlatform platform_{{}, 0};
    Magazine magazine_{platform_, issue_};
};

TEST(ScreenContract, ThePressRefusesExactlyTheAttributeThatTheViewerWritesTextInto) {
    // Only a black background without blink is left by the other rules, so the foreground
    // colours are the attributes that matter. A frame cell of the main screen and a footer cell
    // both stand for the cells the viewer passes over.
    for (unsigned attribute = 0; attribute < TEXT_COLOUR_COUNT; ++attribute) {
        SCOPED_TRACE("attribute " + hex_byte(attribute));
        const auto attr = static_cast<std::uint8_t>(attribute);
        MenuScreens in_frame;
        set_cell(in_frame.main, {1, 0}, 0xBA, attr);
        MenuScreens in_footer;
        in_footer.footer[cell_offset(1, 40) + 1] = attr;
        EXPECT_EQ(refused(in_frame), viewer_writes_into(attr));
        EXPECT_EQ(refused(in_footer), viewer_writes_into(attr));
    }
    // The text attribute is red on black, 0x04, a fixed fact of the magazine.
    EXPECT_TRUE(viewer_writes_into(0x04));
}

TEST(ScreenContract, ThePressKeepsBlankTheCellsThatTakingAnItemBoxAwayPutsBack) {
    // The cells that restore_box_area copies from the main screen image: every cell that differs
    // after it runs over a screen of another character.
    const MenuScreens screens;
    MenuDrawing drawing(screens);
    drawing.screen().fill('#');
    restore_box_area(drawing.magazine());
    std::set<Cell> put_back;
    for (std::size_t row = 0; row < TEXT_ROWS; ++row) {
        for (std::size_t column = 0; column < TEXT_COLUMNS; ++column) {
            if (drawing.screen()[cell_offset(row, column)] != '#') {
                put_back.insert({row, column});
            }
        }
    }
    // Every cell of the main screen where a character is refused.
    std::set<Cell> kept_blank;
    for (std::size_t row = 0; row < TEXT_ROWS; ++row) {
        for (std::size_t column = 0; column < TEXT_COLUMNS; ++column) {
            MenuScreens breach;
            breach.main[cell_offset(row, column)] = 'X';
            // The footer repeats rows 22-24's characters, so it follows the change there.
            if (row >= FOOTER_FIRST_ROW) {
                breach.footer[cell_offset(row - FOOTER_FIRST_ROW, column)] = 'X';
            }
            if (refused(breach)) {
                kept_blank.insert({row, column});
            }
        }
    }
    // The frame columns 0 and 79 are drawn with the box area but belong to the frame, which may
    // hold any character.
    std::set<Cell> expected;
    for (const Cell& cell : put_back) {
        if (cell.second != 0 && cell.second != 79) {
            expected.insert(cell);
        }
    }
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(kept_blank, expected);
}

TEST(ScreenContract, ThePressMatchesTheFooterAgainstTheRowsTheMenuDrawsItOver) {
    // The rows that redraw_menu covers with the footer strip: a footer of another character than
    // the main screen's shows where it lands.
    MenuScreens screens;
    for (std::size_t at = 0; at < screens.footer.size(); at += CELL_BYTES) {
        screens.footer[at] = 'F';
    }
    MenuDrawing drawing(screens);
    redraw_menu(drawing.magazine());
    std::set<std::size_t> footer_rows;
    for (std::size_t row = 0; row < TEXT_ROWS; ++row) {
        if (drawing.screen()[cell_offset(row, 40)] == 'F') {
            footer_rows.insert(row);
        }
    }
    // The rows of the main screen whose characters the footer must repeat: a change in column 0
    // (which no other rule looks at) is refused in the footer's file.
    std::set<std::size_t> matched_rows;
    for (std::size_t row = 0; row < TEXT_ROWS; ++row) {
        MenuScreens breach;
        breach.main[cell_offset(row, 0)] ^= 0x01;
        for (const Message& message : check(breach)) {
            if (message.file == "footer") {
                matched_rows.insert(row);
            }
        }
    }
    EXPECT_EQ(footer_rows, (std::set<std::size_t>{22, 23, 24}));
    EXPECT_EQ(matched_rows, footer_rows);
}

} // namespace
} // namespace textzine::press::test
