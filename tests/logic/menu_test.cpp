// menu_test.cpp -- the menu on the scripted back end: moves, highlights, boxes, quit
#include <gtest/gtest.h>

#include <cstring>

#include "content/screen_layout.h"
#include "logic_support.h"
#include "menu/menu.h"

namespace textzine::testing {
namespace {

using namespace scan;
// Expected cells are read from the same issue record that the magazine draws from, so the tests
// compare against its data and not against hard-coded screens.
const IssueAssets& ISSUE = issues::fixture;

// Queued keys are used up only when code reads from the platform. handle_menu_key takes its code
// as an argument, so tests that call it directly pass an empty list, unless the handler itself
// goes on to read a key.
ScriptedPlatform menu_platform(const std::vector<ScanCode>& keys) {
    return ScriptedPlatform(ScriptedPlatform::typed_ahead(keys), 1);
}

// What the menu must show for a section and entry, checked cell by cell from the assets.
void expect_menu(const TextScreen& s, std::size_t section, std::size_t entry) {
    // Rebuilds each cell in layers, where a later layer overrides an earlier one: main screen,
    // footer strip, the section's box with its highlighted row, then the label's attribute.
    // ASSERT_EQ leaves only this helper, at the first wrong cell; the calling test carries on.
    for (std::size_t row = 0; row < TEXT_ROWS; ++row) {
        for (std::size_t col = 0; col < TEXT_COLUMNS; ++col) {
            const std::size_t at = cell_offset(row, col);
            std::uint8_t ch = ISSUE.main_screen[at];
            std::uint8_t attr = ISSUE.main_screen[at + 1];
            // The footer strip is an array of its own that starts at the footer's first cell, so
            // the screen offset is rebased by FOOTER_OFFSET.
            if (row >= FOOTER_FIRST_ROW) {
                ch = ISSUE.footer_strip[at - FOOTER_OFFSET];
                attr = ISSUE.footer_strip[at - FOOTER_OFFSET + 1];
            }
            const std::size_t first = section_first_column(section);
            // A box is 16 cells wide and ends at row 21. Sections count from 1, while item_boxes
            // is indexed from 0.
            const bool in_box =
                row >= BOX_FIRST_ROW && row < 22 && col >= first && col < first + 16;
            if (in_box) {
                const std::size_t k = row - BOX_FIRST_ROW;
                const std::uint8_t* box = ISSUE.item_boxes[section - 1];
                ch = box[k * ITEM_BOX_ROW_STRIDE + (col - first) * 2];
                attr = box[k * ITEM_BOX_ROW_STRIDE + (col - first) * 2 + 1];
                // Entries count from 1, so entry 1 is on row 15 and entry 7 on row 21. The
                // highlight replaces the attribute only; the character still comes from the box.
                if (row == 14 + entry) {
                    attr = item_highlight_attr(section);
                }
            }
            // The label highlight starts one column to the right of the box's first column and
            // recolours the cells without changing their characters.
            if (row == LABEL_ROW && col > first && col <= first + LABEL_SPAN_CELLS) {
                attr = LABEL_HIGHLIGHT_ATTR;
            }
            ASSERT_EQ(s[at], ch) << "character at row " << row << " column " << col;
            ASSERT_EQ(s[at + 1], attr) << "attribute at row " << row << " column " << col;
        }
    }
}

struct MoveCase {
    const char* name;
    std::vector<ScanCode> keys;
    std::uint8_t section;
    // One entry for each section, so a case also pins down the sections that are not current at
    // the end.
    std::array<std::uint8_t, 5> entries;
};

class MenuMoves : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MenuMoves, LandOnTheRightSectionAndEntryAndDrawIt) {
    const MoveCase& c = GetParam();
    ScriptedPlatform platform = menu_platform(c.keys);
    Magazine magazine{platform, ISSUE};
    platform.set_text_mode();
    redraw_menu(magazine);
    // Each code goes straight to the handler, so the menu's own key loop plays no part here.
    for (const ScanCode code : c.keys) {
        handle_menu_key(magazine, code);
    }
    EXPECT_EQ(magazine.menu.current_section, c.section);
    EXPECT_EQ(magazine.menu.selected_item, c.entries);
    expect_menu(platform.text_screen(), c.section, c.entries[c.section - 1]);
    // A fresh full redraw shows exactly what the moves left on the screen.
    const TextScreen after_moves = platform.text_screen();
    // Moves may redraw only part of the screen. A stale highlight or box left behind by one of
    // them would make this full redraw differ from the copy taken above.
    redraw_menu(magazine);
    EXPECT_EQ(platform.text_screen(), after_moves);
}

// In each_section_keeps_its_entry, two DOWNs take section 1 to entry 3, RIGHT goes to section 2,
// UP wraps its entry from 1 to 7, and LEFT returns to section 1 with entry 3 still selected.
INSTANTIATE_TEST_SUITE_P(
    Menu, MenuMoves,
    ::testing::Values(
        MoveCase{"start", {}, 1, {1, 1, 1, 1, 1}},
        MoveCase{"left_wraps_to_five", {LEFT}, 5, {1, 1, 1, 1, 1}},
        MoveCase{"right_wraps_to_one", {LEFT, RIGHT}, 1, {1, 1, 1, 1, 1}},
        MoveCase{"right_four_times", {RIGHT, RIGHT, RIGHT, RIGHT}, 5, {1, 1, 1, 1, 1}},
        MoveCase{"up_wraps_to_seven", {UP}, 1, {7, 1, 1, 1, 1}},
        MoveCase{"down_wraps_to_one", {UP, DOWN}, 1, {1, 1, 1, 1, 1}},
        MoveCase{"down_in_section_three", {RIGHT, RIGHT, DOWN, DOWN}, 3, {1, 1, 3, 1, 1}},
        MoveCase{"each_section_keeps_its_entry", {DOWN, DOWN, RIGHT, UP, LEFT}, 1, {3, 7, 1, 1, 1}},
        MoveCase{"section_five_bottom_entry", {LEFT, UP}, 5, {1, 1, 1, 1, 7}}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(Menu, UpAndDownLeaveTheFooterAndLabelAlone) {
    ScriptedPlatform platform = menu_platform({});
    Magazine magazine{platform, ISSUE};
    redraw_menu(magazine);
    handle_menu_key(magazine, RIGHT);
    // This has to be a copy, because the handler calls below draw on the same platform's screen.
    TextScreen before = platform.text_screen();
    handle_menu_key(magazine, DOWN);
    // The first UP undoes the DOWN, and the second wraps from entry 1 to 7, so the wrap is covered
    // as well as single steps.
    handle_menu_key(magazine, UP);
    handle_menu_key(magazine, UP);
    const TextScreen& after = platform.text_screen();
    EXPECT_TRUE(
        std::equal(before.begin() + FOOTER_OFFSET, before.end(), after.begin() + FOOTER_OFFSET));
}

TEST(Menu, EdgeBoxesStandInForTheFrameUntilTheSectionChanges) {
    ScriptedPlatform platform = menu_platform({});
    Magazine magazine{platform, ISSUE};
    redraw_menu(magazine);
    // A reference is enough here: it follows the live screen, and the checks after each move rely
    // on seeing the new contents.
    const TextScreen& s = platform.text_screen();
    for (std::size_t row = BOX_FIRST_ROW; row < 22; ++row) {
        EXPECT_EQ(char_at(s, row, 0), ISSUE.item_boxes[0][(row - BOX_FIRST_ROW) * 160]);
    }
    // Section 1's box covers column 0. Leaving the section must put the main screen's own
    // characters and attributes back there.
    handle_menu_key(magazine, RIGHT);
    for (std::size_t row = BOX_FIRST_ROW; row < 22; ++row) {
        EXPECT_EQ(char_at(s, row, 0), ISSUE.main_screen[cell_offset(row, 0)]);
        EXPECT_EQ(attr_at(s, row, 0), ISSUE.main_screen[cell_offset(row, 0) + 1]);
    }
    handle_menu_key(magazine, RIGHT);
    handle_menu_key(magazine, RIGHT);
    handle_menu_key(magazine, RIGHT); // section 5 covers column 79
    EXPECT_EQ(attr_at(s, 15, 79), item_highlight_attr(5));
    // Back in section 4, column 79 is outside the box, so the main screen's characters must show
    // there again.
    handle_menu_key(magazine, LEFT);
    for (std::size_t row = BOX_FIRST_ROW; row < 22; ++row) {
        EXPECT_EQ(char_at(s, row, 79), ISSUE.main_screen[cell_offset(row, 79)]);
    }
}

TEST(Menu, WhateverLiesBetweenBoxRowsIsNeverShown) {
    // The same issue with junk in the 128 bytes after each box row.
    std::array<std::array<std::uint8_t, ITEM_BOX_BYTES>, SECTIONS> boxes{};
    // Copying the record leaves ISSUE untouched. Its item_boxes are pointers, so the boxes array
    // must outlive every use of junk.
    IssueAssets junk = ISSUE;
    for (std::size_t s = 0; s < SECTIONS; ++s) {
        std::memcpy(boxes[s].data(), ISSUE.item_boxes[s], ITEM_BOX_BYTES);
        // Seven box rows have six gaps. A row's 16 visible cells take the first 32 of its 160
        // bytes, so k = 0 fills bytes 32 to 159 and k = 5 fills 832 to 959, just short of the
        // seventh row.
        for (std::size_t k = 0; k < 6; ++k) {
            std::memset(boxes[s].data() + k * 160 + 32, 0xDB, 128);
        }
        junk.item_boxes[s] = boxes[s].data();
    }
    for (const ScanCode move : {DOWN, RIGHT, LEFT}) {
        ScriptedPlatform a = menu_platform({});
        ScriptedPlatform b = menu_platform({});
        Magazine ma{a, ISSUE};
        Magazine mb{b, junk};
        for (std::uint8_t section = 1; section <= SECTIONS; ++section) {
            // Setting the section directly undoes any section change made by the previous pass, so
            // each move starts from each section in turn.
            ma.menu.current_section = mb.menu.current_section = section;
            redraw_menu(ma);
            redraw_menu(mb);
            handle_menu_key(ma, move);
            handle_menu_key(mb, move);
            ASSERT_EQ(a.text_screen(), b.text_screen()) << "section " << int{section};
        }
    }
}

struct QuitCase {
    const char* name;
    std::vector<ScanCode> keys;
};

class MenuQuits : public ::testing::TestWithParam<QuitCase> {};

// Goes through the real start-up. An exit code of 0 means the process ended itself; run_until_done
// gives -1 if the keys run out first.
TEST_P(MenuQuits, EndWithZeroOnAClearedTextScreen) {
    ScriptedPlatform platform = menu_platform(GetParam().keys);
    EXPECT_EQ(run_until_done(platform), 0);
    EXPECT_EQ(platform.events().back().op, ScriptedOp::set_text_mode);
    EXPECT_EQ(platform.video().mode, VideoMode::text);
    EXPECT_TRUE(platform.video().cursor_visible);
    for (std::size_t i = 0; i < TEXT_SCREEN_BYTES; i += 2) {
        ASSERT_EQ(platform.text_screen()[i], BLANK_CHAR);
        ASSERT_EQ(platform.text_screen()[i + 1], BLANK_ATTR);
    }
}

// In enter_on_five_six, LEFT wraps to section 5, the two UPs go from entry 1 to 7 and then 6, and
// ENTER there quits.
INSTANTIATE_TEST_SUITE_P(Menu, MenuQuits,
                         ::testing::Values(QuitCase{"esc", {ESC}},
                                           QuitCase{"enter_on_five_six", {LEFT, UP, UP, ENTER}},
                                           QuitCase{"esc_after_moves", {RIGHT, DOWN, ESC}}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(Menu, EnterOnTheOtherInfoEntriesOnlyRedraws) {
    // Entry 6 is left out because Enter on it ends the program.
    for (std::uint8_t entry : {1, 2, 3, 4, 5, 7}) {
        ScriptedPlatform platform = menu_platform({});
        Magazine magazine{platform, ISSUE};
        magazine.menu.current_section = 5;
        magazine.menu.selected_item[4] = entry;
        // A half-typed hidden sequence must survive Enter, so the state starts at a value other
        // than 0.
        magazine.menu.sequence_state = 2;
        redraw_menu(magazine);
        const TextScreen before = platform.text_screen();
        const MenuState state = magazine.menu;
        handle_menu_key(magazine, ENTER);
        EXPECT_EQ(platform.text_screen(), before) << "entry " << int{entry};
        EXPECT_EQ(magazine.menu.current_section, state.current_section);
        EXPECT_EQ(magazine.menu.selected_item, state.selected_item);
        EXPECT_EQ(magazine.menu.sequence_state, 2);
    }
}

// Every key but the arrows, Esc and Enter leaves the menu as it was, on the screen and in its
// state; it only moves the hidden sequence on (its next key) or back to the start (any other).
TEST(Menu, EveryOtherKeyLeavesTheMenuAsItWas) {
    // The counter is wider than a byte so that it can reach 256 and end the loop.
    for (unsigned code = 0; code < 256; ++code) {
        if (code == ESC || code == ENTER || code == UP || code == DOWN || code == LEFT ||
            code == RIGHT) {
            continue;
        }
        // Half way through the sequence, and at its last key, where the hidden screen shows
        // and waits for a key.
        for (const std::uint8_t sequence_state : {1, 3}) {
            // SPACE is there for the one case that reads a key: the sequence's last key at state 3
            // opens the hidden screen, which waits for a key before the menu returns.
            ScriptedPlatform platform = menu_platform({SPACE});
            Magazine magazine{platform, ISSUE};
            magazine.menu.current_section = 3;
            magazine.menu.selected_item = {2, 4, 6, 1, 7};
            magazine.menu.sequence_state = sequence_state;
            redraw_menu(magazine);
            const TextScreen before = platform.text_screen();
            const auto key = static_cast<ScanCode>(code);
            handle_menu_key(magazine, key);
            SCOPED_TRACE(::testing::Message() << "key 0x" << std::hex << code << ", sequence at "
                                              << int{sequence_state});
            EXPECT_EQ(platform.text_screen(), before);
            EXPECT_EQ(magazine.menu.current_section, 3);
            EXPECT_EQ(magazine.menu.selected_item, (std::array<std::uint8_t, 5>{2, 4, 6, 1, 7}));
            // The state counts the keys matched so far, so it also indexes the key expected next.
            // At state 1, hidden_sequence[1] gives 2; at state 3, hidden_sequence[3] completes the
            // sequence and gives 0. Any other key gives 0, even the sequence's first key, which
            // does not count as a new start.
            const bool next = key == ISSUE.hidden_sequence[sequence_state];
            EXPECT_EQ(magazine.menu.sequence_state,
                      next && sequence_state < 3 ? sequence_state + 1 : 0);
        }
    }
}

TEST(Menu, AfterTheViewerTheMenuComesBackWithTheSameHighlight) {
    ScriptedPlatform platform = menu_platform({RIGHT, DOWN, DOWN, ENTER, PGDN, DOWN, ESC});
    Magazine magazine{platform, ISSUE};
    redraw_menu(magazine);
    // Only four of the seven keys are read here. The fourth, ENTER, opens the viewer, which takes
    // PGDN, DOWN and ESC itself before handle_menu_key returns. That DOWN must not move the menu,
    // so the highlight stays at section 2, entry 3.
    for (int i = 0; i < 4; ++i) {
        handle_menu_key(magazine, platform.read_key());
    }
    expect_menu(platform.text_screen(), 2, 3);
}

} // namespace
} // namespace textzine::testing
