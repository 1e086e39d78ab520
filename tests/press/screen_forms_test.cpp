// screen_forms_test.cpp -- the plain-text, .bin, .ans and .xb screen forms, parsed from bytes
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "press/sauce.h"
#include "press/screen.h"
#include "press_test_support.h"

namespace textzine::press::test {
namespace {

constexpr std::size_t ROWS = 3;

struct Parsed {
    ParsedScreen screen;
    std::vector<std::string> messages;
};

Parsed parse(ScreenForm form, const std::string& bytes, std::size_t rows = ROWS) {
    Report report;
    FileReport file(report, "s");
    Parsed parsed;
    parsed.screen = parse_screen(form, as_bytes(bytes), rows, file);
    parsed.messages = formatted(report);
    return parsed;
}

Parsed parse(ScreenForm form, const Bytes& bytes, std::size_t rows = ROWS) {
    return parse(form, std::string(bytes.begin(), bytes.end()), rows);
}

// A plain-text 80x3 screen; rows not given, or given empty, are blank text in 7/0 attributes.
std::string text_screen(const std::vector<std::string>& text, const std::vector<std::string>& fg,
                        const std::vector<std::string>& bg) {
    std::string out = "textzine-screen 80x3\n[text]\n";
    for (std::size_t r = 0; r < ROWS; ++r) {
        out += (r < text.size() ? text[r] : "") + "\n";
    }
    out += "[fg]\n";
    for (std::size_t r = 0; r < ROWS; ++r) {
        out += (r < fg.size() && !fg[r].empty() ? fg[r] : std::string(80, '7')) + "\n";
    }
    out += "[bg]\n";
    for (std::size_t r = 0; r < ROWS; ++r) {
        out += (r < bg.size() && !bg[r].empty() ? bg[r] : std::string(80, '0')) + "\n";
    }
    return out;
}

std::uint8_t character(const Parsed& p, std::size_t row, std::size_t column) {
    return p.screen.character(row, column);
}
std::uint8_t attribute(const Parsed& p, std::size_t row, std::size_t column) {
    return p.screen.attribute(row, column);
}

TEST(TextScreen, CellsComeFromTheTextAndTheTwoPlanes) {
    const Parsed p = parse(
        ScreenForm::text,
        text_screen({"A☺\u00A0", "", std::string(80, 'z')}, {"A" + std::string(79, '7'), "", ""},
                    {"1" + std::string(79, '0'), "", std::string(79, '0') + "f"}));
    ASSERT_EQ(p.messages, std::vector<std::string>{});
    EXPECT_EQ(character(p, 0, 0), 'A');
    EXPECT_EQ(character(p, 0, 1), 0x01); // the symbol stands for its code
    EXPECT_EQ(character(p, 0, 2), 0xFF);
    EXPECT_EQ(character(p, 0, 3), 0x20); // a short row is padded with blanks
    EXPECT_EQ(attribute(p, 0, 0), 0x1A);
    EXPECT_EQ(character(p, 2, 79), 'z');
    EXPECT_EQ(attribute(p, 2, 79), 0xF7); // lower-case hex, blink bit and all
}

TEST(TextScreen, CrLfLineEndsAndCommentsBetweenBlocks) {
    std::string text = "# made by hand\n" + text_screen({"x"}, {}, {});
    text.insert(text.find("[fg]"), "# the colours follow\n\n");
    std::string crlf;
    for (char c : text) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    // A comment before the size line is not allowed: the size line comes first.
    EXPECT_EQ(parse(ScreenForm::text, text).messages,
              std::vector<std::string>{"s:1:1: the first line must be 'textzine-screen 80x3'"});
    const Parsed p = parse(ScreenForm::text, crlf.substr(crlf.find("textzine")));
    EXPECT_EQ(p.messages, std::vector<std::string>{});
    EXPECT_EQ(character(p, 0, 0), 'x');
}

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
    std::replace(cr_only.begin(), cr_only.end(), '\n', '\r');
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
         {"s:3:3: '€' (U+20AC) has no code page 437 form"}},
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
        EXPECT_EQ(p.screen.rows, 0u);
    }
}

