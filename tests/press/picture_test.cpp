// picture_test.cpp -- indexed PNGs to picture records; everything else gets a clear refusal
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "content/issue.h"
#include "pc/graphics_mode.h"
#include "press/picture.h"
#include "press_test_support.h"

namespace textzine::press::test {
namespace {

// PNG stores its numbers with the high byte first: 320 becomes 00 00 01 40.
void put_u32(Bytes& out, std::uint32_t v) {
    // The shift has to be signed, since the loop ends when it reaches -8.
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

// Appends one whole chunk: length, type, data and CRC. Chunks land in the order of the calls, and
// PNG fixes part of that order, so callers must keep IHDR first and IEND last.
void put_chunk(Bytes& out, const std::string& type, const Bytes& data) {
    // The length counts the data alone, without the type or the CRC.
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    Bytes body(type.begin(), type.end());
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    // The CRC covers the type and the data but not the length, which is why both are gathered in
    // `body` first.
    put_u32(out, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// What make_png writes: the header's fields, the palette, and each pixel's samples.
struct PngRecipe {
    // The defaults describe a picture of the right size and kind, so a test sets only the fields
    // it wants different. The palette is the exception: it starts empty, and an empty one leaves
    // out the PLTE chunk.
    std::uint32_t width = 320;
    std::uint32_t height = 200;
    std::uint8_t bit_depth = 8;
    std::uint8_t colour_type = 3; // palette
    Bytes palette;                // RGB triples
    // Nothing derives this from the colour type, so the two must be set together: truecolour, type
    // 2, needs 3.
    std::size_t channels = 1;
    // The value of sample c of pixel (x, y); for palette PNGs, the index.
    std::uint8_t (*sample)(std::uint32_t x, std::uint32_t y, std::size_t c) = nullptr;
};

// A PNG written from scratch with zlib, so that every field can be made wrong on purpose.
Bytes make_png(const PngRecipe& recipe) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    put_u32(header, recipe.width);
    put_u32(header, recipe.height);
    // The three zeros are the compression method, the filter method and no interlacing, which
    // bring the header's data to 13 bytes.
    header.insert(header.end(), {recipe.bit_depth, recipe.colour_type, 0, 0, 0});
    put_chunk(png, "IHDR", header);
    if (!recipe.palette.empty()) {
        put_chunk(png, "PLTE", recipe.palette);
    }
    // Small rows for huge declared sizes: the press must refuse before it reads them.
    const std::uint32_t rows = std::min<std::uint32_t>(recipe.height, 200);
    // Together with the row limit this keeps a picture declared as 100000x100000 down to 200 short
    // rows, while its header still claims the full size.
    const std::uint32_t columns = std::min<std::uint32_t>(recipe.width, 320);
    Bytes raw;
    for (std::uint32_t y = 0; y < rows; ++y) {
        raw.push_back(0); // no filter
        const std::size_t bits_per_pixel = recipe.bit_depth * recipe.channels;
        // A row is rounded up to whole bytes: 320 pixels of 4 bits take 160 bytes, 320 truecolour
        // pixels take 960.
        Bytes row((columns * bits_per_pixel + 7) / 8, 0);
        for (std::uint32_t x = 0; x < columns; ++x) {
            for (std::size_t c = 0; c < recipe.channels; ++c) {
                const std::uint8_t v = recipe.sample ? recipe.sample(x, y, c) : 0;
                const std::size_t bit = (x * recipe.channels + c) * recipe.bit_depth;
                // Samples narrower than a byte fill it from the high bits down. At 4 bits, pixel 0
                // is shifted by 4 and pixel 1 by 0; at 8 bits the shift is always 0. A sample must
                // fit in the bit depth, or its extra bits would run into its neighbour.
                row[bit / 8] |= static_cast<std::uint8_t>(v << (8 - recipe.bit_depth - bit % 8));
            }
        }
        raw.insert(raw.end(), row.begin(), row.end());
    }
    // `size` goes in as the room available and comes back from compress as the bytes used, so the
    // buffer is trimmed afterwards.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(size);
    compress(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
    packed.resize(size);
    put_chunk(png, "IDAT", packed);
    put_chunk(png, "IEND", {});
    return png;
}

Bytes grey_palette(std::size_t entries) {
    Bytes palette;
    for (std::size_t i = 0; i < entries; ++i) {
        // Spreads the entries evenly from 0 to 255: with 16 entries each step is 17. The inner
        // condition avoids a division by zero for a palette of one entry.
        const auto v = static_cast<std::uint8_t>(i * 255 / (entries > 1 ? entries - 1 : 1));
        palette.push_back(v);
        palette.push_back(v);
        // Blue runs the other way, so a test can tell the components apart: entry 0 is 0, 0, 255
        // and the last entry is 255, 255, 0.
        palette.push_back(static_cast<std::uint8_t>(255 - v));
    }
    return palette;
}

struct Parsed {
    std::optional<Picture> picture;
    std::vector<std::string> messages;
};

// The file name "p" and the position 1:1 give the "p:1:1:" that the expected messages start with.
Parsed parse(const Bytes& png) {
    Report report;
    FileReport file(report, "p");
    Parsed parsed;
    parsed.picture = parse_picture(png, file);
    parsed.messages = formatted(report);
    return parsed;
}

TEST(Picture, IndicesAreKeptAndThePaletteIsPaddedWithBlack) {
    PngRecipe recipe;
    recipe.bit_depth = 4;
    recipe.palette = grey_palette(16);
    // The sum changes with both x and y, so swapped axes or a wrong row length would show, and all
    // 16 indices occur, as entries_used expects.
    recipe.sample = [](std::uint32_t x, std::uint32_t y, std::size_t) {
        return static_cast<std::uint8_t>((x + y) % 16);
    };
    const Parsed p = parse(make_png(recipe));
    ASSERT_EQ(p.messages, std::vector<std::string>{});
    const Bytes& record = p.picture->record;
    ASSERT_EQ(record.size(), PICTURE_RECORD_BYTES);
    EXPECT_EQ(p.picture->palette_entries, 16u);
    EXPECT_EQ(p.picture->entries_used, 16u);
    // The first pixel follows palette entry 255; the last is the record's last byte.
    EXPECT_EQ(record[PICTURE_PALETTE_BYTES + 0], 0);
    EXPECT_EQ(record[PICTURE_PALETTE_BYTES + 1], 1);
    EXPECT_EQ(record[PICTURE_PALETTE_BYTES + 320], 1); // row 1 follows row 0 directly
    // 319 + 199 is 518, which leaves 6 after division by 16.
    EXPECT_EQ(record[PICTURE_RECORD_BYTES - 1], (319 + 199) % 16);
    // Entry 15 is white-ish on the red and green side; entries 16 to 255 are black.
    EXPECT_EQ(record[15 * 3], 63);
    // Entry 15 has a blue of 255 - 255 = 0, so this checks the order of the components within an
    // entry.
    EXPECT_EQ(record[15 * 3 + 2], 0);
    EXPECT_EQ(record[16 * 3], 0);
    EXPECT_TRUE(std::all_of(record.begin() + 16 * 3, record.begin() + PICTURE_PALETTE_BYTES,
                            [](std::uint8_t b) { return b == 0; }));
}

TEST(Picture, EightBitComponentsRoundToTheNearestDacLevel) {
    struct Case {
        std::uint8_t component, level;
    };
    // The exact level is component * 63 / 255. For 2 that is 0.49 and rounds down to 0; for 252 it
    // is 62.26 and gives 62, while 253 gives 62.51 and so 63.
    const std::vector<Case> cases = {{0, 0},    {2, 0},    {3, 1},    {4, 1},    {127, 31},
                                     {128, 32}, {130, 32}, {252, 62}, {253, 63}, {255, 63}};
    for (const Case& c : cases) {
        EXPECT_EQ(dac_level(c.component), c.level) << int{c.component};
    }
    // Every 6-bit level survives the trip to 8 bits that the window makes and back.
    for (std::uint8_t v = 0; v < 64; ++v) {
        EXPECT_EQ(dac_level(dac_to_8bit(v)), v);
    }
}

TEST(Picture, WhatIsNotAnIndexedPictureOfTheRightSizeIsRefused) {
    const std::string hint = "convert it with 'textzine-press picture picture.png indexed.png', "
                             "which keeps palette index 0 black";
    PngRecipe truecolour;
    truecolour.colour_type = 2;
    truecolour.channels = 3;
    PngRecipe grey;
    grey.colour_type = 0;
    PngRecipe small;
    small.height = 199;
    small.palette = grey_palette(2);
    PngRecipe huge;
    // The limits in make_png keep this file small, so the refusal has to come from the declared
    // size.
    huge.width = huge.height = 100000;
    huge.palette = grey_palette(2);
    PngRecipe beyond;
    beyond.palette = grey_palette(4);
    beyond.sample = [](std::uint32_t x, std::uint32_t y, std::size_t) {
        // Four entries allow indices 0 to 3, so 4 is the first one beyond them. It stands in
        // column 7 of rows 2 to 199, which makes the 198 pixels of the message, the first at x 7,
        // y 2.
        return static_cast<std::uint8_t>(x == 7 && y >= 2 ? 4 : 0);
    };
    PngRecipe two_colours;
    two_colours.palette = grey_palette(2);
    const Bytes good = make_png(two_colours);
    Bytes damaged = good;
    // The file ends with the 12 bytes of IEND, preceded by the 4 bytes of the IDAT chunk's CRC, so
    // 20 from the end is the fourth byte from the end of the compressed data.
    damaged[damaged.size() - 20] ^= 0xFF; // inside IDAT: its CRC no longer matches
    const Bytes cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    // More compressed data than any 320x200 picture needs, put before IEND.
    Bytes bomb(good.begin(), good.end() - 12);
    // The IDAT chunks of a PNG form one stream, so this chunk adds to the data of the first. The
    // expected message breaks off within the number, because the total may depend on how small
    // zlib made the first chunk.
    put_chunk(bomb, "IDAT", Bytes(300000, 0));
    put_chunk(bomb, "IEND", {});

    struct Case {
        const char* name;
        Bytes png;
        std::string expected; // the whole message, or its start when it ends in "..."
    };
    const std::vector<Case> cases = {
        {"truecolour", make_png(truecolour),
         "p:1:1: the picture is a truecolour PNG; the intro needs palette indices: " + hint},
        {"greyscale", make_png(grey),
         "p:1:1: the picture is a greyscale PNG; the intro needs palette indices: " + hint},
        {"a row short", make_png(small), "p:1:1: the picture is 320x199; it must be 320x200"},
        {"a huge declared size", make_png(huge),
         "p:1:1: the picture is 100000x100000; it must be 320x200"},
        {"indices beyond the palette", make_png(beyond),
         "p:1:1: 198 pixels use indices beyond the palette's 4 entries, the first at x 7, y 2"},
        {"a damaged chunk", damaged, "p:1:1: damaged PNG: ..."},
        {"cut in half", cut, "p:1:1: damaged PNG: ..."},
        {"not a PNG", Bytes(100, 'x'), "p:1:1: not a PNG file"},
        {"a deflate bomb", bomb, "p:1:1: the picture's compressed data is 3000..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed p = parse(c.png);
        EXPECT_FALSE(p.picture.has_value());
        // A refusal gives exactly one message, with no follow-up errors; the check also has to
        // stop the test before messages[0] is read.
        ASSERT_EQ(p.messages.size(), 1u);
        const std::string expected = c.expected;
        if (expected.ends_with("...")) {
            // Only the text before the three dots is compared, which leaves out details such as
            // the PNG library's own wording.
            EXPECT_TRUE(p.messages[0].starts_with(expected.substr(0, expected.size() - 3)))
                << p.messages[0];
        } else {
            EXPECT_EQ(p.messages[0], expected);
        }
    }
}

TEST(Picture, ABrightIndexZeroAndTransparencyAreNotedNotRefused) {
    struct Case {
        const char* name;
        Bytes entry_zero;
        bool transparency;
        std::size_t number;
        std::vector<std::string> expected;
    };
    const std::string bright_end =
        "; keep index 0 dark, or choose it on purpose ('textzine-press "
        "picture' keeps it black, or sets it with --index0; bright_index0 = true "
        "in issue.ini says it is meant)";
    const std::string transparency = "p:1:1: note: the picture carries transparency, which the "
                                     "intro ignores: every pixel shows its palette colour";
    // Colours are judged and shown after rounding to 6 bits. In cream, 240 becomes level 59 and
    // returns as 239 (EF), and 200 becomes 49 and returns as 199 (C7), hence FFEFC7. A grey of 59
    // becomes level 15 of 63, just under a quarter.
    const std::vector<Case> cases = {
        {"black", {0, 0, 0}, false, 1, {}},
        {"a dark night blue", {4, 4, 28}, false, 1, {}},
        {"just below a quarter of full luma", {59, 59, 59}, false, 1, {}},
        {"cream, picture 1",
         {255, 240, 200},
         false,
         1,
         {"p:1:1: note: palette index 0 is bright (FFEFC7): the intro fills the screen with it "
          "before the reveal, and the blocks not drawn yet show it" +
          bright_end}},
        {"white, picture 2",
         {255, 255, 255},
         false,
         2,
         {"p:1:1: note: palette index 0 is bright (FFFFFF): the intro's wipe turns the screen "
          "to it, block by block" +
          bright_end}},
        {"transparent entries", {0, 0, 0}, true, 1, {transparency}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PngRecipe spec;
        // The palette has two entries, entry_zero and a light grey, and no sample function is set,
        // so every pixel uses index 0. The 6 palette bytes also count in the offset used below.
        spec.palette = c.entry_zero;
        spec.palette.insert(spec.palette.end(), {200, 200, 200});
        Bytes png = make_png(spec);
        if (c.transparency) {
            // tRNS goes after PLTE and before IDAT: cut the file before its IDAT and put it there.
            Bytes head(png.begin(), png.begin() + 8 + 25 + 12 + 6);
            // The head is the 8-byte signature, 25 bytes of IHDR and 12 + 6 of PLTE, so the tail
            // begins exactly at IDAT.
            Bytes tail(png.begin() + static_cast<long>(head.size()), png.end());
            // One alpha value of 0 makes entry 0 fully transparent; entries without a value stay
            // opaque.
            put_chunk(head, "tRNS", {0x00});
            head.insert(head.end(), tail.begin(), tail.end());
            png = head;
        }
        Report report;
        FileReport file(report, "p");
        const auto picture = parse_picture(png, file);
        ASSERT_TRUE(picture.has_value()) << ::testing::PrintToString(formatted(report));
        note_intro_colours(*picture, c.number, false, file);
        EXPECT_EQ(formatted(report), c.expected);
        // Notes leave the issue acceptable; only a breach would refuse it.
        EXPECT_FALSE(report.has_breaches());
    }
}

TEST(Picture, TheFixturePicturesHaveDistinctPalettes) {
    const FixtureCopy issue;
    const std::string one = issue.read("pictures/1.png");
    const std::string two = issue.read("pictures/2.png");
    const Parsed first = parse(Bytes(one.begin(), one.end()));
    const Parsed second = parse(Bytes(two.begin(), two.end()));
    ASSERT_TRUE(first.picture && second.picture);
    // The palette is the first 768 bytes of the record, 256 entries of 3 components.
    EXPECT_NE(Bytes(first.picture->record.begin(), first.picture->record.begin() + 768),
              Bytes(second.picture->record.begin(), second.picture->record.begin() + 768));
    // Picture 1 holds each 20x20 block's own number, so the reveal order can be read back.
    EXPECT_EQ(first.picture->record[PICTURE_PALETTE_BYTES + 6400], 16);
    // A row holds 320 / 20 = 16 blocks and there are 10 rows of them, so the numbers run from 0 to
    // 159. Offset 6400 is the start of pixel row 20, which is block 16, and the last pixel lies in
    // block 159.
    EXPECT_EQ(first.picture->record[PICTURE_RECORD_BYTES - 1], 159);
}

} // namespace
} // namespace textzine::press::test
