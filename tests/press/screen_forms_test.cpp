// screen_forms_test.cpp -- the plain-text, .bin, .ans and .xb screen forms, parsed from bytes
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "press/sauce.h"
#include "press/screen.h"
#include "press_test_support.h"
#include "vga9_font.h"

namespace textzine::press::test {
namespace {

// Builds screens as bytes in memory and runs them through parse_screen, then compares the cells,
// the row count, the iCE flag and the exact message text. The builders here (text_screen,
// cells_of, comment_block, ansi_with_sauce, xbin_header, standard_palette) make input, and parse
// wraps the call with its own Report, so no state passes from one case to the next. Tables of
// cases hold either the cells expected or the messages expected. The height below is the one that
// parse asks for unless a test passes another; the text builder writes the same height into its
// size line, so the two must change together.
constexpr std::size_t ROWS = 3;

// One result of parse: the screen together with the messages already formatted as text. A refused
// screen has 0 rows and at least one message; an accepted one has an empty list. Tests look at the
// messages first, because without rows there are no cells to read.
struct Parsed {
    ParsedScreen screen;
    std::vector<std::string> messages;
};

Parsed parse(ScreenForm form, const std::string& bytes, std::size_t rows = ROWS) {
    Report report;
    // The file name is just "s", which is why the expected messages below begin with "s:" and then
    // the line and column.
    FileReport file(report, "s");
    Parsed parsed;
    parsed.screen = parse_screen(form, as_bytes(bytes), rows, file);
    // Read only after parse_screen has returned, since that call fills the report through `file`.
    parsed.messages = formatted(report);
    return parsed;
}

// The overload for binary forms. The string is built from a pair of iterators, so zero bytes,
// which are common in .bin and XBin data, are carried over and do not end it.
Parsed parse(ScreenForm form, const Bytes& bytes, std::size_t rows = ROWS) {
    return parse(form, std::string(bytes.begin(), bytes.end()), rows);
}

// A plain-text 80x3 screen; rows not given, or given empty, are blank text in 7/0 attributes.
std::string text_screen(const std::vector<std::string>& text, const std::vector<std::string>& fg,
                        const std::vector<std::string>& bg) {
    // The line numbers in the expected messages follow from this layout: the size line is 1,
    // [text] is 2 with its rows on 3-5, [fg] is 6 with rows on 7-9, and [bg] is 10 with rows on
    // 11-13. Adding a line here shifts them all.
    std::string out = "textzine-screen 80x3\n[text]\n";
    for (std::size_t r = 0; r < ROWS; ++r) {
        // A missing text row becomes an empty line, not a row of 80 spaces, so the parser's
        // padding is used by nearly every text case.
        out += (r < text.size() ? text[r] : "") + "\n";
    }
    out += "[fg]\n";
    for (std::size_t r = 0; r < ROWS; ++r) {
        // An empty string means the default row here, so a plane row that is really empty cannot
        // be asked for through this function; the faulty planes below are made by editing the
        // finished text. The [bg] loop works the same way.
        out += (r < fg.size() && !fg[r].empty() ? fg[r] : std::string(80, '7')) + "\n";
    }
    out += "[bg]\n";
    for (std::size_t r = 0; r < ROWS; ++r) {
        out += (r < bg.size() && !bg[r].empty() ? bg[r] : std::string(80, '0')) + "\n";
    }
    return out;
}

// Row and column count from 0 here and in attribute, while the line and column at the start of a
// message count from 1.
std::uint8_t character(const Parsed& p, std::size_t row, std::size_t column) {
    return p.screen.character(row, column);
}
std::uint8_t attribute(const Parsed& p, std::size_t row, std::size_t column) {
    return p.screen.attribute(row, column);
}

TEST(TextScreen, CellsComeFromTheTextAndTheTwoPlanes) {
    // Each attribute joins two hex digits, the background in the high four bits and the foreground
    // in the low four. In row 0 the digits "1" and "A" give 0x1A; in the last cell "f" over the
    // default "7" gives 0xF7.
    const Parsed p = parse(
        ScreenForm::text,
        text_screen({"A☺\u00A0", "", std::string(80, 'z')}, {"A" + std::string(79, '7'), "", ""},
                    {"1" + std::string(79, '0'), "", std::string(79, '0') + "f"}));
    // An ASSERT, as the reads below need cells: if the screen were refused, it would have no rows,
    // and the test must stop here and show the messages instead.
    ASSERT_EQ(p.messages, std::vector<std::string>{});
    EXPECT_EQ(character(p, 0, 0), 'A');
    EXPECT_EQ(character(p, 0, 1), 0x01); // the symbol stands for its code
    EXPECT_EQ(character(p, 0, 2), 0xFF);
    EXPECT_EQ(character(p, 0, 3), 0x20); // a short row is padded with blanks
    EXPECT_EQ(attribute(p, 0, 0), 0x1A);
    EXPECT_EQ(character(p, 2, 79), 'z');
    EXPECT_EQ(attribute(p, 2, 79), 0xF7); // lower-case hex, blink bit and all
}

TEST(TextScreen, IceColoursAndCodeZero) {
    // Background digit 8 over foreground 7 gives 0x87, with bit 7 set. The cell keeps that same
    // byte with and without "ice"; what changes is the ice_colours flag, which says whether the
    // bit means blink or a bright background.
    std::string source = text_screen({"a␀b"}, {}, {"8" + std::string(79, '0')});
    const Parsed plain = parse(ScreenForm::text, source);
    ASSERT_EQ(plain.messages, std::vector<std::string>{});
    EXPECT_EQ(character(plain, 0, 1), 0x00); // the symbol for null stands for code 0x00
    EXPECT_EQ(attribute(plain, 0, 0), 0x87);
    EXPECT_FALSE(plain.screen.ice_colours);

    // Swaps the whole first line and keeps the rest, so the blocks are identical in all three
    // parses and a difference can come only from the size line.
    source.replace(0, source.find('\n'), "textzine-screen 80x3 ice");
    const Parsed ice = parse(ScreenForm::text, source);
    ASSERT_EQ(ice.messages, std::vector<std::string>{});
    EXPECT_TRUE(ice.screen.ice_colours);
    EXPECT_EQ(attribute(ice, 0, 0), 0x87);

    // The fault is placed at the word itself: "textzine-screen " fills columns 1-16, "80x3" 17-20,
    // a space 21, so "blink" starts at 22.
    source.replace(0, source.find('\n'), "textzine-screen 80x3 blink");
    EXPECT_EQ(
        parse(ScreenForm::text, source).messages,
        std::vector<std::string>{"s:1:22: after the size only 'ice' may follow, not 'blink'"});
}

TEST(TextScreen, CrLfLineEndsAndCommentsBetweenBlocks) {
    std::string text = "# made by hand\n" + text_screen({"x"}, {}, {});
    // Goes in after the three text rows are complete, so neither the comment nor the empty line
    // can be taken for a row of the picture.
    text.insert(text.find("[fg]"), "# the colours follow\n\n");
    std::string crlf;
    for (char c : text) {
        // Turns each LF into CR LF and copies the rest, so the same content is read with the other
        // line end.
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    // A comment before the size line is not allowed: the size line comes first.
    EXPECT_EQ(parse(ScreenForm::text, text).messages,
              std::vector<std::string>{"s:1:1: the first line must be 'textzine-screen 80x3'"});
    // Starts at the size line, which drops the leading comment that was refused above; the comment
    // and empty line before [fg] stay in and must be accepted.
    const Parsed p = parse(ScreenForm::text, crlf.substr(crlf.find("textzine")));
    EXPECT_EQ(p.messages, std::vector<std::string>{});
    EXPECT_EQ(character(p, 0, 0), 'x');
}

// The columns in these messages count characters, not bytes: in the tab case the two-byte "é" is
// one column, so the tab stands at column 2. A fault of a whole block, such as too few rows, is
// placed at the block's heading.
TEST(TextScreen, FaultsArePlacedAtTheirLineAndColumn) {
    struct Case {
        const char* name;
        std::string source;
        std::vector<std::string> expected;
    };
    const std::string good = text_screen({}, {}, {});
    const auto with = [&](std::string from, std::string to) {
        std::string s = good;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    const std::string blank_fg = std::string(80, '7');
    std::string cr_only = good;
    // With no LF left the file is one long line, so the fault is reported where the first CR
    // stands, at column 21, just after the 20 characters of the size line.
    std::replace(cr_only.begin(), cr_only.end(), '\n', '\r');
    // The short block is made by matching a row of sevens together with the "[bg]" after it, which
    // can only be the third [fg] row. Too few digits are reported at column 80, where the first
    // missing digit should be; too many at 81, the first one over.
    const std::vector<Case> cases = {
        {"another size", with("80x3", "80x25"), {"s:1:17: this screen is 80x3, not '80x25'"}},
        {"a missing block",
         good.substr(0, good.find("[bg]")),
         {"s:1:1: the [bg] block is missing"}},
        {"a short block",
         with(blank_fg + "\n[bg]", "[bg]"),
         {"s:6:1: the [fg] block has 2 rows; this screen has 3"}},
        {"a second block",
         good + "[fg]\n" + blank_fg + "\n" + blank_fg + "\n" + blank_fg + "\n",
         {"s:14:1: a second [fg] block"}},
        {"a stray line", with("[fg]", "stray\n[fg]"), {"s:6:1: expected [text], [fg] or [bg]"}},
        {"not a hex digit",
         with(blank_fg, "7777G" + std::string(75, '7')),
         {"s:7:5: 'G' (U+0047) is not a hex digit"}},
        {"too few digits",
         with(blank_fg, std::string(79, '7')),
         {"s:7:80: row has 79 hex digits; it needs 80"}},
        {"too many digits",
         with(blank_fg, std::string(81, '7')),
         {"s:7:81: row has more than 80 hex digits"}},
        {"a row too long",
         with("[text]\n", "[text]\n" + std::string(81, 'x')),
         {"s:3:81: row has 81 characters; at most 80 fit"}},
        {"no code page 437 form",
         with("[text]\n", "[text]\nab€"),
         {"s:3:3: '€' (U+20AC) has no code page 437 form; write 'EUR'"}},
        {"a tab", with("[text]\n", "[text]\né\t"), {"s:3:2: tab character: expand tabs to spaces"}},
        {"invalid UTF-8",
         with("[text]\n", "[text]\nab\xC3("),
         {"s:3:3: invalid UTF-8 (byte 0xC3)"}},
        {"CR line ends",
         cr_only,
         {"s:1:21: CR line ends; save the file with LF or CR LF line ends"}},
        {"a byte order mark in a row",
         with("[text]\n", "[text]\nab\xEF\xBB\xBF"),
         {"s:3:3: a byte order mark in the middle of the file; only its very start may hold one"}},
        {"a byte order mark before a block",
         with("[fg]", "\xEF\xBB\xBF[fg]"),
         {"s:6:1: a byte order mark in the middle of the file; only its very start may hold one"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed p = parse(ScreenForm::text, c.source);
        EXPECT_EQ(p.messages, c.expected);
        // A file with a fault gives no partly filled screen: its row count stays 0.
        EXPECT_EQ(p.screen.rows, 0u);
    }
}

// Fills a screen with one repeated cell, stored as the character byte followed by the attribute
// byte. At 160 bytes a row, 3 rows make 480 bytes.
Bytes cells_of(std::size_t rows, std::uint8_t character, std::uint8_t attribute) {
    Bytes cells(rows * TEXT_ROW_BYTES);
    for (std::size_t i = 0; i < cells.size(); i += 2) {
        cells[i] = character;
        cells[i + 1] = attribute;
    }
    return cells;
}

// Joins the parts of a file in the order they are written in a case. The left side is taken by
// value, so a shared part such as `cells` is copied and stays unchanged for the next case.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes comment_block(std::size_t lines) {
    Bytes block = {'C', 'O', 'M', 'N', 'T'};
    // The five letters of the mark plus 64 bytes for each line: two lines make 133 bytes. The
    // count in the SAUCE record must agree with this length for the block to be found.
    block.resize(5 + 64 * lines, ' ');
    return block;
}

// In binary text the record's FileType is half the width: the default 40 means 80 columns, so 80
// is reported as a width of 160 and 20 as 40.
TEST(BinScreen, RawCellsWithOrWithoutSauce) {
    const Bytes cells = cells_of(ROWS, 0xB1, 0x1E);
    struct Case {
        const char* name;
        Bytes file;
        std::vector<std::string> expected;
    };
    // A record whose FileSize is left at 0 is still accepted, so 0 does not mean that the data
    // ends at byte 0. With FileSize 480 the seven bytes after the cells are left out of the
    // picture; without it, surplus bytes count, as the 640-byte case shows, while the end-of-file
    // mark does not.
    const std::vector<Case> cases = {
        {"no SAUCE", cells, {}},
        {"SAUCE after an end-of-file mark", cells + Bytes{0x1A} + sauce_record({}), {}},
        {"SAUCE with comments",
         cells + Bytes{0x1A} + comment_block(2) + sauce_record({.comments = 2}),
         {}},
        {"a row short",
         Bytes(cells.begin(), cells.end() - 160),
         {"s:1:1: the screen data is 320 bytes; an 80x3 screen is 480 bytes (3 rows of 160)"}},
        {"a row too many: the end-of-file mark is not counted",
         cells + cells_of(1, 0xB1, 0x1E) + Bytes{0x1A} + sauce_record({}),
         {"s:1:1: the screen data is 640 bytes; an 80x3 screen is 480 bytes (3 rows of 160)"}},
        {"an end-of-file mark without SAUCE", cells + Bytes{0x1A}, {}},
        {"FileSize ends the data before what an editor left",
         cells + Bytes(7, 'Z') + Bytes{0x1A} + sauce_record({.file_size = 480}),
         {}},
        {"SAUCE width 160",
         cells + sauce_record({.file_type = 80}),
         {"s:1:1: the SAUCE record gives a width of 160 columns; screens are 80 columns wide"}},
        {"SAUCE width 40",
         cells + sauce_record({.file_type = 20}),
         {"s:1:1: the SAUCE record gives a width of 40 columns; screens are 80 columns wide"}},
        {"SAUCE of character art",
         cells + sauce_record({.data_type = 1, .file_type = 1}),
         {"s:1:1: the SAUCE record gives DataType 1; a .bin screen is binary text, DataType 5"}},
        {"more comments than the file holds",
         cells + sauce_record({.comments = 200}),
         {"s:1:1: the SAUCE record names 200 comment lines, but no COMNT block of that size "
          "precedes it"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed p = parse(ScreenForm::bin, c.file);
        EXPECT_EQ(p.messages, c.expected);
        // Cells are compared only where no message is expected, since a refused file has none. All
        // accepted cases must give the same 480 bytes, whatever follows the cells in the file.
        if (c.expected.empty()) {
            EXPECT_EQ(p.screen.cells, cells);
        }
    }
    EXPECT_TRUE(parse(ScreenForm::bin, cells + sauce_record({.flags = SAUCE_ICE_COLOURS}))
                    .screen.ice_colours);
}

// Holds the escape byte and the "[" together, so cases add only parameters and the final letter.
// Where a case needs the escape byte without "[", it writes "\x1B" itself.
const std::string ESC = "\x1B[";
const std::string DOTS(80, '.'); // one full row

Bytes bytes_of(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

std::string repeated(const std::string& s, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        out += s;
    }
    return out;
}

// ANSI art with a SAUCE record of character art: width, height and flags.
Bytes ansi_with_sauce(const std::string& art, std::uint16_t width, std::uint16_t height,
                      std::uint8_t flags) {
    // Character art needs DataType 1 and FileType 1 in place of the defaults of SauceFields, which
    // describe a .bin. FileSize stays 0 here; tests about FileSize build or patch the record
    // themselves.
    return bytes_of(art) + Bytes{0x1A} +
           sauce_record(
               {.data_type = 1, .file_type = 1, .tinfo1 = width, .tinfo2 = height, .flags = flags});
}

TEST(AnsiScreen, ColoursFromSgr) {
    struct Case {
        std::string sequence;
        std::uint8_t attribute;
        // False unless a row says otherwise. When true, the art is given a SAUCE record with the
        // iCE flag, without which a bright background such as SGR 104 would be refused.
        bool ice = false;
    };
    // SGR counts red, green, blue from the lowest bit and the PC counts blue, green, red, so 34;43
    // becomes foreground 1 on background 6, 0x61. For 1;37;41;7 the colours 7 on 4 are swapped to
    // 4 on 7, and bold then adds 8 to the new foreground: 0x7C. With iCE, 5;41 turns background 4
    // into 12, which gives 0xC7.
    const std::vector<Case> cases = {
        {"", 0x07},
        {ESC + "31m", 0x04},      // red: the PC counts blue, green, red
        {ESC + "34;43m", 0x61},   // blue on brown
        {ESC + "1;33;44m", 0x1E}, // bright yellow on blue
        {ESC + "1;33m" + ESC + "0;32m", 0x02},
        {ESC + "5;36m", 0x83},      // blink
        {ESC + "7m", 0x70},         // reverse
        {ESC + "1;37;41;7m", 0x7C}, // reverse swaps the colours; bold stays with the foreground
        {ESC + "m", 0x07},
        {ESC + "92m", 0x0A},    // aixterm bright green: a bright foreground
        {ESC + "92;22m", 0x0A}, // ... which is its colour, not bold
        {ESC + "1;5;7;31;44m" + ESC + "22;25;27m", 0x14}, // each switched off again
        {ESC + "33;45m" + ESC + "39;49m", 0x07},          // the default colours
        {ESC + "24;23;28;29m", 0x07},                     // what is never on, off: nothing
        {ESC + "5;41m", 0xC7, true},                      // iCE: bit 7 is a bright background
        {ESC + "104m", 0x97, true},                       // aixterm bright blue background
        // However many parameters, one sequence to its final byte: the last ones count too.
        {ESC + repeated("0;", 40) + "31m", 0x04},
        {ESC + repeated("0;", 1000) + "1;31m", 0x0C},
    };
    for (const Case& c : cases) {
        // Skips the escape byte so that the trace stays readable, and cuts it at 40 characters
        // because one sequence has over 2000. The empty sequence must start at 0, since substr
        // throws when its start is past the end.
        SCOPED_TRACE(c.sequence.substr(c.sequence.empty() ? 0 : 1, 40));
        // The "A" after the sequence is what takes the colours: a sequence draws nothing, so its
        // effect can be seen only in the next character.
        const Parsed p = parse(ScreenForm::ansi, c.ice ? ansi_with_sauce(c.sequence + "A", 0, 0, 1)
                                                       : bytes_of(c.sequence + "A"));
        ASSERT_EQ(p.messages, std::vector<std::string>{});
        EXPECT_EQ(character(p, 0, 0), 'A');
        EXPECT_EQ(attribute(p, 0, 0), c.attribute);
    }
}

// Each case moves the cursor and then draws an X, so the place of the X shows where the cursor
// was. Positions in the sequences count from 1 and the expected ones from 0: "2;5H" puts the X at
// row 1, column 4.
TEST(AnsiScreen, CursorMovesAndWrapping) {
    struct Case {
        const char* name;
        std::string art;
        std::size_t row, column;
    };
    // After 80 dots the cursor is already at row 1, column 0, and moves start there: 3C leads to
    // column 3 of row 1, and an up move to row 0. A line end directly after the full row is
    // absorbed, also with a colour change in between, but a cursor move in between cancels that:
    // "ESC[D" and then CR LF ends on row 2. From column 74 the next tab stop would be 80, so the
    // tab stops at 79.
    const std::vector<Case> cases = {
        {"absolute", ESC + "2;5HX", 1, 4},
        {"absolute with f, defaults", ESC + ";fX", 0, 0},
        {"absolute past the right edge stops at the last column", ESC + "1;200HX", 0, 79},
        {"right and down", ESC + "3C" + ESC + "2BX", 2, 3},
        {"up stops at the top", ESC + "3;1H" + ESC + "9AX", 0, 0},
        {"left stops at column 0", "abc" + ESC + "9DX", 0, 0},
        {"save and restore", ESC + "2;10H" + ESC + "s" + ESC + "1;1Hab" + ESC + "uX", 1, 9},
        {"right stops at the last column", ESC + "99CX", 0, 79},
        {"CR LF", "ab\r\ncd\r\nX", 2, 0},
        {"LF alone", "ab\ncd\nX", 2, 0},
        {"tab stops every 8 columns", "ab\tX", 0, 8},
        {"a tab near the end stops at the last column", ESC + "1;75H\tX", 0, 79},
        {"display modes change nothing", ESC + "?7h" + "X", 0, 0},
        // A character in the last column moves the cursor to the next row at once, as the PC's
        // teletype output does; only a line end right after it adds no further row.
        {"wrap after column 79", DOTS + "X", 1, 0},
        {"a right move after a full row starts on the next row", DOTS + ESC + "3CX", 1, 3},
        {"an up move after a full row", DOTS + ESC + "AX", 0, 0},
        {"a left move after a full row stays on the next row", DOTS + ESC + "DX", 1, 0},
        {"a tab after a full row", DOTS + "\tX", 1, 8},
        {"the last column, then the next row", ESC + "1;80HXY", 0, 79},
        {"a CR LF after a full row adds no row", DOTS + "\r\nX", 1, 0},
        {"an LF after a full row adds no row", DOTS + "\nX", 1, 0},
        {"a CR after a full row stays on the next row", DOTS + "\rX", 1, 0},
        {"a second line end does add a row", DOTS + "\n\nX", 2, 0},
        {"colours between the full row and its line end", DOTS + ESC + "0m\r\nX", 1, 0},
        {"a line end after a move adds its row", DOTS + ESC + "D\r\nX", 2, 0},
        {"saved after a full row: the next row", DOTS + ESC + "s" + ESC + "5;5H" + ESC + "uX", 1,
         0},
        {"home after clearing, even after a full row", DOTS + ESC + "2JX", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed p = parse(ScreenForm::ansi, c.art);
        // This ends the whole test at the first case that is refused, since its X could not be
        // looked up in a screen without rows.
        ASSERT_EQ(p.messages, std::vector<std::string>{});
        EXPECT_EQ(character(p, c.row, c.column), 'X');
    }
    // The smallest case in full: nothing of the X is left on the full row.
    const Parsed p = parse(ScreenForm::ansi, DOTS + ESC + "3CX");
    // If the wrap were put off until the next character, the move right would still start on row 0
    // and the X would land on this last dot.
    EXPECT_EQ(character(p, 0, 79), '.');
    EXPECT_EQ(character(p, 1, 0), ' ');
}

TEST(AnsiScreen, NarrowerArtWrapsAtItsSauceWidth) {
    // 40 columns wide, as the SAUCE record says: the same rules at column 39.
    const Parsed p =
        parse(ScreenForm::ansi,
              ansi_with_sauce(std::string(40, '.') + ESC + "3CX" + ESC + "2;99HY", 40, 0, 0));
    ASSERT_EQ(p.messages, std::vector<std::string>{});
    // The 40 dots fill a row of this art, so the cursor stands at row 1, column 0, before it moves
    // three to the right.
    EXPECT_EQ(character(p, 1, 3), 'X');
    // Column 99 is clamped to 39, the last column of the art's own width, and not to column 79 of
    // the screen.
    EXPECT_EQ(character(p, 1, 39), 'Y');
    // The cells to the right of narrow art stay blank: the row goes on below, not here.
    EXPECT_EQ(character(p, 0, 40), ' ');
}

TEST(AnsiScreen, ErasingUsesTheCurrentColours) {
    // The cursor is put on the "c" at column 2, so K erases that cell too and all to its right.
    // The blanks take blue under the default grey, 0x17, while row 1 keeps 0x07.
    const Parsed p = parse(ScreenForm::ansi, "abcdef" + ESC + "1;3H" + ESC + "44m" + ESC + "K");
    ASSERT_EQ(p.messages, std::vector<std::string>{});
    EXPECT_EQ(character(p, 0, 1), 'b');
    EXPECT_EQ(character(p, 0, 2), ' ');
    EXPECT_EQ(attribute(p, 0, 2), 0x17);
    EXPECT_EQ(attribute(p, 0, 79), 0x17);
    EXPECT_EQ(attribute(p, 1, 0), 0x07);

    const Parsed cleared = parse(ScreenForm::ansi, "abc" + ESC + "2JX");
    EXPECT_EQ(character(cleared, 0, 0), 'X'); // 2J sends the cursor home
    EXPECT_EQ(character(cleared, 0, 1), ' ');

    // After a full row, K erases the next row, not the last cell of the full one.
    const Parsed after_full = parse(ScreenForm::ansi, DOTS + ESC + "41m" + ESC + "K");
    // The full row keeps its last dot and its colour, as the cursor had already left it when K
    // ran; the red background, 0x47, shows up on row 1.
    EXPECT_EQ(character(after_full, 0, 79), '.');
    EXPECT_EQ(attribute(after_full, 0, 79), 0x07);
    EXPECT_EQ(attribute(after_full, 1, 0), 0x47);
}

TEST(AnsiScreen, ErasingTheDisplayBlanksItsPartWithinTheWidth) {
    // Three rows drawn, then from row 1, column 1, in blue: ESC[J erases from there to the end,
    // ESC[1J from the start to there, ESC[2J everything; never past the SAUCE width.
    struct Case {
        const char* sequence;
        std::size_t width;
        // Says whether the sequence should blank this cell, leaving the width aside. It is a plain
        // function pointer, which the three lambdas below convert to because they capture nothing.
        bool (*erased)(std::size_t row, std::size_t column);
    };
    // The cursor's own cell, row 1, column 1, belongs to both parts: J starts with it and 1J ends
    // with it. Hence >= here and <= in the next one.
    const auto after = [](std::size_t r, std::size_t c) { return r > 1 || (r == 1 && c >= 1); };
    const auto before = [](std::size_t r, std::size_t c) { return r < 1 || (r == 1 && c <= 1); };
    const auto all = [](std::size_t, std::size_t) { return true; };
    const Case cases[] = {
        {"J", 80, after}, {"1J", 80, before}, {"2J", 80, all},
        {"J", 40, after}, {"1J", 40, before}, {"2J", 40, all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sequence) + " at width " + std::to_string(c.width));
        // All 25 rows are asked for here, not the usual three, so that J has rows below the drawn
        // ones to erase.
        const Parsed p = parse(
            ScreenForm::ansi,
            ansi_with_sauce("abc\r\ndef\r\nghi" + ESC + "2;2H" + ESC + "44m" + ESC + c.sequence,
                            static_cast<std::uint16_t>(c.width), 25, 0),
            TEXT_ROWS);
        ASSERT_EQ(p.messages, std::vector<std::string>{});
        ASSERT_EQ(p.screen.rows, TEXT_ROWS);
        for (std::size_t r = 0; r < TEXT_ROWS; ++r) {
            for (std::size_t col = 0; col < TEXT_COLUMNS; ++col) {
                // The width is applied here: at width 40 a cell in column 40 or beyond must keep
                // its default colours even after 2J.
                const bool erased = col < c.width && c.erased(r, col);
                const bool drawn = r < 3 && col < 3;
                // Blue is set after the letters are drawn, so 0x17 marks exactly the erased cells,
                // and a letter that survives keeps 0x07. ASSERT stops at the first wrong cell,
                // which the row and column after it name, instead of listing up to 2000 of them.
                ASSERT_EQ(attribute(p, r, col), erased ? 0x17 : 0x07) << r << "," << col;
                // The letters are looked up only for drawn cells, so the index stays within 0-8:
                // row 1, column 2 gives 1 * 3 + 2 = 5, the "f".
                ASSERT_EQ(character(p, r, col), erased || !drawn ? ' ' : "abcdefghi"[r * 3 + col])
                    << r << "," << col;
            }
        }
    }
}

TEST(AnsiScreen, ShortArtIsPaddedAndTheEndOfFileMarkEndsIt) {
    // The two strings must stay apart: written as one, "\x1AB" would be read as a single hex
    // escape, since B is a hex digit too.
    const Parsed p = parse(ScreenForm::ansi, std::string("A\x1A") + "B");
    ASSERT_EQ(p.messages, std::vector<std::string>{});
    EXPECT_EQ(character(p, 0, 1), ' ');
    EXPECT_EQ(attribute(p, 2, 79), 0x07);
}

TEST(AnsiScreen, SauceWidthAndIceColours) {
    // The 41st character is the test: at the record's width of 40 it wraps to row 1, column 0.
    const std::string art = std::string(40, '.') + "X";
    const Parsed p = parse(ScreenForm::ansi, ansi_with_sauce(art, 40, 0, SAUCE_ICE_COLOURS));
    ASSERT_EQ(p.messages, std::vector<std::string>{});
    EXPECT_EQ(character(p, 1, 0), 'X');
    EXPECT_EQ(character(p, 0, 40), ' ');
    EXPECT_TRUE(p.screen.ice_colours);
    // The same art without a record: the flag must be off when nothing in the file sets it.
    EXPECT_FALSE(parse(ScreenForm::ansi, art).screen.ice_colours);
}

TEST(AnsiScreen, TheSauceFileSizeEndsTheData) {
    // Bytes an editor left between the art and its record are not drawn.
    Bytes file = bytes_of("AB" + std::string(300, 'Z'));
    // The art and its leftovers come to 302 characters and three rows hold 240, so if the Z's were
    // drawn the file would also be refused as too tall.
    file = file + Bytes{0x1A} + sauce_record({.data_type = 1, .file_type = 1});
    // The record is the last 128 bytes of the file, and FileSize is a little-endian number of four
    // bytes at offset 90. The builder left it at 0, so setting its lowest byte is enough to make
    // it 2.
    file[file.size() - 128 + 90] = 2; // FileSize: the two bytes "AB"
    const Parsed p = parse(ScreenForm::ansi, file);
    ASSERT_EQ(p.messages, std::vector<std::string>{});
    EXPECT_EQ(character(p, 0, 1), 'B');
    EXPECT_EQ(character(p, 0, 2), ' ');

    // Art edited after its record was written: a sequence put in moves the art's end past the
    // old FileSize, which then cuts the last, well-formed sequence. FileSize is named as what is
    // wrong, not the sequence.
    const std::string saved = "AB" + ESC + "1mC" + ESC + "0m";
    // The sequence put in front is 7 bytes and `saved` is 11, so the art is now 18. A FileSize of
    // 11 ends it after the "ESC [" at bytes 9-10, leaving 7 bytes beyond. The inserted sequence is
    // itself refused, which shows that both faults are reported.
    const std::string edited = ESC + "38;5m" + saved;
    // Writes a FileSize that need not match the art, which is the point of these cases: equal to
    // the art's length it is right, smaller it cuts the art.
    const auto with_file_size = [](const std::string& art, std::size_t size) {
        return bytes_of(art) + Bytes{0x1A} +
               sauce_record(
                   {.file_size = static_cast<std::uint32_t>(size), .data_type = 1, .file_type = 1});
    };
    EXPECT_EQ(parse(ScreenForm::ansi, with_file_size(edited, saved.size())).messages,
              (std::vector<std::string>{
                  "s:1:1: byte 0: SGR 38;5 is an extended foreground colour, which VGA text "
                  "cannot show: use the 16 PC colours (row 0, column 0)",
                  "s:1:3: byte 9: ESC [ is cut off where the SAUCE record's FileSize, 11 bytes, "
                  "ends the art, though the art runs on for 7 bytes more: set FileSize to 18, as "
                  "saving the art again in its editor does (row 0, column 2)"}));
    // Here the cut falls between the escape byte and its "[": the art is 11 + 1 + 4 = 16 bytes and
    // FileSize is 13, so the message names "ESC" alone and 3 bytes more.
    EXPECT_EQ(parse(ScreenForm::ansi, with_file_size(saved + "D" + ESC + "0m", saved.size() + 2))
                  .messages,
              std::vector<std::string>{
                  "s:1:5: byte 12: ESC is cut off where the SAUCE record's FileSize, 13 bytes, "
                  "ends the art, though the art runs on for 3 bytes more: set FileSize to 16, as "
                  "saving the art again in its editor does (row 0, column 4)"});
    // Art that itself ends in a sequence cut short is named as before.
    EXPECT_EQ(parse(ScreenForm::ansi, with_file_size(saved + ESC, saved.size() + 2)).messages,
              std::vector<std::string>{
                  "s:1:4: byte 11: ESC [ is cut off by the end of the art: the ANSI.SYS "
                  "sequences end in a letter (row 0, column 3)"});
}

// A message gives the place twice: line and column are the cursor's position on the screen counted
// from 1, repeated at the end as row and column from 0, and "byte" is the offset in the file.
// After "ab" a faulty sequence is at 1:3, byte 2; after CR LF it is at 2:1, also byte 2.
TEST(AnsiScreen, WhatCannotBeShownIsAnErrorThatNamesIt) {
    struct Case {
        const char* name;
        Bytes art;
        std::vector<std::string> expected;
    };
    // An extended colour is taken with its own parameters, so 48;2;1;2;3;31 is one fault and the
    // 31 after it raises none. A final "t" with four parameters is a colour only in some cases:
    // 1;255;0;0 is, 2;1;2;3 is not. Bytes outside printable ASCII are shown as escapes. The narrow
    // SAUCE case wraps 240 dots at 40 into six rows, yet gives a single message.
    const std::vector<Case> cases = {
        {"24-bit colour",
         bytes_of("ab" + ESC + "1;255;0;0tX"),
         {"s:1:3: byte 2: ESC[1;255;0;0t is a 24-bit colour, which VGA text cannot show: save "
          "the art with the 16 PC colours (row 0, column 2)"}},
        {"a 256-colour SGR is one sequence, not SGR 38, a blink and SGR 12",
         bytes_of(ESC + "38;5;12mX"),
         {"s:1:1: byte 0: SGR 38;5;12 is a 256-colour foreground colour, which VGA text cannot "
          "show: use the 16 PC colours (row 0, column 0)"}},
        {"a 24-bit background, then a colour the PC has",
         bytes_of(ESC + "48;2;1;2;3;31m"),
         {"s:1:1: byte 0: SGR 48;2;1;2;3 is a 24-bit background colour, which VGA text cannot "
          "show: use the 16 PC colours (row 0, column 0)"}},
        {"an extended colour without its form",
         bytes_of(ESC + "1;38m"),
         {"s:1:1: byte 0: SGR 38 is an extended foreground colour, which VGA text cannot show: "
          "use the 16 PC colours (row 0, column 0)"}},
        {"underline",
         bytes_of("x" + ESC + "4m"),
         {"s:1:2: byte 1: SGR 4 is underline, which VGA colour text cannot show (row 0, column "
          "1)"}},
        {"an SGR that means nothing here",
         bytes_of(ESC + "66m"),
         {"s:1:1: byte 0: SGR 66 is not one that the PC's text mode can show (0, 1, 5, 7, 22, "
          "25, 27, 30-37, 39, 40-47, 49, 90-97, 100-107) (row 0, column 0)"}},
        {"a bright background without iCE colours",
         bytes_of(ESC + "101m"),
         {"s:1:1: byte 0: SGR 101 is a bright background, which the PC shows only with iCE "
          "colours: set the iCE flag of the SAUCE record (row 0, column 0)"}},
        {"an unknown sequence",
         bytes_of("\r\n" + ESC + "6n"),
         {"s:2:1: byte 2: ESC[6n is not one of the ANSI.SYS sequences (H f A B C D s u J K m) "
          "(row 1, column 0)"}},
        {"sub-parameters",
         bytes_of(ESC + "38:5:12m"),
         {"s:1:1: byte 0: ESC[38:5:12m is not one of the ANSI.SYS sequences (H f A B C D s u J K "
          "m) (row 0, column 0)"}},
        {"a palette sequence, shown as found",
         bytes_of("\x1B]4;0;rgb:ff/00/00\x07X"),
         {"s:1:1: byte 0: ESC ] 4;0;rgb:ff/00/00 BEL is an operating system command, not one of "
          "the ANSI.SYS sequences (ESC [ parameters letter) (row 0, column 0)"}},
        {"a long one, cut short",
         bytes_of("\x1B]0;" + std::string(40, 't') + "\x1B\\"),
         {"s:1:1: byte 0: ESC ] 0;tttttttttttttttttttttt\u2026 ESC \\ is an operating system "
          "command, not one of the ANSI.SYS sequences (ESC [ parameters letter) (row 0, column "
          "0)"}},
        {"ESC without [",
         bytes_of("\x1B"
                  "c"),
         {"s:1:1: byte 0: ESC c is not one of the ANSI.SYS sequences (ESC [ parameters letter) "
          "(row 0, column 0)"}},
        {"a lone ESC",
         bytes_of("ab\x1B"),
         {"s:1:3: byte 2: a lone ESC, which starts no sequence (row 0, column 2)"}},
        {"a window operation, which shares the 24-bit colour's final byte",
         bytes_of(ESC + "8;25;80t"),
         {"s:1:1: byte 0: ESC[8;25;80t is a window operation (ESC [ \u2026 t), not one of the "
          "ANSI.SYS sequences (H f A B C D s u J K m) (row 0, column 0)"}},
        {"four parameters that are no colour",
         bytes_of(ESC + "2;1;2;3t"),
         {"s:1:1: byte 0: ESC[2;1;2;3t is a window operation (ESC [ \u2026 t), not one of the "
          "ANSI.SYS sequences (H f A B C D s u J K m) (row 0, column 0)"}},
        {"a sequence cut by a control byte, which is named",
         bytes_of(ESC + "12;3\r\n"),
         {"s:1:1: byte 0: ESC [12;3 is cut off by byte \\r: the ANSI.SYS sequences end in a "
          "letter (row 0, column 0)"}},
        {"a sequence cut by a byte above 0x7E, named by its code",
         bytes_of("a" + ESC + "1\x80" + "b"),
         {"s:1:2: byte 1: ESC [1 is cut off by byte \\x80: the ANSI.SYS sequences end in a "
          "letter (row 0, column 1)"}},
        {"a sequence cut by the end of the art",
         bytes_of("ab" + ESC + "12"),
         {"s:1:3: byte 2: ESC [12 is cut off by the end of the art: the ANSI.SYS sequences end "
          "in a letter (row 0, column 2)"}},
        {"a sequence longer than any, taken whole",
         bytes_of(ESC + repeated("0;", 3000) + "31mX"),
         {"s:1:1: byte 0: ESC [0;0;0;0;0;0;0;0;0;0;0;0\u2026 runs on for more than 4096 bytes, "
          "longer than any sequence that the press reads (row 0, column 0)"}},
        {"code page 437 bytes in a control string, never read as UTF-8",
         bytes_of("a\x1B]0;\x01\xFF\xE2\x94\x80z\x07"),
         {"s:1:2: byte 1: ESC ] 0;\\x01\\xff\\xe2\\x94\\x80z BEL is an operating system "
          "command, not one of the ANSI.SYS sequences (ESC [ parameters letter) (row 0, column "
          "1)"}},
        {"taller than the screen",
         bytes_of("1\r\n2\r\n3\r\n4"),
         {"s:4:1: the art is taller than the screen's 3 rows (row 3, column 0)"}},
        // Art of 80 columns under a record that gives 40 wraps every row: the width is named.
        {"SAUCE narrower than the art",
         ansi_with_sauce(DOTS + DOTS + DOTS, 40, 3, 0),
         {"s:4:1: the art is taller than the screen's 3 rows: the SAUCE record gives a width of "
          "40 columns, where its rows wrap, and a screen is 80 columns wide; set the width to 80 "
          "(row 3, column 0)"}},
        {"SAUCE wider than the screen",
         bytes_of("x") + sauce_record({.data_type = 1, .file_type = 1, .tinfo1 = 132}),
         {"s:1:1: the SAUCE record gives a width of 132 columns; screens are 80 columns wide"}},
        {"SAUCE of another kind of character art",
         bytes_of("@X1F") + sauce_record({.data_type = 1, .file_type = 4}),
         {"s:1:1: the SAUCE record gives FileType 4 (PCBoard); the press reads ANSI art, "
          "FileType 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed p = parse(ScreenForm::ansi, c.art);
        EXPECT_EQ(p.messages, c.expected);
        // Even when only one sequence is at fault, the art around it is not handed on as a screen.
        EXPECT_EQ(p.screen.rows, 0u);
    }
    // Moving below the screen without drawing there is fine: many files end with a line end.
    EXPECT_EQ(parse(ScreenForm::ansi, "1\r\n2\r\n3\r\n").messages, std::vector<std::string>{});
    // A full last row moves the cursor below the screen, which is fine too.
    EXPECT_EQ(parse(ScreenForm::ansi, DOTS + DOTS + DOTS + "\r\n").messages,
              std::vector<std::string>{});
}

TEST(AnsiScreen, EveryBreachIsReportedAtOnce) {
    // Eleven different SGR values the PC lacks, each where it stands, and the art between them
    // still drawn in place.
    std::string art;
    // The parser must report each of these separately and go on reading; one that stopped at the
    // first fault, or at some limit below eleven, would fail the count below.
    const std::vector<int> values = {2, 3, 4, 6, 8, 9, 21, 51, 52, 53, 66};
    for (const int value : values) {
        // Each round draws two characters and a sequence draws none, so the faults stand two
        // columns apart: the first at column 3, the second at 5, the last at 23.
        art += "ab" + ESC + std::to_string(value) + "m";
    }
    const Parsed p = parse(ScreenForm::ansi, art);
    // Must hold before the loop, which uses the index into `values` for the messages too.
    ASSERT_EQ(p.messages.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(values[i]);
        // Only the part up to "byte " and the SGR number are compared, as the byte offset grows by
        // 6 or 7 depending on the number's digits. The " is " after the number keeps SGR 2 from
        // matching a message about SGR 21.
        EXPECT_TRUE(p.messages[i].starts_with("s:1:" + std::to_string(3 + 2 * i) + ": byte ") &&
                    p.messages[i].find("SGR " + std::to_string(values[i]) + " is ") !=
                        std::string::npos)
            << p.messages[i];
    }
}

// Eleven bytes: the mark with 0x1A, width and height with the low byte first, the font height and
// the flags. A height of 300 is stored as 0x2C, 0x01. In the tests below the flags are 0x01 for a
// palette, 0x02 for a font, 0x04 for compressed data, 0x08 for iCE colours and 0x10 for 512
// characters.
Bytes xbin_header(std::uint16_t width, std::uint16_t height, std::uint8_t flags) {
    return {'X',
            'B',
            'I',
            'N',
            0x1A,
            static_cast<std::uint8_t>(width & 0xFF),
            static_cast<std::uint8_t>(width >> 8),
            static_cast<std::uint8_t>(height & 0xFF),
            static_cast<std::uint8_t>(height >> 8),
            16,
            flags};
}

TEST(XbinScreen, PlainAndCompressedData) {
    const Bytes two_rows = cells_of(2, 'x', 0x1F);
    const Parsed plain = parse(ScreenForm::xbin, xbin_header(80, 2, 0) + two_rows);
    ASSERT_EQ(plain.messages, std::vector<std::string>{});
    // Compares only the 320 bytes that the file gave; the screen has 480, as it was asked for with
    // three rows.
    EXPECT_EQ(Bytes(plain.screen.cells.begin(), plain.screen.cells.begin() + 320), two_rows);
    EXPECT_EQ(character(plain, 2, 0), ' '); // a shorter XBin leaves the last row blank

    // One row: 64 cells of one kind, then 16 cells given one by one.
    Bytes packed = {0xC0 | 63, 'a', 0x02};
    // A packet's first byte holds the kind in its top two bits and the number of cells less one in
    // the other six. So 0xC0 | 63 above repeats one character and attribute 64 times, and 15 here
    // announces 16 cells given as pairs. Together they fill exactly one row of 80.
    packed.push_back(15);
    for (int i = 0; i < 16; ++i) {
        packed.push_back(static_cast<std::uint8_t>('A' + i));
        packed.push_back(0x03);
    }
    const Parsed compressed = parse(ScreenForm::xbin, xbin_header(80, 1, 0x04 | 0x08) + packed);
    ASSERT_EQ(compressed.messages, std::vector<std::string>{});
    EXPECT_EQ(character(compressed, 0, 63), 'a');
    EXPECT_EQ(attribute(compressed, 0, 63), 0x02);
    // Cell 79 is the last of the 16 single ones: 'A' + 15 is 'P'. A count off by one in either
    // packet would put another character here.
    EXPECT_EQ(character(compressed, 0, 79), 'P');
    EXPECT_TRUE(compressed.screen.ice_colours);
}

// The palette block of the 16 standard colours, as 6-bit levels.
Bytes standard_palette() {
    Bytes palette;
    // The order is that of the PC's attribute numbers, blue before green before red, and the
    // position in this list is the colour's number: 0xAA5500, brown, is number 6.
    for (const int rgb :
         {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA, 0x555555,
          0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF}) {
        for (const int shift : {16, 8, 0}) {
            // Dropping two bits turns an 8-bit level into a 6-bit one: 0xAA becomes 42, 0x55
            // becomes 21 and 0xFF becomes 63. The shifts run from 16 down to 0, so the bytes come
            // as red, green, blue, 48 in all.
            palette.push_back(static_cast<std::uint8_t>(((rgb >> shift) & 0xFF) >> 2));
        }
    }
    return palette;
}

// Passes ROWS_FROM_FILE in place of a row count, so the size line, the data's length, the XBin
// header or the art itself decides the height, within 1 to 1000 rows.
TEST(AnyScreen, TheFileGivesTheHeight) {
    struct Case {
        const char* name;
        ScreenForm form;
        Bytes file;
        std::size_t rows; // 0: refused, with the message
        std::string message;
    };
    std::string text_of_seven = "textzine-screen 80x7\n[text]\n";
    std::string planes;
    for (int r = 0; r < 7; ++r) {
        text_of_seven += "\n";
        planes += std::string(80, '7') + "\n";
    }
    // The same seven rows of sevens serve as both planes, since this test looks at the size and
    // not at the colours.
    text_of_seven += "[fg]\n" + planes + "[bg]\n" + planes;
    // Scene art is often taller than the PC's screen: on its own it keeps every row it draws.
    std::string tall, too_tall;
    // The first 26 lines go to `tall`, the others to `too_tall`; putting `tall` back in front
    // afterwards makes `too_tall` one row more than the most allowed.
    for (std::size_t r = 0; r < MAX_FREE_ROWS + 1; ++r) {
        (r < 26 ? tall : too_tall) += "x\r\n";
    }
    too_tall = tall + too_tall;
    // For ANSI art the larger of the drawn rows and SAUCE's height counts: 2 drawn with 9 given
    // makes 9, 3 drawn with 2 given makes 3. Empty lines at the end are not drawn rows, so "a",
    // "b" and two line ends after it make 2. The size line is edited in a copy, at offset 16 where
    // "80x7" starts, which leaves `text_of_seven` whole for its own case.
    const std::vector<Case> cases = {
        {"a .screen's size line", ScreenForm::text, bytes_of(text_of_seven), 7, ""},
        {"a .screen of too many rows", ScreenForm::text,
         bytes_of(std::string(text_of_seven).replace(16, 4, "80x1001")), 0,
         "s:1:1: the size must be 80xN, with N from 1 to 1000 rows, not '80x1001'"},
        {"a .bin's size, with SAUCE", ScreenForm::bin, cells_of(2, 'x', 7) + sauce_record({}), 2,
         ""},
        {"a whole screen without SAUCE", ScreenForm::bin, cells_of(25, 'x', 7), 25, ""},
        {"another size without SAUCE, which could be 160 columns", ScreenForm::bin,
         cells_of(2, 'x', 7), 0,
         "s:1:1: the screen data is 320 bytes; without a SAUCE record a .bin is read only as a "
         "whole 80x25 screen of 4000 bytes, since it could be art of another width: give it a "
         "SAUCE record of width 80, or say which screen it is"},
        {"a .bin of half a row", ScreenForm::bin,
         cells_of(1, 'x', 7) + Bytes(80, 0) + sauce_record({}), 0,
         "s:1:1: the screen data is 240 bytes; a screen is 1 to 1000 rows of 160 bytes"},
        {"a .bin taller than the PC's screen", ScreenForm::bin,
         cells_of(40, 'x', 7) + sauce_record({}), 40, ""},
        {"an XBin's height", ScreenForm::xbin, xbin_header(80, 4, 0) + cells_of(4, 'x', 7), 4, ""},
        {"an XBin of no rows", ScreenForm::xbin, xbin_header(80, 0, 0), 0,
         "s:1:1: the XBin is 0 rows high; a screen is 1 to 1000 rows"},
        {"an XBin taller than the PC's screen", ScreenForm::xbin,
         xbin_header(80, 300, 0) + cells_of(300, 'x', 7), 300, ""},
        {"ANSI art: the rows it draws", ScreenForm::ansi, bytes_of("a\r\nb\r\n\r\n"), 2, ""},
        {"ANSI art: SAUCE's height when that is more", ScreenForm::ansi,
         ansi_with_sauce("a\r\nb", 80, 9, 0), 9, ""},
        {"ANSI art: the rows it draws when they are more", ScreenForm::ansi,
         ansi_with_sauce("a\r\nb\r\nc", 80, 2, 0), 3, ""},
        {"ANSI art taller than the PC's screen", ScreenForm::ansi, bytes_of(tall), 26, ""},
        {"ANSI art taller than a screen on its own may be", ScreenForm::ansi, bytes_of(too_tall), 0,
         "s:1001:1: the art is taller than 1000 rows, the most that a screen on its own has (row "
         "1000, column 0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed p = parse(c.form, c.file, ROWS_FROM_FILE);
        EXPECT_EQ(p.screen.rows, c.rows);
        // The cells must agree with the row count in both outcomes: 160 bytes for each row, and
        // none at all when the file is refused.
        EXPECT_EQ(p.screen.cells.size(), c.rows * TEXT_ROW_BYTES);
        EXPECT_EQ(p.messages,
                  c.message.empty() ? std::vector<std::string>{} : std::vector{c.message});
    }
}

TEST(XbinScreen, TheReadersOwnFontAndColoursAreAccepted) {
    const Bytes font(VGA9_GLYPHS.begin(), VGA9_GLYPHS.end());
    const Bytes row = cells_of(1, 'x', 0x1F);
    // An embedded font or palette is no fault in itself, as long as it equals the standard one.
    // The blocks stand between the header and the cells, the palette before the font; the cell
    // read at the end shows that the parser skipped exactly their length.
    for (const auto& [name, file] : std::vector<std::pair<std::string, Bytes>>{
             {"the VGA font", xbin_header(80, 1, 0x02) + font + row},
             {"the standard palette", xbin_header(80, 1, 0x01) + standard_palette() + row},
             {"both", xbin_header(80, 1, 0x03) + standard_palette() + font + row},
         }) {
        SCOPED_TRACE(name);
        const Parsed p = parse(ScreenForm::xbin, file);
        ASSERT_EQ(p.messages, std::vector<std::string>{});
        EXPECT_EQ(character(p, 0, 79), 'x');
    }
}

TEST(XbinScreen, WhatTheReaderCannotShowIsRefused) {
    struct Case {
        const char* name;
        Bytes file;
        std::string expected;
    };
    Bytes one_pixel_off(VGA9_GLYPHS.begin(), VGA9_GLYPHS.end());
    // A glyph is 16 bytes, one for each line, so this flips a single pixel in the sixth line of
    // "A". One differing bit is enough for the font to count as another.
    one_pixel_off['A' * 16 + 5] ^= 0x01;
    Bytes palette_off = standard_palette();
    // Each colour takes three bytes, so colour 6 begins at 18 and its green level is at 19.
    // Raising it from 21 to 42 gives the 42/42/0 that the message quotes.
    palette_off[3 * 6 + 1] = 42; // brown made dark yellow
    const Bytes row = cells_of(1, 'x', 7);
    Bytes eight_lines = xbin_header(80, 1, 0x02);
    // Offset 9 in the header is the font height. A font of 8 lines then takes 256 * 8 = 2048
    // bytes, which is what the case supplies, so the refusal is about the font and not about
    // missing data.
    eight_lines[9] = 8;
    // The cases for 512 characters, another width and too many rows consist of a header alone, so
    // those checks must come before any reading of cells. In the compressed case the packet
    // promises 11 cells but ends after the character, without its attribute.
    const std::vector<Case> cases = {
        {"a font of its own", xbin_header(80, 1, 0x02) + one_pixel_off + row,
         "s:1:1: the XBin carries a font of its own (16 lines high) that is not the PC's VGA "
         "font, which the magazine shows: save it without a font"},
        {"a font of 8 lines", eight_lines + Bytes(2048, 0) + row,
         "s:1:1: the XBin carries a font of its own (8 lines high) that is not the PC's VGA "
         "font, which the magazine shows: save it without a font"},
        {"a palette of its own", xbin_header(80, 1, 0x01) + palette_off + row,
         "s:1:1: the XBin's palette is not the standard one: colour 6 is 42/42/0 where the PC's "
         "is 42/21/0 (6-bit levels); the magazine shows the 16 standard PC colours"},
        {"512 characters", xbin_header(80, 1, 0x10),
         "s:1:1: the XBin uses 512 characters; the PC text mode shows 256"},
        {"another width", xbin_header(40, 1, 0),
         "s:1:1: the XBin is 40 columns wide; screens are 80 columns wide"},
        {"taller", xbin_header(80, 4, 0), "s:1:1: the XBin is 4 rows high; this screen is 3 rows"},
        {"cut short", xbin_header(80, 1, 0) + Bytes(10, 0),
         "s:1:1: the XBin's data ends before its last cell"},
        {"compressed, cut short", xbin_header(80, 1, 0x04) + Bytes{0xC0 | 10, 'a'},
         "s:1:1: the XBin's compressed data ends before its last cell"},
        {"not an XBin", Bytes{'X', 'B', 'I', 'N'},
         "s:1:1: not an XBin file: it does not start with 'XBIN' and 0x1A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Expects exactly one message: a header that is refused must not also be blamed for the
        // cell data that does not follow it.
        EXPECT_EQ(parse(ScreenForm::xbin, c.file).messages, std::vector<std::string>{c.expected});
    }
}

} // namespace
} // namespace textzine::press::test
