// raster_test.cpp -- text cells and graphics pixels become the colours a VGA shows
#include "platform/raster/raster.h"

#include <gtest/gtest.h>

#include <set>

#include "pc/cp437.h"
#include "support/frame_pixels.h"
#include "support/text_screen.h"
#include "vga9_font.h"

namespace textzine {
namespace {

using testing::blank_screen;
using testing::pixel_at;
using testing::put;

// Renders small, purpose-made video memories and reads single pixels back out of the Frame. The
// text tests put characters and attributes into a blank screen, draw it with render_text or
// render_frame in a chosen blink phase, and compare cell pixels with the font's bits and the
// sixteen colours. The graphics tests do the same for palette lookup and for a display switched
// off. The last test covers shows_same_picture, which has to report a change exactly when the
// display would show it.
constexpr Rgb BLACK{0x00, 0x00, 0x00};

// The colour of pixel (x, y) of the cell at (row, column).
Rgb cell_pixel(const Frame& frame, std::size_t row, std::size_t column, std::size_t x,
               std::size_t y) {
    // The frame is one flat grid, so the cell's own corner is added first: row 1, column 1 starts
    // at pixel (9, 16). An x of 8 reaches the ninth column.
    return pixel_at(frame, column * CELL_WIDTH + x, row * CELL_HEIGHT + y);
}

TEST(TextRaster, FrameIsEightyByTwentyFiveCellsOfNineBySixteen) {
    Frame frame;
    render_text(blank_screen(), true, frame);
    EXPECT_EQ(frame.width, 720u);
    EXPECT_EQ(frame.height, 400u);
    EXPECT_EQ(frame.pixels.size(), 720u * 400u);
}

TEST(TextRaster, EveryGlyphPixelIsForegroundWhereTheFontHasABit) {
    // Every code in its own cell, each with another attribute, so that a wrong cell position,
    // a reversed bit order or a swapped attribute nibble all show.
    TextScreen text = blank_screen();
    for (unsigned code = 0; code < 256; ++code) {
        // 37 is odd, so the attributes run through all 128 values before one repeats, and
        // neighbouring cells differ. The mask keeps bit 7, the blink bit, clear. Code 1 gets 37 +
        // 30 = 67 = 0x43, colour 3 on colour 4; code 80 is the first to land in row 1.
        put(text, code / TEXT_COLUMNS, code % TEXT_COLUMNS, static_cast<std::uint8_t>(code),
            static_cast<std::uint8_t>((code * 37 + 0x1E) & 0x7F));
    }
    Frame frame;
    render_text(text, true, frame);
    for (unsigned code = 0; code < 256; ++code) {
        const std::size_t row = code / TEXT_COLUMNS;
        const std::size_t column = code % TEXT_COLUMNS;
        const auto attr = static_cast<std::uint8_t>((code * 37 + 0x1E) & 0x7F);
        const Rgb foreground = TEXT_COLOURS[attr & 0x0F];
        const Rgb background = TEXT_COLOURS[attr >> 4];
        for (std::size_t y = 0; y < CELL_HEIGHT; ++y) {
            const std::uint8_t bits = glyph_row(static_cast<std::uint8_t>(code), y);
            // Only the eight columns the font stores; the ninth has a rule and a test of its own.
            for (std::size_t x = 0; x < 8; ++x) {
                // The font's top bit is the leftmost pixel: x = 0 tests 0x80, x = 7 tests 0x01.
                const bool lit = (bits & (0x80 >> x)) != 0;
                // ASSERT stops at the first wrong pixel; a reversed bit order could otherwise
                // report thousands of them.
                ASSERT_EQ(cell_pixel(frame, row, column, x, y), lit ? foreground : background)
                    << "code " << code << " x " << x << " y " << y;
            }
        }
    }
}

// The press checks blank areas and page breaks with draws_blank: it must name exactly the codes
// whose glyph the font leaves empty.
TEST(TextRaster, TheCodesThatDrawBlankAreTheFontsEmptyGlyphs) {
    for (unsigned code = 0; code < GLYPH_COUNT; ++code) {
        bool empty = true;
        for (std::size_t y = 0; y < GLYPH_ROWS; ++y) {
            // One row with a bit set makes this false for good, as && then skips the remaining
            // lookups.
            empty = empty && glyph_row(static_cast<std::uint8_t>(code), y) == 0;
        }
        EXPECT_EQ(draws_blank(static_cast<std::uint8_t>(code)), empty) << "code " << code;
    }
}

// The text in what only labels a failure; the test works out the expected colour from code, so the
// two have to be kept in step by hand.
struct NinthColumnCase {
    std::uint8_t code;
    const char* what;
};

TEST(TextRaster, NinthColumnRepeatsTheEighthOnlyForLineGraphics) {
    const NinthColumnCase cases[] = {
        {0x4D, "a letter that reaches column 7: background"},
        {0xB2, "the dark shade, just below the line graphics: background"},
        {0xC0, "first line-graphics code: repeats"},
        {0xC4, "horizontal line: repeats, so lines join"},
        {0xDB, "full block: repeats"},
        {0xDF, "last line-graphics code: repeats"},
        {0xE8, "a letter after the line graphics: background"},
    };
    // The two halves of the attribute 0x1E put below: yellow on blue.
    const Rgb foreground = TEXT_COLOURS[0x0E];
    const Rgb background = TEXT_COLOURS[0x01];
    for (const NinthColumnCase& c : cases) {
        TextScreen text = blank_screen();
        put(text, 10, 40, c.code, 0x1E);
        Frame frame;
        render_text(text, true, frame);
        bool some_lit = false;
        for (std::size_t y = 0; y < CELL_HEIGHT; ++y) {
            const Rgb eighth = cell_pixel(frame, 10, 40, 7, y);
            const Rgb ninth = cell_pixel(frame, 10, 40, 8, y);
            some_lit = some_lit || eighth == foreground;
            // The range is inclusive at both ends, which is why the cases hold 0xC0 and 0xDF as
            // well as codes on either side.
            EXPECT_EQ(ninth, c.code >= 0xC0 && c.code <= 0xDF ? eighth : background)
                << c.what << ", row " << y;
        }
        // Where column 7 is dark, the eighth pixel is background too, and repeating it looks the
        // same as not repeating it. A glyph without a lit pixel there would prove nothing.
        EXPECT_TRUE(some_lit) << c.what << ": the case needs column 7 lit somewhere";
    }
}

TEST(TextRaster, ShowsTheSixteenVgaColoursExactly) {
    // Colour 6 breaks the pattern of the others: VGA shows it as brown, 0xAA5500, not as the dark
    // yellow 0xAAAA00.
    const std::uint32_t expected[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                        0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                        0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    TextScreen text = blank_screen();
    for (std::uint8_t colour = 0; colour < 16; ++colour) {
        put(text, 0, colour, 0xDB, colour); // full block: all foreground
        // Backgrounds stop at 7 because bit 7 of the attribute means blink here: 8 << 4 is 0x80,
        // blinking on black rather than a grey background.
        if (colour < 8) {
            put(text, 1, colour, 0x20, static_cast<std::uint8_t>(colour << 4)); // all background
        }
    }
    Frame frame;
    render_text(text, true, frame);
    for (std::size_t colour = 0; colour < 16; ++colour) {
        EXPECT_EQ(pack_rgb(cell_pixel(frame, 0, colour, 4, 8)), expected[colour])
            << "foreground " << colour;
        if (colour < 8) {
            EXPECT_EQ(pack_rgb(cell_pixel(frame, 1, colour, 4, 8)), expected[colour])
                << "background " << colour;
        }
    }
}

TEST(TextRaster, BlinkBitHidesTheForegroundInTheOffPhaseAndNeverBrightensTheBackground) {
    TextScreen text = blank_screen();
    put(text, 5, 5, 0xDB, 0x8E); // blinking yellow on black
    put(text, 5, 6, 0xDB, 0x0E); // steady yellow on black
    EXPECT_TRUE(text_screen_blinks(text));
    Frame shown;
    Frame hidden;
    render_text(text, true, shown);
    render_text(text, false, hidden);
    EXPECT_EQ(cell_pixel(shown, 5, 5, 3, 3), TEXT_COLOURS[0x0E]);
    // Bits 4 to 6 of 0x8E are zero, so the background is black. Reading bit 7 as brightness would
    // give colour 8, dark grey.
    EXPECT_EQ(cell_pixel(hidden, 5, 5, 3, 3), BLACK);
    // The steady neighbour has to survive the off phase, or a renderer that hid all text would
    // pass.
    EXPECT_EQ(cell_pixel(hidden, 5, 6, 3, 3), TEXT_COLOURS[0x0E]);

    put(text, 5, 5, 0xDB, 0x0E);
    EXPECT_FALSE(text_screen_blinks(text)) << "a character byte of 0x8E is not a blink bit";
    // The same value 0x8E, now as the character with a steady attribute: a scan over all bytes
    // instead of the attribute bytes would wrongly find blink.
    put(text, 5, 5, 0x8E, 0x0E);
    EXPECT_FALSE(text_screen_blinks(text));
}

TEST(TextRaster, WithBlinkOffBit7IsABrightBackgroundInBothPhases) {
    // The video memory as an iCE screen leaves it: blink switched off through the video BIOS.
    VideoMemory video;
    video.set_text_mode();
    put(video.text, 5, 5, 'A', 0x9E); // yellow on bright blue
    put(video.text, 5, 6, 'A', 0x1E); // yellow on blue
    put(video.text, 5, 7, 0xDB, 0x9E);
    // Has to follow set_text_mode, which switches blink back on, as the end of this test checks.
    video.blink_enabled = false;
    for (const bool phase : {true, false}) {
        Frame frame;
        render_frame(video, phase, frame);
        // The corner pixel lies outside the letter's strokes, so it shows the background. 0x9E
        // splits into 9 and 0x0E once bit 7 counts as part of the colour.
        EXPECT_EQ(cell_pixel(frame, 5, 5, 0, 0), TEXT_COLOURS[0x09]) << phase;
        EXPECT_EQ(cell_pixel(frame, 5, 5, 8, 0), TEXT_COLOURS[0x09]) << "the 9th column too";
        EXPECT_EQ(cell_pixel(frame, 5, 6, 0, 0), TEXT_COLOURS[0x01]) << phase;
        // A full block is all foreground, so this would turn to background in the false phase if
        // the bit still meant blink.
        EXPECT_EQ(cell_pixel(frame, 5, 7, 3, 4), TEXT_COLOURS[0x0E]) << "the foreground stays";
    }
    // The same cells with blink on are another picture, and a mode set switches blink back on.
    VideoMemory blinking = video;
    blinking.blink_enabled = true;
    EXPECT_FALSE(shows_same_picture(video, blinking));
    video.set_text_mode();
    EXPECT_TRUE(video.blink_enabled);
}

VideoMemory graphics_memory() {
    VideoMemory video;
    video.set_graphics_mode();
    return video;
}

TEST(GraphicsRaster, LooksColoursUpWhenDrawnSoAPaletteLoadRecoloursOldPixels) {
    VideoMemory video = graphics_memory();
    video.pixels.fill(5);
    // The last pixel, at 320 * 199 + 319 = 63,999, gets an index that the palette loads below
    // leave alone.
    video.pixels[GRAPHICS_WIDTH * 199 + 319] = 200;
    const std::uint8_t red[3] = {63, 0, 0};
    const std::uint8_t dim_green_blue[3] = {0, 32, 1};
    // One entry is loaded, starting at entry 5, the index that fills the screen.
    video.load_palette(red, 5, 1);
    Frame frame;
    render_frame(video, true, frame);
    ASSERT_EQ(frame.width, 320u);
    ASSERT_EQ(frame.height, 200u);
    // 63 is the brightest 6-bit level and must reach 0xFF; a bare shift by two bits would stop at
    // 252.
    EXPECT_EQ(pixel_at(frame, 0, 0), (Rgb{0xFF, 0x00, 0x00}));

    video.load_palette(dim_green_blue, 5, 1); // after the pixels were drawn
    render_frame(video, true, frame);
    // Collapsing the pixels into a set checks 63,999 of them at once: a single colour must remain.
    // The last pixel is left out because it has an index of its own.
    const std::set<PackedRgb> colours(frame.pixels.begin(), frame.pixels.end() - 1);
    EXPECT_EQ(colours, std::set<PackedRgb>{0x008204}) << "6-bit 32 is 8-bit 130, 1 is 4";
    EXPECT_EQ(pixel_at(frame, 319, 199), palette_colour(video.palette, 200)) << "the last pixel";
}

TEST(GraphicsRaster, DisplayOffIsBlackInEitherModeAndKeepsTheModesSize) {
    VideoMemory video = graphics_memory();
    video.pixels.fill(15);
    video.display_on = false;
    Frame frame;
    render_frame(video, true, frame);
    EXPECT_EQ(frame.width, 320u);
    EXPECT_EQ(std::set<PackedRgb>(frame.pixels.begin(), frame.pixels.end()),
              std::set<PackedRgb>{0});

    video.set_text_mode();
    // Fills characters and attributes alike, giving full blocks with foreground colour 0x0B, so
    // the black frame can only come from the display being off.
    video.text.fill(0xDB);
    // Set again after the mode change, so that the case does not depend on what set_text_mode does
    // to this flag.
    video.display_on = false;
    render_frame(video, true, frame);
    EXPECT_EQ(frame.width, 720u);
    EXPECT_EQ(std::set<PackedRgb>(frame.pixels.begin(), frame.pixels.end()),
              std::set<PackedRgb>{0});
}

// A plain function pointer suffices for change, since the lambdas in the tables capture nothing.
struct PictureChange {
    const char* what;
    void (*change)(VideoMemory&);
    bool shows_differently;
};

TEST(ShowsSamePicture, TellsWhichChangesTheDisplayShows) {
    const PictureChange cases[] = {
        {"a text character", [](VideoMemory& v) { v.text[0] = 'X'; }, true},
        {"a text attribute", [](VideoMemory& v) { v.text[1] = 0x1F; }, true},
        {"the cursor", [](VideoMemory& v) { v.cursor_visible = !v.cursor_visible; }, false},
        {"pixels behind text mode", [](VideoMemory& v) { v.pixels[7] = 9; }, false},
        {"the display off", [](VideoMemory& v) { v.display_on = false; }, true},
        {"the graphics mode", [](VideoMemory& v) { v.set_graphics_mode(); }, true},
    };
    for (const PictureChange& c : cases) {
        VideoMemory before;
        before.set_text_mode();
        // Copied before the change, so the two memories differ in nothing but what the case does.
        VideoMemory after = before;
        c.change(after);
        EXPECT_EQ(!shows_same_picture(before, after), c.shows_differently) << c.what;
    }

    // Two cases touch the far end of their arrays: 63,999 is the last pixel and 767 = 256 * 3 - 1
    // the last palette byte. The ^= 1 alters that byte whatever it held, where a fixed value might
    // already be there.
    const PictureChange graphics_cases[] = {
        {"a pixel", [](VideoMemory& v) { v.pixels[63999] = 1; }, true},
        {"a palette entry", [](VideoMemory& v) { v.palette[767] ^= 1; }, true},
        {"text behind the graphics mode", [](VideoMemory& v) { v.text[0] = 'X'; }, false},
    };
    for (const PictureChange& c : graphics_cases) {
        const VideoMemory before = graphics_memory();
        VideoMemory after = before;
        c.change(after);
        EXPECT_EQ(!shows_same_picture(before, after), c.shows_differently) << c.what;
        // Runs each change a second time with both displays off. Even those that show on a lit
        // display must then count as the same picture, since both are black.
        VideoMemory dark_before = before;
        dark_before.display_on = false;
        VideoMemory dark_after = after;
        dark_after.display_on = false;
        EXPECT_TRUE(shows_same_picture(dark_before, dark_after))
            << c.what << " behind a display that is off";
    }
}

} // namespace
} // namespace textzine
