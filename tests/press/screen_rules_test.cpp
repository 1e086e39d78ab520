// screen_rules_test.cpp -- each rule of the menu's screens, broken on a copy of the fixture
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "press/sauce.h"
#include "press/screen.h"
#include "press_test_support.h"

namespace textzine::press::test {
namespace {

// Lines of the fixture's screens: main rows r are text line 4 + r, fg line 30 + r, bg line
// 56 + r; footer rows are text 4 + r, fg 8 + r, bg 12 + r; boxes rows text 4 + r, fg 12 + r,
// bg 20 + r.
constexpr std::size_t MAIN_TEXT = 4, MAIN_FG = 30, MAIN_BG = 56;
constexpr std::size_t FOOTER_TEXT = 4, FOOTER_FG = 8;
constexpr std::size_t BOXES_FG = 12, BOXES_BG = 20;

std::string line_of(const FixtureCopy& issue, const std::string& file, std::size_t line) {
    std::istringstream in(issue.read(file));
    std::string text;
    for (std::size_t n = 0; n < line; ++n) {
        std::getline(in, text);
    }
    return text;
}

// Sets the hex digits from column first (from 0) of a plane line.
void set_digits(const FixtureCopy& issue, const std::string& file, std::size_t line,
                std::size_t first, const std::string& digits) {
    std::string text = line_of(issue, file, line);
    // As many characters go as come, so the line keeps its width. A digit is one byte, which makes
    // the column the byte offset too; digits has to fit in what is left of the line, or the line
    // grows.
    text.replace(first, digits.size(), digits);
    issue.replace_line(file, line, text);
}

struct RuleCase {
    const char* name;
    // Runs on a fresh copy of the fixture, before check() is called.
    std::function<void(const FixtureCopy&)> breach;
    // The complete output in its order, so an extra message fails the case as a lacking one does;
    // an empty list means that check() must report nothing.
    std::vector<std::string> expected;
};

// One screen column but three bytes in UTF-8, so byte offsets and columns part after it.
const std::string FRAME = "║";

TEST(ScreenRules, EachBreachIsReportedWhereItLies) {
    const std::vector<RuleCase> cases = {
        {"text attribute in the main screen",
         [](const FixtureCopy& issue) {
             set_digits(issue, "screens/main.screen", MAIN_FG + 2, 5, "4");
         },
         {"issue/screens/main.screen:32:6: attribute 0x04 is the viewer's text attribute and may "
          "not appear here (row 2, column 5)"}},
        {"text attribute in a run of footer cells",
         [](const FixtureCopy& issue) {
             // Two neighbouring cells with the same breach make one message, placed at the first
             // of them.
             set_digits(issue, "screens/footer.screen", FOOTER_FG + 1, 2, "44");
         },
         {"issue/screens/footer.screen:9:3: attribute 0x04 is the viewer's text attribute and "
          "may not appear here (row 1, columns 2-3)"}},
        {"a character in the box area",
         [](const FixtureCopy& issue) {
             // The row stays 80 columns wide: 1 + 39 + 1 + 38 + 1. X stands at column 40, reported
             // as 41, although the frame's three bytes put it at byte 43: columns are counted in
             // characters.
             issue.replace_line("screens/main.screen", MAIN_TEXT + 17,
                                FRAME + std::string(39, ' ') + "X" + std::string(38, ' ') + FRAME);
         },
         {"issue/screens/main.screen:21:41: rows 15-21 must be blank between the frame columns: "
          "the item boxes are drawn there (row 17, column 40)"}},
        {"0x00 and 0xFF count as blank in the box area, the frame columns hold anything",
         [](const FixtureCopy& issue) {
             // Row 15 is the first of the box area. X and Y take the frame columns 0 and 79;
             // U+00A0 is the character of code 0xFF in code page 437.
             issue.replace_line("screens/main.screen", MAIN_TEXT + 15,
                                "X\u00A0" + std::string(77, ' ') + "Y");
         },
         {}},
        {"a footer character that differs from the main screen",
         [](const FixtureCopy& issue) {
             std::string row = line_of(issue, "screens/footer.screen", FOOTER_TEXT + 1);
             // Only the third letter changes, so the message names column 8 and not the label's
             // start at column 6. Searching for the label avoids working out its byte offset
             // behind wider characters.
             row.replace(row.find("ONE"), 3, "ONX");
             issue.replace_line("screens/footer.screen", FOOTER_TEXT + 1, row);
         },
         {"issue/screens/footer.screen:5:9: the character differs from row 23 of the main screen "
          "(row 1, column 8)"}},
        {"a background colour in a box",
         [](const FixtureCopy& issue) {
             set_digits(issue, "screens/boxes.screen", BOXES_BG + 3, 20, "1");
         },
         {"issue/screens/boxes.screen:23:21: background colour 1: the background must be black "
          "(row 3, column 20)"}},
        {"the blink bit in the main screen",
         [](const FixtureCopy& issue) {
             set_digits(issue, "screens/main.screen", MAIN_BG, 0, "8");
         },
         {"issue/screens/main.screen:56:1: blink bit set: no cell of the menu may blink (row 0, "
          "column 0)"}},
        {"the hidden screen may use any attribute",
         [](const FixtureCopy& issue) {
             set_digits(issue, "screens/hidden.screen", 56, 0, std::string(80, 'F'));
         },
         {}},
        {"a binary main screen is placed by screen row and column",
         [](const FixtureCopy& issue) {
             Bytes cells = fixture_screen_cells("main", 25);
             // The attribute byte follows the character byte of the cell at row 3, column 10. In
             // 0x87 the low digit is foreground 7 and the high one background 8.
             cells[3 * TEXT_ROW_BYTES + 10 * CELL_BYTES + 1] = 0x87;
             // The flag makes the attribute's top bit a bright background; without it the same bit
             // would mean blinking. The record goes after the cells, at the end of the file.
             const Bytes sauce = sauce_record({.flags = SAUCE_ICE_COLOURS});
             cells.insert(cells.end(), sauce.begin(), sauce.end());
             // The binary file takes the place of the text one. It has no plane lines, so its
             // message gives row + 1 and column + 1, here 4:11.
             issue.remove("screens/main.screen");
             issue.write("screens/main.bin", cells);
         },
         {"issue/screens/main.bin:4:11: bright background colour 8 (iCE colours): the "
          "background must be black (row 3, column 10)"}},
        {"a bright background in iCE boxes, by the colour that [bg] writes",
         [](const FixtureCopy& issue) {
             // The word ice in the header turns the high bit of a background digit from blink into
             // brightness, so c is reported as colour 12.
             issue.replace_line("screens/boxes.screen", 1, "textzine-screen 80x7 ice");
             set_digits(issue, "screens/boxes.screen", BOXES_BG + 1, 5, "c");
         },
         {"issue/screens/boxes.screen:21:6: bright background colour 12 (iCE colours): the "
          "background must be black (row 1, column 5)"}},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new copy for each case keeps one breach from showing up in the next case's messages.
        const FixtureCopy issue;
        c.breach(issue);
        EXPECT_EQ(issue.check(), c.expected);
    }
}

// The labels of the sections that are not selected show in the footer's colours, the entries
// that are not selected in the boxes' own: text in its own background colour there is noted,
// since it cannot be seen. Blanks, and the frame's edge in a box, are no text.
TEST(ScreenRules, LabelsAndEntriesInTheirOwnBackgroundColourAreNoted) {
    const std::string unseen = " is drawn black on black: it cannot be seen while another ";
    // Builds the note for a label hidden over several columns: label_note(3, 37, 41) gives place
    // 9:38 and "columns 37-41". A single column is worded differently, so that case spells its
    // note out.
    const auto label_note = [&](std::size_t section, std::size_t first, std::size_t last) {
        return "issue/screens/footer.screen:9:" + std::to_string(first + 1) +
               ": note: the label of section " + std::to_string(section) + unseen +
               "section is selected (row 1, columns " + std::to_string(first) + "-" +
               std::to_string(last) + ")";
    };
    const std::vector<RuleCase> cases = {
        {"one label",
         [](const FixtureCopy& issue) {
             set_digits(issue, "screens/footer.screen", FOOTER_FG + 1, 37, "00000");
         },
         {label_note(3, 37, 41)}},
        {"the whole footer row in black, frame and shade included",
         [](const FixtureCopy& issue) {
             // One run of 80 black cells still gives five notes, one for each label and cut to its
             // letters; the frame, shade and blanks between them give none.
             set_digits(issue, "screens/footer.screen", FOOTER_FG + 1, 0, std::string(80, '0'));
         },
         {label_note(1, 6, 8), label_note(2, 22, 24), label_note(3, 37, 41), label_note(4, 54, 57),
          label_note(5, 70, 73)}},
        {"one letter of a label",
         [](const FixtureCopy& issue) {
             set_digits(issue, "screens/footer.screen", FOOTER_FG + 1, 7, "0");
         },
         {"issue/screens/footer.screen:9:8: note: the label of section 1" + unseen +
          "section is selected (row 1, column 7)"}},
        {"blanks in black",
         [](const FixtureCopy& issue) {
             // Columns 1-5 end just before the first label, which starts at column 6.
             set_digits(issue, "screens/footer.screen", FOOTER_FG + 1, 1, "00000");
         },
         {}},
        {"an entry",
         [](const FixtureCopy& issue) {
             // Row 3 is entry 4, since entries count from 1; the columns decide the section.
             set_digits(issue, "screens/boxes.screen", BOXES_FG + 3, 19, "000000000");
         },
         {"issue/screens/boxes.screen:15:20: note: entry 4 of section 2" + unseen +
          "entry is selected (row 3, columns 19-27)"}},
        {"the frame's edge in box 1",
         [](const FixtureCopy& issue) {
             std::string row = line_of(issue, "screens/boxes.screen", 4);
             // substr(1) drops a single byte, so the fixture's character at column 0 must be a
             // one-byte one for the row to keep its width.
             issue.replace_line("screens/boxes.screen", 4, FRAME + row.substr(1));
             set_digits(issue, "screens/boxes.screen", BOXES_FG, 0, "0");
         },
         {}},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const FixtureCopy issue;
        c.breach(issue);
        EXPECT_EQ(issue.check(), c.expected);
    }
}

TEST(ScreenRules, BreachesOfSeveralFilesComeSortedByFile) {
    const FixtureCopy issue;
    // The breaches are made in another order than the one expected: the later line of main.screen
    // first, and the article, which sorts first, last.
    set_digits(issue, "screens/main.screen", MAIN_BG + 4, 1, "1");
    set_digits(issue, "screens/main.screen", MAIN_FG + 1, 1, "4");
    set_digits(issue, "screens/boxes.screen", BOXES_BG, 0, "8");
    issue.write("articles/2-2.txt", "\t\n");
    const std::vector<std::string> expected = {
        "issue/articles/2-2.txt:1:1: tab character: expand tabs to spaces",
        "issue/screens/boxes.screen:20:1: blink bit set: no cell of the menu may blink (row 0, "
        "column 0)",
        "issue/screens/main.screen:31:2: attribute 0x04 is the viewer's text attribute and may "
        "not appear here (row 1, column 1)",
        "issue/screens/main.screen:60:2: background colour 1: the background must be black (row "
        "4, column 1)",
    };
    EXPECT_EQ(issue.check(), expected);
}

TEST(Messages, AFileListsTwoHundredBreachesThenOneNoticeLast) {
    // 250 breaches found from the bottom up, so that the order found is not the order listed,
    // and notes, which are never cut.
    Report report;
    FileReport file(report, "f");
    FileReport other(report, "g");
    // Reported first but listed last, since the files are sorted by name; it also shows that the
    // limit counts for one file and not for the whole report.
    other.error(3, 1, "elsewhere");
    for (std::size_t line = 250; line >= 1; --line) {
        file.error(line, 2, "breach " + std::to_string(line));
    }
    file.note(300, 1, "a note");
    std::vector<std::string> listed;
    for (const Message& m : report.sorted()) {
        listed.push_back(m.format());
    }
    // 200 breaches, the note and the notice of f, and the one breach of g. The assertion ends the
    // test on another count, before the indexes below are used.
    ASSERT_EQ(listed.size(), 203u);
    EXPECT_EQ(listed[0], "f:51:2: breach 51"); // the first 200 found
    EXPECT_EQ(listed[199], "f:250:2: breach 250");
    EXPECT_EQ(listed[200], "f:300:1: note: a note");
    EXPECT_EQ(listed[201],
              "f: 50 more breaches in this file are not listed (the list stops at 200)");
    EXPECT_EQ(listed[202], "g:3:1: elsewhere");
    // The count takes in the 50 breaches that are not listed, but not the note.
    EXPECT_EQ(file.errors(), 250u);
    EXPECT_TRUE(report.has_breaches());
}

} // namespace
} // namespace textzine::press::test
