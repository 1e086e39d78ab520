// viewer_test.cpp -- paging, the text-cell rule, the frame and the position bar
#include <gtest/gtest.h>

#include <optional>

#include "content/screen_layout.h"
#include "logic_support.h"
#include "menu/menu.h"
#include "viewer/viewer.h"
#include "viewer/viewer_frame.h"

namespace textzine::testing {
namespace {

using namespace scan;
// Drives the article viewer through a platform scripted with queued keys and checks the text
// screen it leaves. The scripted tests queue their keys, draw the menu, and then call the viewer
// or the menu loop. The platform's before_each_key hook runs ahead of a key read, so it sees what
// the previous key did. The paging table collects such sightings through visit and compares them
// with expected steps. Where the queue does not lead out of the viewer, the run ends with
// KeysExhausted and the screen stays as the last key left it. The fill arithmetic is also checked
// directly, without a platform.
const IssueAssets& ISSUE = issues::fixture;

// Must differ from the character the main screen has at row 24, column 40; otherwise a redrawn
// page could not be told from an untouched one.
constexpr std::uint8_t MARK = 'X';

// What one key did: the first line now on row 1, the bar's fill, and whether a page was drawn.
struct Step {
    int top_line;
    int fill;
    bool drawn;
    friend bool operator==(const Step&, const Step&) = default;
};
// GoogleTest uses this to print a step when a comparison fails; without it the report would show
// raw bytes.
std::ostream& operator<<(std::ostream& os, const Step& s) {
    return os << "{line " << s.top_line << ", fill " << s.fill
              << (s.drawn ? ", drawn}" : ", not drawn}");
}

int shown_top_line(const TextScreen& s) {
    const std::string head = screen_row(s, 1, 1, 8);
    if (head.rfind("line ", 0) != 0) {
        return -1;
    }
    return std::stoi(head.substr(5, 3));
}

// Counts filled cells wherever they stand in the bar, so a gap would go unnoticed here; the test
// of the cells beyond the fill compares the whole row.
int bar_fill(const TextScreen& s) {
    int filled = 0;
    for (std::size_t col = 1; col <= POSITION_BAR_CELLS; ++col) {
        filled += char_at(s, LABEL_ROW, col) == BAR_FILLED_CHAR ? 1 : 0;
    }
    return filled;
}

// Opens the record from the menu's screen, feeds it the keys and then Esc; one Step per key read,
// the opening page first.
std::vector<Step> visit(std::vector<std::uint8_t>& bytes, const std::vector<ScanCode>& keys) {
    std::vector<ScanCode> all = keys;
    // Esc makes view_article return. The hook also runs before Esc is read, which records the
    // effect of the last real key, so n keys give n + 1 steps.
    all.push_back(ESC);
    ScriptedPlatform platform(ScriptedPlatform::typed_ahead(all), 1);
    Magazine magazine{platform, ISSUE};
    platform.set_text_mode();
    redraw_menu(magazine);
    std::vector<Step> steps;
    platform.before_each_key = [&](const ScriptedPlatform&) {
        TextScreen& s = platform.text_screen();
        // The mark sits on a frame cell, which every page puts back.
        const bool drawn = char_at(s, 24, 40) != MARK;
        steps.push_back({shown_top_line(s), bar_fill(s), drawn});
        // Set only after the step is recorded. If the next key draws a page, the frame character
        // replaces the mark; if the key is ignored, the mark is still there at the next read.
        s[cell_offset(24, 40)] = MARK;
    };
    view_article(magazine, ArticleRecord{bytes.data(), bytes.size()});
    return steps;
}

constexpr Step at(int line, int fill) {
    return {line, fill, true};
}

struct PagingCase {
    const char* name;
    std::size_t lines;
    std::vector<ScanCode> keys;
    std::vector<Step> after_each; // the opening page first, then one per key
};

class Paging : public ::testing::TestWithParam<PagingCase> {};

TEST_P(Paging, MovesAndGuardsAsTheKeyTableSays) {
    const PagingCase& c = GetParam();
    std::vector<std::uint8_t> record = make_record(c.lines);
    const std::vector<Step> steps = visit(record, c.keys);
    // Fatal, because the loop below indexes after_each by the positions in steps.
    ASSERT_EQ(steps.size(), c.after_each.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        Step expected = c.after_each[i];
        // An ignored key must leave the screen as it was, so the expected line and fill are taken
        // from the step before. This reads steps[i - 1], so the first entry of a case must be a
        // drawn page.
        if (!expected.drawn) {
            expected.top_line = steps[i - 1].top_line;
            expected.fill = steps[i - 1].fill;
        }
        EXPECT_EQ(steps[i], expected) << "after key " << i;
    }
}

// The zeros are placeholders that the test replaces with the previous step's values; only the
// false flag counts.
const Step IGNORED = {0, 0, false};

INSTANTIATE_TEST_SUITE_P(
    Viewer, Paging,
    ::testing::Values(
        PagingCase{"hundred_lines_page_down_to_the_end",
                   100,
                   {PGDN, PGDN, PGDN, PGDN, PGDN, UP, PGUP, END, HOME, HOME, UP, PGUP},
                   {at(0, 16), at(21, 32), at(42, 49), at(63, 65), at(79, 78), IGNORED, at(78, 77),
                    at(57, 61), at(79, 78), at(0, 16), at(0, 16), IGNORED, IGNORED}},
        PagingCase{"hundred_lines_down_and_up",
                   100,
                   {DOWN, DOWN, UP, UP, UP, END, DOWN, PGDN, UP},
                   {at(0, 16), at(1, 17), at(2, 18), at(1, 17), at(0, 16), IGNORED, at(79, 78),
                    IGNORED, IGNORED, at(78, 77)}},
        PagingCase{"thirty_lines",
                   30,
                   {DOWN, DOWN, DOWN, DOWN, DOWN, DOWN, DOWN, DOWN, DOWN, DOWN, PGUP, PGDN, PGDN,
                    HOME, END},
                   {at(0, 56), at(1, 58), at(2, 61), at(3, 64), at(4, 66), at(5, 69), at(6, 72),
                    at(7, 74), at(8, 77), at(9, 78), IGNORED, at(0, 56), at(9, 78), IGNORED,
                    at(0, 56), at(9, 78)}},
        PagingCase{"twenty_one_lines_fill_the_page",
                   21,
                   {PGUP, PGDN, UP, DOWN, HOME, END},
                   {at(0, 78), IGNORED, IGNORED, IGNORED, IGNORED, at(0, 78), at(0, 78)}},
        PagingCase{"twenty_two_lines",
                   22,
                   {PGDN, PGDN, PGUP, DOWN, DOWN, UP},
                   {at(0, 76), at(1, 78), IGNORED, at(0, 76), at(1, 78), IGNORED, at(0, 76)}},
        PagingCase{"ten_lines",
                   10,
                   {END, HOME, PGUP, PGDN, UP, DOWN},
                   {at(0, 78), at(0, 78), at(0, 78), IGNORED, IGNORED, IGNORED, IGNORED}},
        PagingCase{"one_line",
                   1,
                   {DOWN, PGDN, END, UP, PGUP, HOME},
                   {at(0, 78), IGNORED, IGNORED, at(0, 78), IGNORED, IGNORED, at(0, 78)}},
        PagingCase{"keys_outside_the_table_are_ignored",
                   100,
                   {ENTER, LEFT, RIGHT, 0x1E, 0x39, 0x52, 0x53, 0x3B, 0x00, 0xFF, PGDN},
                   {at(0, 16), IGNORED, IGNORED, IGNORED, IGNORED, IGNORED, IGNORED, IGNORED,
                    IGNORED, IGNORED, IGNORED, at(21, 32)}}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// The hook checks the opening page, the page after PGDN and the page after END. Ten lines fit on
// one page, so there the page stays the same and rows 11 to 21 must be blank.
TEST(Viewer, PagesShowTheTextInsideTheFrameOfTheMainScreen) {
    for (const std::size_t lines : {100u, 30u, 10u}) {
        std::vector<std::uint8_t> record = make_record(lines);
        ScriptedPlatform platform(ScriptedPlatform::typed_ahead({PGDN, END, ESC}), 1);
        Magazine magazine{platform, ISSUE};
        redraw_menu(magazine);
        // Copied before the viewer runs, because row 0 is compared with what the menu really drew,
        // while the frame cells are compared with the stored main screen.
        const TextScreen menu = platform.text_screen();
        platform.before_each_key = [&](const ScriptedPlatform& p) {
            const TextScreen& s = p.video().text;
            const int top = shown_top_line(s);
            for (std::size_t row = 0; row < TEXT_ROWS; ++row) {
                for (std::size_t col = 0; col < TEXT_COLUMNS; ++col) {
                    const std::size_t at = cell_offset(row, col);
                    if (row == 0) {
                        ASSERT_EQ(s[at], menu[at]);
                        ASSERT_EQ(s[at + 1], menu[at + 1]);
                    } else if (is_viewer_frame_cell(row, col)) {
                        ASSERT_EQ(s[at], ISSUE.main_screen[at]) << row << "," << col;
                        ASSERT_EQ(s[at + 1], ISSUE.main_screen[at + 1]) << row << "," << col;
                    }
                }
            }
            // Inside the frame, the lines from the top one on, blank after the last, in red on
            // black.
            for (std::size_t row = 1; row <= 21; ++row) {
                const std::size_t line = static_cast<std::size_t>(top) + row - 1;
                const auto text = record.begin() + 2 + static_cast<long>(line * 80) + 1;
                const std::string expected =
                    line < lines ? std::string(text, text + 78) : std::string(78, ' ');
                ASSERT_EQ(screen_row(s, row, 1, 78), expected) << "row " << row;
                ASSERT_EQ(foreground_row(s, row, 1, 78), std::string(78, '4')) << "row " << row;
                ASSERT_EQ(background_row(s, row, 1, 78), std::string(78, '0')) << "row " << row;
            }
        };
        view_article(magazine, ArticleRecord{record.data(), record.size()});
    }
}

TEST(Viewer, EveryVisitStartsAtTheTop) {
    ScriptedPlatform platform(ScriptedPlatform::typed_ahead({ENTER, END, ESC, ENTER}), 1);
    Magazine magazine{platform, ISSUE};
    redraw_menu(magazine);
    std::string opened_at;
    int reads = 0;
    platform.before_each_key = [&](const ScriptedPlatform& p) {
        // The reads are: menu, first visit, the same visit after END, menu again, second visit.
        // The fifth finds no key left, but the hook runs before KeysExhausted is thrown, so the
        // reopened page is still captured.
        if (++reads == 5) {
            opened_at = screen_row(p.video().text, 1, 1, 12);
        }
    };
    EXPECT_THROW(run_menu_loop(magazine), KeysExhausted);
    EXPECT_EQ(opened_at, "1-1 line 001"); // the fixture's first article, at its top again
}

TEST(Viewer, BarCellsBeyondTheFillAreEmptyAfterALongerFill) {
    std::vector<std::uint8_t> record = make_record(100);
    // END fills all 78 cells and UP then needs only 77, so the last cell has to be cleared again,
    // not merely left alone.
    ScriptedPlatform platform(ScriptedPlatform::typed_ahead({END, UP}), 1);
    Magazine magazine{platform, ISSUE};
    redraw_menu(magazine);
    EXPECT_THROW(view_article(magazine, ArticleRecord{record.data(), record.size()}),
                 KeysExhausted);
    // 77 of the bar's 78 cells in the dense shade, dark grey on cyan; the last one blank again,
    // white on black, between the frame's two ends.
    const TextScreen& s = platform.text_screen();
    std::string bar;
    for (int cell = 0; cell < 77; ++cell) {
        bar += "\u2593";
    }
    EXPECT_EQ(screen_row(s, LABEL_ROW), "\u2551" + bar + " \u2551");
    EXPECT_EQ(foreground_row(s, LABEL_ROW), "1" + std::string(77, '8') + "F9");
    EXPECT_EQ(background_row(s, LABEL_ROW), "0" + std::string(77, '3') + "00");
}

struct FillCase {
    std::uint16_t length;
    std::uint16_t end;
    std::uint16_t fill;
};

// The values agree with whole-number division of the end by length / 78, capped at 78. For 8000
// bytes, 8000 / 78 is 102 and 6240 / 102 is 61; the more exact 6240 * 78 / 8000 would give 60 and
// fail. For length 100 the divisor is 1, so 99 has to be capped to 78.
TEST(PositionBar, FillCountFollowsItsFourRules) {
    const FillCase cases[] = {
        {0, 0, 78},       {77, 0, 78},        {77, 40, 78},     // shorter than the bar
        {8000, 8000, 78}, {80, 80, 78},       {1680, 1680, 78}, // the last line is shown
        {8000, 0, 0},                                           // nothing consumed
        {8000, 1680, 16}, {8000, 3360, 32},   {8000, 5040, 49}, // pages of 100 lines
        {8000, 6720, 65}, {8000, 7920, 77},   {8000, 6240, 61},
        {2400, 1680, 56}, {2400, 1760, 58},   {2400, 2320, 77}, // 30 lines
        {65520, 1680, 2}, {65520, 65440, 77},                   // the longest article
        {100, 99, 78},                                          // a broken record never overfills
    };
    for (const FillCase& c : cases) {
        EXPECT_EQ(fill_count(c.length, c.end), c.fill) << "L " << c.length << " E " << c.end;
    }
}

TEST(Viewer, BrokenRecordsAreReadOnlyInsideThemselves) {
    struct Broken {
        const char* name;
        std::uint16_t stored_length;
        std::size_t capacity;
    };
    // The capacity counts the two length bytes. Storage of 2 + 1700 bytes holds 21 whole lines, so
    // text_length() may be at most 1680 there; 2 + 160 bytes allow at most 160, whatever length is
    // stored.
    const Broken cases[] = {
        {"zero_length", 0, 2 + 14},
        {"not_whole_lines", 100, 2 + 100},
        {"longer_than_its_storage", 65535, 2 + 160},
        {"storage_cut_inside_a_line", 1700, 2 + 1700},
        {"no_room_for_the_length", 80, 1},
    };
    for (const Broken& c : cases) {
        // The record sits alone in its own allocation, so a stray read shows under the sanitizer.
        std::vector<std::uint8_t> bytes(c.capacity, 0x41);
        // The length is stored low byte first. With a capacity of 1 there is no room for it, so
        // the single filler byte stays.
        if (c.capacity >= 2) {
            bytes[0] = static_cast<std::uint8_t>(c.stored_length & 0xFF);
            bytes[1] = static_cast<std::uint8_t>(c.stored_length >> 8);
        }
        const std::vector<ScanCode> keys = {PGDN, DOWN, END, UP, PGUP, HOME, DOWN, PGDN, PGDN, END};
        ScriptedPlatform platform(ScriptedPlatform::typed_ahead(keys), 1);
        Magazine magazine{platform, ISSUE};
        redraw_menu(magazine);
        ArticleRecord record{bytes.data(), bytes.size()};
        // The 2 on the right serves the one-byte record: a text length of 0 still gives 0 + 2 on
        // the left, so only 0 passes there.
        EXPECT_LE(std::size_t{record.text_length()} + 2, std::max<std::size_t>(c.capacity, 2))
            << c.name;
        EXPECT_EQ(record.text_length() % 80, 0) << c.name;
        // KeysExhausted shows that the viewer took all ten keys and asked for another, instead of
        // returning early.
        EXPECT_THROW(view_article(magazine, record), KeysExhausted) << c.name;
    }
}

} // namespace
} // namespace textzine::testing