Bytes cells_of(std::size_t rows, std::uint8_t character, std::uint8_t attribute) {
    Bytes cells(rows * TEXT_ROW_BYTES);
    for (std::size_t i = 0; i < cells.size(); i += 2) {
        cells[i] = character;
        cells[i + 1] = attribute;
    }
    return cells;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes comment_block(std::size_t lines) {
    Bytes block = {'C', 'O', 'M', 'N', 'T'};
    block.resize(5 + 64 * lines, ' ');
    return block;
}

TEST(BinScreen, RawCellsWithOrWithoutSauce) {
    const Bytes cells = cells_of(ROWS, 0xB1, 0x1E);
    struct Case {
        const char* name;
        Bytes file;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"no SAUCE", cells, {}},
        {"SAUCE after an end-of-file mark", cells + Bytes{0x1A} + sauce_record({}), {}},
        {"SAUCE with comments",
         cells + Bytes{0x1A} + comment_block(2) + sauce_record({.comments = 2}),
         {}},
        {"a row short",
         Bytes(cells.begin(), cells.end() - 160),
         {"s:1:1: the screen data is 320 bytes; an 80x3 screen is 480 bytes (3 rows of 160)"}},
        {"SAUCE width 160",
         cells + sauce_record({.file_type = 80}),
         {"s:1:1: the SAUCE record gives a width of 160 columns; screens are 80 columns wide"}},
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
        if (c.expected.empty()) {
            EXPECT_EQ(p.screen.cells, cells);
        }
    }
    EXPECT_TRUE(parse(ScreenForm::bin, cells + sauce_record({.flags = SAUCE_ICE_COLOURS}))
                    .screen.ice_colours);
}

const std::string ESC = "\x1B[";

TEST(AnsiScreen, ColoursFromSgr) {
    struct Case {
        std::string sequence;
        std::uint8_t attribute;
    };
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sequence.substr(c.sequence.empty() ? 0 : 1));
        const Parsed p = parse(ScreenForm::ansi, c.sequence + "A");
        ASSERT_EQ(p.messages, std::vector<std::string>{});
        EXPECT_EQ(character(p, 0, 0), 'A');
        EXPECT_EQ(attribute(p, 0, 0), c.attribute);
    }
}

