// frame_writer_test.cpp -- the exact bytes the writer sends, at every colour depth
#include "platform/terminal/frame_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/terminal/terminal_sequences.h"
#include "support/terminal_frames.h"
#include "support/text_screen.h"

namespace textzine::terminal {
namespace {

using testing::blank_screen;
using testing::frame_of;
using testing::put;

constexpr TerminalSize STANDARD = testing::TEXT_MODE_TERMINAL;

std::string change(const TextScreen& before, const TextScreen& after, ColourDepth depth,
                   TerminalSize size = STANDARD) {
    const TerminalFrame old_frame = frame_of(before, size);
    std::string out;
    write_frame(frame_of(after, size), &old_frame, depth, out);
    return out;
}

std::string framed(const std::string& body) {
    return std::string(BEGIN_FRAME) + body + std::string(END_FRAME);
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST(FrameWriter, AnUnchangedFrameWritesNothing) {
    TextScreen screen = blank_screen();
    put(screen, 3, 3, 'x', 0x1E);
    for (const ColourDepth depth : {ColourDepth::truecolour, ColourDepth::indexed256,
                                    ColourDepth::ansi16, ColourDepth::none}) {
        EXPECT_EQ(change(screen, screen, depth), "");
    }
}

// One cell: yellow on blue, the colours of attribute 0x1E, at each depth.
struct OneCellCase {
    ColourDepth depth;
    std::string sgr;
};
TEST(FrameWriter, OneCellChangeAtEveryDepth) {
    const std::vector<OneCellCase> cases = {
        {ColourDepth::truecolour, "\x1b[38;2;255;255;85;48;2;0;0;170m"},
        {ColourDepth::indexed256, "\x1b[38;5;227;48;5;19m"},
        // Yellow is text colour 14, bright brown: ANSI bright yellow (93). Blue, text colour 1,
        // is ANSI 4.
        {ColourDepth::ansi16, "\x1b[93;44m"},
        {ColourDepth::none, "\x1b[0;1m"},
    };
    const TextScreen before = blank_screen();
    TextScreen after = before;
    put(after, 3, 10, 'X', 0x1E);
    for (const OneCellCase& c : cases) {
        EXPECT_EQ(change(before, after, c.depth), framed("\x1b[4;11H" + c.sgr + "X"))
            << static_cast<int>(c.depth);
    }
}

TEST(FrameWriter, OneRowChangeIsOneRunWithColoursSetOnlyWhenTheyChange) {
    const TextScreen before = blank_screen();
    TextScreen after = before;
    for (std::size_t column = 0; column < TEXT_COLUMNS; ++column) {
        // White on blue, then yellow on blue: only the foreground changes half way.
        put(after, 5, column, column < 40 ? 'a' : 'b', column < 40 ? 0x1F : 0x1E);
    }
    const std::string expected = "\x1b[6;1H"
                                 "\x1b[38;2;255;255;255;48;2;0;0;170m" +
                                 std::string(40, 'a') + "\x1b[38;2;255;255;85m" +
                                 std::string(40, 'b');
    EXPECT_EQ(change(before, after, ColourDepth::truecolour), framed(expected));
}

TEST(FrameWriter, SeparateChangesEachStartWithACursorMove) {
    const TextScreen before = blank_screen();
    TextScreen after = before;
    put(after, 0, 0, 'a', 0x07);
    put(after, 0, 1, 'b', 0x07);
    put(after, 0, 79, 'c', 0x07); // the last column: autowrap is off, so nothing scrolls
    put(after, 24, 79, 'd', 0x07);
    const std::string expected = "\x1b[1;1H\x1b[38;2;170;170;170;48;2;0;0;0mab"
                                 "\x1b[1;80Hc"
                                 "\x1b[25;80Hd";
    EXPECT_EQ(change(before, after, ColourDepth::truecolour), framed(expected));
}

// Between two changes in a row, the writer either moves the cursor or rewrites the cells in
// between as the terminal shows them already, whichever takes fewer bytes, colours included;
// the move when both take as many. Each row starts with a move of its own.
struct Cell {
    std::size_t row;
    std::size_t column;
    std::uint8_t character;
    std::uint8_t attribute;
};
struct GapCase {
    const char* what;
    std::vector<Cell> unchanged; // on both screens
    std::vector<Cell> changed;   // on the new screen only
    std::string bytes;           // at 16 colours, inside the frame's wrapping
};
TEST(FrameWriter, AGapIsRewrittenWhenThatIsShorterThanTheCursorMove) {
    // Light grey on black, the blank's colours, is ANSI 37;40 at 16 colours.
    const std::vector<GapCase> cases = {
        {"five blanks cost less than the move to column 7",
         {},
         {{0, 0, 'a', 0x07}, {0, 6, 'b', 0x07}},
         "\x1b[1;1H\x1b[37;40ma     b"},
        {"six blanks cost as much as the move: the move",
         {},
         {{0, 0, 'a', 0x07}, {0, 7, 'b', 0x07}},
         "\x1b[1;1H\x1b[37;40ma\x1b[1;8Hb"},
        {"a gap in other colours costs their two changes too",
         {{0, 1, ' ', 0x47}, {0, 2, ' ', 0x47}},
         {{0, 0, 'a', 0x07}, {0, 3, 'b', 0x07}},
         "\x1b[1;1H\x1b[37;40ma\x1b[1;4Hb"},
        {"a gap in the colours of the change after it sets them once",
         {{0, 1, ' ', 0x47}, {0, 2, ' ', 0x47}},
         {{0, 0, 'a', 0x07}, {0, 3, 'b', 0x47}},
         "\x1b[1;1H\x1b[37;40ma\x1b[41m  b"},
        {"a blinking cell in the gap costs its blink on and off",
         {{0, 1, '*', 0x87}},
         {{0, 0, 'a', 0x07}, {0, 2, 'b', 0x07}},
         "\x1b[1;1H\x1b[37;40ma\x1b[1;3Hb"},
        {"the next row starts with a move, however near",
         {},
         {{0, 79, 'y', 0x07}, {1, 0, 'z', 0x07}},
         "\x1b[1;80H\x1b[37;40my\x1b[2;1Hz"},
    };
    for (const GapCase& c : cases) {
        TextScreen before = blank_screen();
        for (const Cell& cell : c.unchanged) {
            put(before, cell.row, cell.column, cell.character, cell.attribute);
        }
        TextScreen after = before;
        for (const Cell& cell : c.changed) {
            put(after, cell.row, cell.column, cell.character, cell.attribute);
        }
        EXPECT_EQ(change(before, after, ColourDepth::ansi16), framed(c.bytes)) << c.what;
    }
}

TEST(FrameWriter, AColourChangeAloneIsAChange) {
    const TextScreen before = blank_screen();
    TextScreen after = before;
    put(after, 1, 1, ' ', 0x47); // a blank whose background turns red
    EXPECT_EQ(change(before, after, ColourDepth::ansi16), framed("\x1b[2;2H\x1b[37;41m "));
}

TEST(FrameWriter, ColoursThatLookTheSameAtADepthNeedNoBytes) {
    TerminalFrame before;
    build_text_frame(blank_screen(), STANDARD, before);
    TerminalFrame after = before;
    after.cells[0].background = {1, 2, 3}; // still black at 256 and 16 colours
    std::string out;
    write_frame(after, &before, ColourDepth::indexed256, out);
    EXPECT_EQ(out, "");
    write_frame(after, &before, ColourDepth::truecolour, out);
    EXPECT_EQ(out, framed("\x1b[1;1H\x1b[38;2;170;170;170;48;2;1;2;3m "));
}

TEST(FrameWriter, GlyphsComeFromCodePage437WithNulAndFFBlank) {
    const TextScreen before = blank_screen();
    TextScreen after = before;
    const std::uint8_t codes[] = {0x00, 0x01, 0x7F, 0xDB, 0xE1, 0xFF};
    for (std::size_t i = 0; i < sizeof codes; ++i) {
        put(after, 2, 10 + i, codes[i], 0x07);
    }
    // 0x00 and 0xFF are blanks, the same as the blanks around them: no bytes for them.
    EXPECT_EQ(change(before, after, ColourDepth::truecolour),
              framed("\x1b[3;12H\x1b[38;2;170;170;170;48;2;0;0;0m\u263A\u2302\u2588\u00DF"));
}

TEST(FrameWriter, BlinkIsSetAndClearedWithinTheFrame) {
    const TextScreen before = blank_screen();
    TextScreen after = before;
    put(after, 0, 0, '*', 0x8F);
    EXPECT_EQ(change(before, after, ColourDepth::ansi16),
              framed("\x1b[1;1H\x1b[97;40;5m*\x1b[25m"));
}

// A blinking cell, then a plain one of the same colours: only the blink goes off between them,
// and the frame ends on a terminal that does not blink without saying so again.
TEST(FrameWriter, ABlinkingCellThenAPlainOneTurnsTheBlinkOffBetweenThem) {
    const std::vector<OneCellCase> cases = {
        {ColourDepth::truecolour, "\x1b[38;2;255;255;255;48;2;0;0;0;5m*\x1b[25mx"},
        {ColourDepth::indexed256, "\x1b[38;5;231;48;5;16;5m*\x1b[25mx"},
        {ColourDepth::ansi16, "\x1b[97;40;5m*\x1b[25mx"},
        {ColourDepth::none, "\x1b[0;1;5m*\x1b[0;1mx"},
    };
    const TextScreen before = blank_screen();
    TextScreen after = before;
    put(after, 0, 0, '*', 0x8F); // bright white on black, blinking
    put(after, 0, 1, 'x', 0x0F); // bright white on black
    for (const OneCellCase& c : cases) {
        EXPECT_EQ(change(before, after, c.depth), framed("\x1b[1;1H" + c.sgr))
            << static_cast<int>(c.depth);
    }
}

TEST(FrameWriter, WithBlinkOffBit7IsABrightBackgroundAndNothingBlinks) {
    // iCE art: bright white on dark grey (bit 7 on black), then yellow on light red.
    TextScreen after = blank_screen();
    put(after, 0, 0, '*', 0x8F);
    put(after, 0, 1, '*', 0xCE);
    TerminalFrame before_frame;
    TerminalFrame after_frame;
    build_text_frame(blank_screen(), STANDARD, before_frame, false);
    build_text_frame(after, STANDARD, after_frame, false);
    const std::vector<std::pair<ColourDepth, std::string>> cases = {
        {ColourDepth::ansi16, "\x1b[97;100m*\x1b[93;101m*"},
        {ColourDepth::indexed256, "\x1b[38;5;231;48;5;240m*\x1b[38;5;227;48;5;203m*"},
        {ColourDepth::truecolour,
         "\x1b[38;2;255;255;255;48;2;85;85;85m*\x1b[38;2;255;255;85;48;2;255;85;85m*"},
    };
    for (const auto& [depth, sgr] : cases) {
        std::string out;
        write_frame(after_frame, &before_frame, depth, out);
        EXPECT_EQ(out, framed("\x1b[1;1H" + sgr)) << static_cast<int>(depth);
    }
}

TEST(FrameWriter, NoColourKeepsHighlightsAsReverseVideoAndBold) {
    const TextScreen before = blank_screen();
    TextScreen after = before;
    put(after, 0, 0, 'r', 0x70); // black on light grey
    put(after, 0, 1, 'b', 0x0B); // bright cyan on black
    put(after, 0, 2, 'n', 0x07); // plain
    put(after, 0, 3, 'x', 0x1F); // bright white on blue: the foreground is lighter
    EXPECT_EQ(change(before, after, ColourDepth::none),
              framed("\x1b[1;1H\x1b[0;7mr\x1b[0;1mb\x1b[0mn\x1b[0;1mx"));
}

TEST(FrameWriter, AWholeFrameClearsTheTerminalAndMovesToEveryRow) {
    TextScreen screen = blank_screen();
    put(screen, 12, 40, 'o', 0x1E);
    std::string out;
    write_frame(frame_of(screen), nullptr, ColourDepth::truecolour, out);
    EXPECT_EQ(out.rfind(std::string(BEGIN_FRAME) + std::string(CLEAR_SCREEN), 0), 0u);
    EXPECT_EQ(out.substr(out.size() - END_FRAME.size()), END_FRAME);
    for (std::size_t row = 1; row <= TEXT_ROWS; ++row) {
        EXPECT_EQ(occurrences(out, "\x1b[" + std::to_string(row) + ";1H"), 1u) << row;
    }
    // The blanks' colours once at the top, then twice around the one yellow cell.
    EXPECT_EQ(occurrences(out, "\x1b[38;2;"), 3u);
}

TEST(FrameWriter, ALargerTerminalShowsTheScreenCentred) {
    const TerminalSize large{100, 30};
    const TextScreen before = blank_screen();
    TextScreen after = before;
    put(after, 0, 0, 'a', 0x07);
    put(after, 24, 79, 'z', 0x07);
    EXPECT_EQ(change(before, after, ColourDepth::indexed256, large),
              framed("\x1b[3;11H\x1b[38;5;248;48;5;16ma\x1b[27;90Hz"));
}

TEST(FrameWriter, ANewLayoutIsWrittenWhole) {
    const TextScreen screen = blank_screen();
    TerminalFrame small, large;
    build_text_frame(screen, STANDARD, small);
    build_text_frame(screen, {100, 30}, large);
    std::string out;
    write_frame(large, &small, ColourDepth::truecolour, out);
    EXPECT_EQ(out.find(CLEAR_SCREEN), BEGIN_FRAME.size());
    EXPECT_NE(out.find("\x1b[27;11H"), std::string::npos); // the last row, centred
}

TEST(FrameWriter, ATooSmallTerminalShowsTheNotice) {
    TerminalFrame frame;
    build_text_frame(blank_screen(), {60, 20}, frame);
    std::string out;
    write_frame(frame, nullptr, ColourDepth::truecolour, out);
    EXPECT_EQ(out, framed(std::string(CLEAR_SCREEN) + "\x1b[1;1H\x1b[38;2;170;170;170;48;2;0;0;0m"
                                                      "needs 80\u00D725, have 60\u00D720"));

    build_text_frame(blank_screen(), {12, 3}, frame);
    EXPECT_EQ(frame.width, 12u); // cut to the terminal's width
}

// The nearest of 256 to each text colour, and the ANSI number that stands for it.
struct ColourCase {
    std::uint8_t text_colour;
    std::uint8_t nearest_256;
    std::uint8_t ansi;
};
TEST(FrameWriter, TextColoursAtTheFallbackDepths) {
    const std::vector<ColourCase> cases = {
        {0, 16, 0},   {1, 19, 4},    {2, 34, 2},    {3, 37, 6},    {4, 124, 1},  {5, 127, 5},
        {6, 130, 3},  {7, 248, 7},   {8, 240, 8},   {9, 63, 12},   {10, 83, 10}, {11, 87, 14},
        {12, 203, 9}, {13, 207, 13}, {14, 227, 11}, {15, 231, 15},
    };
    for (const ColourCase& c : cases) {
        const Rgb colour = TEXT_COLOURS[c.text_colour];
        EXPECT_EQ(nearest_256_colour(colour), c.nearest_256) << int{c.text_colour};
        EXPECT_EQ(nearest_text_colour(colour), c.text_colour);
        EXPECT_EQ(ansi_colour(c.text_colour), c.ansi) << int{c.text_colour};
    }
}

TEST(FrameWriter, BrightBackgroundsAtSixteenColours) {
    TerminalFrame before;
    build_text_frame(blank_screen(), STANDARD, before);
    TerminalFrame after = before;
    after.cells[0] = {U'#', TEXT_COLOURS[0], TEXT_COLOURS[12], false}; // on light red
    after.cells[1] = {U'#', TEXT_COLOURS[0], TEXT_COLOURS[9], false};  // on light blue
    std::string out;
    write_frame(after, &before, ColourDepth::ansi16, out);
    EXPECT_EQ(out, framed("\x1b[1;1H\x1b[30;101m#\x1b[104m#"));
}

TEST(FrameWriter, NearestOf256ForColoursBetweenTheSteps) {
    EXPECT_EQ(nearest_256_colour({128, 128, 128}), 244); // grey 128 exactly
    EXPECT_EQ(nearest_256_colour({95, 135, 175}), 67);   // a cube colour exactly
    EXPECT_EQ(nearest_256_colour({250, 0, 0}), 196);     // next to pure red
    EXPECT_EQ(nearest_256_colour({3, 3, 3}), 16);        // black in the cube beats grey 8
}

} // namespace
} // namespace textzine::terminal
