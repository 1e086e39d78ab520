// terminal_frame_test.cpp -- the graphics screen as half-block pixels: size, averaging, palette
#include "platform/terminal/terminal_frame.h"

#include <gtest/gtest.h>

#include <vector>

namespace textzine::terminal {
namespace {

// Checks how a terminal size becomes a picture size, and how video memory becomes a frame of cells
// that each hold two pixels, one above the other. The scaler tests put video memory in graphics
// mode, load the palette entries they draw with, fill the pixels, build a frame and compare its
// cells with worked-out glyphs and colours. Those numbers rest on a source of 320 by 200 pixels.
struct LayoutCase {
    TerminalSize terminal;
    PictureLayout layout;
};

TEST(PictureLayout, TheLargest4By3PictureThatFitsUpToThePicturesOwnPixels) {
    // A cell is one pixel wide and two high, so a 4:3 picture has 8/3 as many columns as rows.
    // With 40 columns the width allows 30 pixel rows, hence 15 cell rows; with 10 rows the height
    // allows 20 pixel rows, hence 26.7 columns, rounded to 27.
    const std::vector<LayoutCase> cases = {
        {{80, 25}, {67, 25}},                          // 50 pixel rows, 66.7 columns rounded
        {{160, 60}, {160, 60}},                        // exactly 4:3
        {{200, 60}, {160, 60}},                        // limited by the rows
        {{40, 25}, {40, 15}},                          // limited by the columns
        {{80, 10}, {27, 10}},        {{2, 1}, {0, 0}}, // too small for one row
        {{320, 120}, {320, 120}},                      // every pixel of the picture across
        {{321, 121}, {320, 120}},                      // and never more
        {{4000, 10000}, {320, 120}}, {{65535, 65535}, {320, 120}},
    };
    for (const LayoutCase& c : cases) {
        const PictureLayout layout = picture_layout(c.terminal);
        EXPECT_EQ(layout.columns, c.layout.columns) << c.terminal.columns << "x" << c.terminal.rows;
        EXPECT_EQ(layout.rows, c.layout.rows) << c.terminal.columns << "x" << c.terminal.rows;
    }
}

VideoMemory graphics() {
    VideoMemory video;
    video.set_graphics_mode();
    return video;
}

// Components are on the palette's scale of 0 to 63, so 63 comes out as 255 in a frame. Only the
// entry at index is loaded.
void set_entry(VideoMemory& video, std::uint8_t index, std::uint8_t r, std::uint8_t g,
               std::uint8_t b) {
    const std::uint8_t rgb[3] = {r, g, b};
    video.load_palette(rgb, index, 1);
}

TEST(PictureScaler, AveragesTheAreaEachPixelCovers) {
    VideoMemory video = graphics();
    set_entry(video, 0, 0, 0, 0);
    set_entry(video, 1, 63, 63, 63);
    for (std::size_t i = 0; i < GRAPHICS_PIXELS; ++i) {
        // The width is even, so the parity of i is the parity of the column and the stripes run
        // straight down.
        video.pixels[i] = static_cast<std::uint8_t>(i % 2); // one-pixel stripes
    }
    PictureScaler scaler;
    TerminalFrame frame;
    scaler.build(video, {160, 60}, false, frame);
    ASSERT_EQ(frame.width, 160u);
    ASSERT_EQ(frame.height, 60u);
    // Each output pixel covers two source columns, one black and one white: half grey, where
    // sampling would have given black or white.
    for (const TerminalCell& cell : frame.cells) {
        ASSERT_EQ(cell.glyph, UPPER_HALF_BLOCK);
        // The mean of 0 and 255 is 127.5, which must round up to 128.
        ASSERT_EQ(cell.foreground, (Rgb{128, 128, 128}));
        ASSERT_EQ(cell.background, (Rgb{128, 128, 128}));
    }
}

TEST(PictureScaler, TopPixelIsTheForegroundAndTheBottomTheBackground) {
    VideoMemory video = graphics();
    set_entry(video, 1, 63, 0, 0);
    set_entry(video, 2, 0, 0, 63);
    // 80x25 gives 67x50 pixels: 4 source rows to each pixel row.
    for (std::size_t y = 0; y < GRAPHICS_HEIGHT; ++y) {
        for (std::size_t x = 0; x < GRAPHICS_WIDTH; ++x) {
            video.pixels[y * GRAPHICS_WIDTH + x] = (y / 4) % 2 == 0 ? 1 : 2;
        }
    }
    PictureScaler scaler;
    TerminalFrame frame;
    scaler.build(video, {80, 25}, false, frame);
    EXPECT_EQ(frame.left, 6u); // (80 - 67) / 2: centred
    EXPECT_EQ(frame.top, 0u);
    EXPECT_EQ(frame.at(0, 0).foreground, (Rgb{255, 0, 0}));
    EXPECT_EQ(frame.at(0, 0).background, (Rgb{0, 0, 255}));
    // The last cell: its top half is pixel row 48, source rows 192 to 195, and 192 / 4 = 48 is
    // even, so it is entry 1 again.
    EXPECT_EQ(frame.at(24, 66).foreground, (Rgb{255, 0, 0}));
}

TEST(PictureScaler, ColoursAreLookedUpWhenShown) {
    VideoMemory video = graphics();
    set_entry(video, 7, 63, 0, 0);
    video.pixels.fill(7);
    PictureScaler scaler;
    TerminalFrame frame;
    scaler.build(video, {80, 25}, false, frame);
    EXPECT_EQ(frame.at(10, 10).foreground, (Rgb{255, 0, 0}));

    set_entry(video, 7, 0, 63, 0); // after the pixels were drawn
    // The pixels and the scaler are those of the first build, so a colour kept from then would
    // still show red.
    scaler.build(video, {80, 25}, false, frame);
    EXPECT_EQ(frame.at(10, 10).foreground, (Rgb{0, 255, 0}));
}

TEST(PictureScaler, BlackWhileTheDisplayIsOff) {
    VideoMemory video = graphics();
    set_entry(video, 3, 63, 63, 63);
    video.pixels.fill(3);
    video.display_on = false;
    PictureScaler scaler;
    TerminalFrame frame;
    scaler.build(video, {80, 25}, false, frame);
    // Without this count an empty frame would pass, since the loop below would have nothing to
    // check.
    ASSERT_EQ(frame.cells.size(), 67u * 25u);
    for (const TerminalCell& cell : frame.cells) {
        ASSERT_EQ(cell.foreground, (Rgb{0, 0, 0}));
        ASSERT_EQ(cell.background, (Rgb{0, 0, 0}));
    }
}

TEST(PictureScaler, WithoutColourEachHalfIsLitOrDark) {
    VideoMemory video = graphics();
    set_entry(video, 1, 63, 63, 63);
    // Dark but not black: a half need not be zero to count as unlit.
    set_entry(video, 2, 8, 8, 8);
    const std::vector<std::pair<std::pair<std::uint8_t, std::uint8_t>, char32_t>> cases = {
        {{1, 2}, 0x2580}, {{2, 1}, 0x2584}, {{1, 1}, 0x2588}, {{2, 2}, U' '}};
    for (const auto& [halves, glyph] : cases) {
        for (std::size_t y = 0; y < GRAPHICS_HEIGHT; ++y) {
            for (std::size_t x = 0; x < GRAPHICS_WIDTH; ++x) {
                video.pixels[y * GRAPHICS_WIDTH + x] =
                    (y / 4) % 2 == 0 ? halves.first : halves.second;
            }
        }
        PictureScaler scaler;
        TerminalFrame frame;
        scaler.build(video, {80, 25}, true, frame);
        // Cell row 5 holds pixel rows 10 and 11: source rows 40 to 43 give the first value of the
        // pair, 44 to 47 the second.
        EXPECT_EQ(frame.at(5, 5).glyph, glyph);
    }
}

} // namespace
} // namespace textzine::terminal