TEST(AnsiScreen, CursorMovesAndWrapping) {
    struct Case {
        const char* name;
        std::string art;
        std::size_t row, column;
    };
    const std::vector<Case> cases = {
        {"absolute", ESC + "2;5HX", 1, 4},
        {"absolute with f, defaults", ESC + ";fX", 0, 0},
        {"right and down", ESC + "3C" + ESC + "2BX", 2, 3},
        {"up stops at the top", ESC + "3;1H" + ESC + "9AX", 0, 0},
        {"left stops at column 0", "abc" + ESC + "9DX", 0, 0},
        {"save and restore", ESC + "2;10H" + ESC + "s" + ESC + "1;1Hab" + ESC + "uX", 1, 9},
        {"right stops at the last column", ESC + "99CX", 0, 79},
        {"CR LF", "ab\r\ncd\r\nX", 2, 0},
        {"LF alone", "ab\ncd\nX", 2, 0},
        {"wrap after column 79", std::string(80, '.') + "X", 1, 0},
        {"a line end after a full row adds no row", std::string(80, '.') + "\r\nX", 1, 0},
        {"tab stops every 8 columns", "ab\tX", 0, 8},
        {"display modes change nothing", ESC + "?7h" + "X", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed p = parse(ScreenForm::ansi, c.art);
        ASSERT_EQ(p.messages, std::vector<std::string>{});
        EXPECT_EQ(character(p, c.row, c.column), 'X');
    }
}

TEST(AnsiScreen, ErasingUsesTheCurrentColours) {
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
}

TEST(AnsiScreen, ShortArtIsPaddedAndTheEndOfFileMarkEndsIt) {
    const Parsed p = parse(ScreenForm::ansi, std::string("A\x1A") + "B");
    ASSERT_EQ(p.messages, std::vector<std::string>{});
    EXPECT_EQ(character(p, 0, 1), ' ');
    EXPECT_EQ(attribute(p, 2, 79), 0x07);
}

TEST(AnsiScreen, SauceWidthAndIceColours) {
    const std::string art = std::string(40, '.') + "X";
    const Bytes sauce =
        sauce_record({.data_type = 1, .file_type = 1, .tinfo1 = 40, .flags = SAUCE_ICE_COLOURS});
    const Parsed p = parse(ScreenForm::ansi, Bytes(art.begin(), art.end()) + Bytes{0x1A} + sauce);
    ASSERT_EQ(p.messages, std::vector<std::string>{});
    EXPECT_EQ(character(p, 1, 0), 'X');
    EXPECT_EQ(character(p, 0, 40), ' ');
    EXPECT_TRUE(p.screen.ice_colours);
    EXPECT_FALSE(parse(ScreenForm::ansi, art).screen.ice_colours);
}

TEST(AnsiScreen, WhatCannotBeShownIsAnError) {
    struct Case {
        const char* name;
        Bytes art;
        std::vector<std::string> expected;
    };
    const auto bytes = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    const std::vector<Case> cases = {
        {"24-bit colour",
         bytes("ab" + ESC + "1;255;0;0tX"),
         {"s:1:3: 24-bit colour (ESC[...t) cannot be shown in text mode: save the art with the "
          "16 PC colours at byte 2 (row 0, column 2)"}},
        {"an SGR the PC lacks",
         bytes(ESC + "1;38m"),
         {"s:1:1: SGR 38 is not one of the PC's (0, 1, 5, 7, 30-37, 40-47) at byte 0 (row 0, "
          "column 0)"}},
        {"an unknown sequence",
         bytes("\r\n" + ESC + "6n"),
         {"s:2:1: ESC[6n is not one of the ANSI.SYS sequences (H f A B C D s u J K m) at byte 2 "
          "(row 1, column 0)"}},
        {"ESC without [",
         bytes("\x1B"
               "c"),
         {"s:1:1: an escape sequence that is not ESC [ parameters letter at byte 0 (row 0, column "
          "0)"}},
        {"taller than the screen",
         bytes("1\r\n2\r\n3\r\n4"),
         {"s:4:1: the art is taller than the screen's 3 rows (row 3, column 0)"}},
        {"SAUCE wider than the screen",
         bytes("x") + sauce_record({.data_type = 1, .file_type = 1, .tinfo1 = 132}),
         {"s:1:1: the SAUCE record gives a width of 132 columns; screens are 80 columns wide"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed p = parse(ScreenForm::ansi, c.art);
        EXPECT_EQ(p.messages, c.expected);
        EXPECT_EQ(p.screen.rows, 0u);
    }
    // Moving below the screen without drawing there is fine: many files end with a line end.
    EXPECT_EQ(parse(ScreenForm::ansi, "1\r\n2\r\n3\r\n").messages, std::vector<std::string>{});
}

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
    EXPECT_EQ(Bytes(plain.screen.cells.begin(), plain.screen.cells.begin() + 320), two_rows);
    EXPECT_EQ(character(plain, 2, 0), ' '); // a shorter XBin leaves the last row blank

    // One row: 64 cells of one kind, then 16 cells given one by one.
    Bytes packed = {0xC0 | 63, 'a', 0x02};
    packed.push_back(15);
    for (int i = 0; i < 16; ++i) {
        packed.push_back(static_cast<std::uint8_t>('A' + i));
        packed.push_back(0x03);
    }
    const Parsed compressed = parse(ScreenForm::xbin, xbin_header(80, 1, 0x04 | 0x08) + packed);
    ASSERT_EQ(compressed.messages, std::vector<std::string>{});
    EXPECT_EQ(character(compressed, 0, 63), 'a');
    EXPECT_EQ(attribute(compressed, 0, 63), 0x02);
    EXPECT_EQ(character(compressed, 0, 79), 'P');
    EXPECT_TRUE(compressed.screen.ice_colours);
}

TEST(XbinScreen, WhatTheReaderCannotShowIsRefused) {
    struct Case {
        const char* name;
        Bytes file;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"a font", xbin_header(80, 1, 0x02) + Bytes(4096, 0) + cells_of(1, 'x', 7),
         "s:1:1: the XBin carries a font of its own (16 lines high); the magazine shows the PC "
         "font: save it without a font"},
        {"a palette", xbin_header(80, 1, 0x01) + Bytes(48, 1) + cells_of(1, 'x', 7),
         "s:1:1: the XBin carries a palette of its own; the magazine shows the 16 standard PC "
         "colours: save it without a palette"},
        {"512 characters", xbin_header(80, 1, 0x10),
         "s:1:1: the XBin uses 512 characters; the "
         "PC text mode shows 256"},
        {"another width", xbin_header(40, 1, 0),
         "s:1:1: the XBin is 40 columns wide; screens are "
         "80 columns wide"},
        {"taller", xbin_header(80, 4, 0),
         "s:1:1: the XBin is 4 rows high, taller than the "
         "screen's 3"},
        {"cut short", xbin_header(80, 1, 0) + Bytes(10, 0),
         "s:1:1: the XBin's data ends before its last cell"},
        {"compressed, cut short", xbin_header(80, 1, 0x04) + Bytes{0xC0 | 10, 'a'},
         "s:1:1: the XBin's compressed data ends before its last cell"},
        {"not an XBin", Bytes{'X', 'B', 'I', 'N'},
         "s:1:1: not an XBin file: it does not start with 'XBIN' and 0x1A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse(ScreenForm::xbin, c.file).messages, std::vector<std::string>{c.expected});
    }
}

} // namespace
} // namespace textzine::press::test
