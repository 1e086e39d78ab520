// convert_test.cpp -- every text form written and read back, and the cells a form cannot carry
#include "press/convert.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <string>

#include "press_test_support.h"

namespace textzine::press::test {
namespace {

// The round-trip test pairs each entry with each entry, itself included, so four forms give 16
// pairs for a sample. A form left out of this list is not tested there.
constexpr ScreenForm FORMS[] = {ScreenForm::text, ScreenForm::bin, ScreenForm::ansi,
                                ScreenForm::xbin};

// Besides labelling failures, the result is appended to "art" as a file's suffix in the
// blinking-cells test, so it has to stay the table's extension. A form that the table lacks gives
// "?".
const char* form_name(ScreenForm form) {
    for (const ScreenFormName& name : SCREEN_FORMS) {
        if (name.form == form) {
            return name.extension;
        }
    }
    return "?";
}

struct Sample {
    const char* name;
    ParsedScreen screen;
};

ParsedScreen screen_of(const Bytes& cells, bool ice) {
    ParsedScreen screen;
    // The division rounds down, so the cells have to be whole rows: a part row would stay in the
    // cells without being counted.
    screen.rows = cells.size() / TEXT_ROW_BYTES;
    screen.cells = cells;
    screen.ice_colours = ice;
    return screen;
}

// Every code that ANSI art can hold as a character, and every attribute, in turn.
Bytes every_code_and_attribute(std::size_t rows) {
    Bytes cells(rows * TEXT_ROW_BYTES);
    std::size_t code = 0;
    for (std::size_t i = 0; i < cells.size(); i += CELL_BYTES) {
        // A loop, not a single test, because the skipped codes come in runs: cell 9 would get
        // 0x09, steps over 0x0A as well and gets 0x0B. A round therefore holds 251 codes.
        while (code % 256 == 0x09 || code % 256 == 0x0A || code % 256 == 0x0D ||
               code % 256 == 0x1A || code % 256 == 0x1B) {
            ++code;
        }
        cells[i] = static_cast<std::uint8_t>(code++ % 256);
        // Cell n gets attribute 7n modulo 256, so cell 37 gets 259 - 256 = 3. As 7 is odd, 256
        // cells in a row take every attribute once. The codes repeat after 251 cells instead, so
        // code and attribute pair up differently in each round.
        cells[i + 1] = static_cast<std::uint8_t>((i / CELL_BYTES * 7) % 256);
    }
    return cells;
}

std::vector<Sample> samples() {
    Bytes sparse = blank_screen(5).cells; // trailing blanks, blank rows, a full last row
    // Blanks stand on both sides of this character, so a form that shortens rows must still keep
    // its column.
    sparse[cell_offset(1, 3)] = 'x';
    for (std::size_t c = 0; c < TEXT_COLUMNS; ++c) {
        sparse[cell_offset(4, c)] = 0xDB;
        // Alternates 0x8F and 0x8E: bit 7 is set in both, and the foreground changes at every
        // cell, so no two neighbours share an attribute.
        sparse[cell_offset(4, c) + 1] = static_cast<std::uint8_t>(0x8F - c % 2);
    }
    // Only the attribute of the row's last cell differs. Dropping trailing blanks by their
    // character alone would lose it, and with it the one thing that makes row 2 differ from an
    // empty row.
    sparse[cell_offset(2, 79) + 1] = 0x17; // a blank that is not the screen's own
    return {
        {"the fixture's main screen", screen_of(fixture_screen_cells("main", 25), false)},
        {"the fixture's footer", screen_of(fixture_screen_cells("footer", 3), false)},
        {"the fixture's boxes", screen_of(fixture_screen_cells("boxes", 7), false)},
        {"the fixture's hidden screen", screen_of(fixture_screen_cells("hidden", 25), false)},
        {"every code and attribute", screen_of(every_code_and_attribute(25), false)},
        {"every code and attribute, iCE", screen_of(every_code_and_attribute(25), true)},
        {"five sparse rows, iCE", screen_of(sparse, true)},
        {"one row", screen_of(every_code_and_attribute(1), false)},
        {"taller than the PC's screen, iCE", screen_of(every_code_and_attribute(60), true)},
        {"the tallest screen on its own",
         screen_of(every_code_and_attribute(MAX_FREE_ROWS), false)},
    };
}

ParsedScreen read_back(ScreenForm form, const Bytes& bytes, std::size_t rows) {
    Report report;
    FileReport file(report, "back");
    ParsedScreen screen = parse_screen(form, bytes, rows, file);
    // Even a note fails this check. The message is built only on failure, when the report has at
    // least one entry, so front() has something to return.
    EXPECT_TRUE(report.empty()) << form_name(form) << ": " << formatted(report).front();
    return screen;
}

Bytes written(ScreenForm form, const ParsedScreen& screen) {
    Report report;
    FileReport file(report, "in");
    const auto bytes = write_screen(form, screen, file);
    EXPECT_TRUE(bytes && report.empty()) << form_name(form);
    // EXPECT_TRUE does not stop the test, so a failed write goes on as empty bytes instead of
    // reading an optional that holds nothing.
    return bytes.value_or(Bytes{});
}

void expect_same(const ParsedScreen& got, const ParsedScreen& expected) {
    // The loops below index both screens by the expected height, so the heights have to agree
    // first. An ASSERT here leaves only this helper: the calling test goes on with its next step,
    // and a wrong screen reports just its first differing cell.
    ASSERT_EQ(got.rows, expected.rows);
    EXPECT_EQ(got.ice_colours, expected.ice_colours);
    for (std::size_t r = 0; r < expected.rows; ++r) {
        for (std::size_t c = 0; c < TEXT_COLUMNS; ++c) {
            ASSERT_EQ(got.character(r, c), expected.character(r, c))
                << "row " << r << ", col " << c;
            ASSERT_EQ(got.attribute(r, c), expected.attribute(r, c))
                << "row " << r << ", col " << c;
        }
    }
}

TEST(Convert, EveryFormToEveryOtherAndBackGivesTheSameScreen) {
    for (const Sample& sample : samples()) {
        SCOPED_TRACE(sample.name);
        for (const ScreenForm first : FORMS) {
            SCOPED_TRACE(form_name(first));
            const Bytes first_bytes = written(first, sample.screen);
            // Read back with the height the file gives, and with the height asked for.
            const ParsedScreen once = read_back(first, first_bytes, ROWS_FROM_FILE);
            expect_same(once, sample.screen);
            expect_same(read_back(first, first_bytes, sample.screen.rows), sample.screen);
            for (const ScreenForm second : FORMS) {
                SCOPED_TRACE(form_name(second));
                // Starts from the screen read back, not from the sample, so the data has passed
                // through both forms by the time it is compared.
                const ParsedScreen twice = read_back(second, written(second, once), ROWS_FROM_FILE);
                expect_same(twice, sample.screen);
                // Equal cells are not enough: the first form must also come out as the same bytes,
                // so nothing in its file may depend on which form the screen came from.
                EXPECT_EQ(written(first, twice), first_bytes) << "not byte for byte";
            }
        }
    }
}

TEST(Convert, WhatAFormCannotCarryIsReportedWhereItStands) {
    struct Case {
        const char* name;
        ScreenForm form;
        // Counted from 0, with the last column included. The expected messages open with line and
        // column counted from 1, so row 2, column 5 is "in:3:6", while their closing brackets keep
        // the 0-based numbers.
        std::size_t row, first, last;
        std::uint8_t code;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"an escape byte in ANSI art", ScreenForm::ansi, 2, 5, 6, 0x1B,
         "in:3:6: code 0x1B cannot be written in .ans, which reads it as a control (tab, line "
         "end, end of file or escape): write .xb or .bin, which carry every code (row 2, "
         "columns 5-6)"},
        {"the end-of-file mark in ANSI art", ScreenForm::ansi, 0, 0, 0, 0x1A,
         "in:1:1: code 0x1A cannot be written in .ans, which reads it as a control (tab, line "
         "end, end of file or escape): write .xb or .bin, which carry every code (row 0, "
         "column 0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParsedScreen screen = blank_screen(3);
        for (std::size_t column = c.first; column <= c.last; ++column) {
            screen.cells[cell_offset(c.row, column)] = c.code;
        }
        Report report;
        FileReport file(report, "in");
        EXPECT_FALSE(write_screen(c.form, screen, file));
        // Comparing the whole list also proves that neighbouring bad cells share one message:
        // columns 5 and 6 give a single entry.
        EXPECT_EQ(formatted(report), std::vector<std::string>{c.expected});
        // The other forms carry it.
        EXPECT_TRUE(write_screen(ScreenForm::bin, screen, file));
        // The report still holds the ANSI message here, so these checks go by the returned value
        // alone.
        EXPECT_TRUE(write_screen(ScreenForm::xbin, screen, file));
        EXPECT_TRUE(write_screen(ScreenForm::text, screen, file));
    }
    // A row of text that reads as a block header cannot stand in the plain-text form.
    ParsedScreen screen = blank_screen(3);
    const std::string header = "[fg]";
    for (std::size_t c = 0; c < header.size(); ++c) {
        screen.cells[cell_offset(1, c)] = static_cast<std::uint8_t>(header[c]);
    }
    Report report;
    FileReport file(report, "in");
    EXPECT_FALSE(write_screen(ScreenForm::text, screen, file));
    EXPECT_EQ(formatted(report),
              std::vector<std::string>{"in:2:1: a row that reads [fg] cannot be written in "
                                       ".screen, where it starts a block (row 1, columns 0-3)"});
    // The same cells go through as ANSI art, so it is the plain-text form that refuses them, not
    // the screen that is bad.
    EXPECT_TRUE(write_screen(ScreenForm::ansi, screen, file));
}

TEST(Convert, TheNoteOnBlinkingCellsSaysHowTheInputsFormMarksIce) {
    ParsedScreen screen = blank_screen(2);
    // 0x87 has bit 7 set. Cell (1, 4) counted from 1 is column 5, the ":5:" that every expected
    // note has in common.
    screen.cells[cell_offset(1, 4) + 1] = 0x87;
    struct Case {
        ScreenForm form;
        std::size_t line; // of row 1: in a .screen, its line in the [bg] block
        std::string marking;
    };
    const std::vector<Case> cases = {
        {ScreenForm::text, 10, "('ice' after the size on its first line)"},
        {ScreenForm::bin, 2, "(the iCE flag of a SAUCE record at its end)"},
        {ScreenForm::ansi, 2, "(the iCE flag of a SAUCE record at its end)"},
        {ScreenForm::xbin, 2, "(the iCE flag of its XBin header, bit 3 of the flags)"},
    };
    const TempFolder temp;
    for (const Case& c : cases) {
        SCOPED_TRACE(form_name(c.form));
        const std::string input = (temp.path() / (std::string("art") + form_name(c.form))).string();
        // This helper fails on any report entry, so the note must come from the conversion below
        // and not from writing the input.
        const Bytes bytes = written(c.form, screen);
        testing::write_file(input, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
        // The target is the same for all cases, so the differing advice can only follow from the
        // input's form.
        const ConvertOutcome outcome =
            convert_file(input, c.form, ConvertTarget{ScreenForm::bin}, ConvertRules{});
        // A note does not stop the conversion: the bytes are still returned.
        EXPECT_TRUE(outcome.bytes);
        EXPECT_EQ(formatted(outcome.report),
                  std::vector<std::string>{
                      input + ":" + std::to_string(c.line) +
                      ":5: note: 1 cell sets bit 7 without iCE colours, so it blinks, as on the "
                      "PC; for a bright background instead, mark the screen as iCE " +
                      c.marking + " (row 1, column 4)"});
    }
}

TEST(Convert, TheRulesComeFromTheScreensName) {
    struct Case {
        const char* path;
        std::optional<std::size_t> rows; // of the screen named, or no screen of an issue
    };
    // The folder and the letters' case do not matter, but the name without its last extension must
    // match whole: "main-draft" and "main.x" are not "main".
    for (const Case& c :
         {Case{"screens/main.screen", 25}, Case{"FOOTER.ANS", 3}, Case{"a/b/boxes.xb", 7},
          Case{"hidden.bin", 25}, Case{"main-draft.ans", std::nullopt},
          Case{"art.ans", std::nullopt}, Case{"main.x.ans", std::nullopt}}) {
        SCOPED_TRACE(c.path);
        const auto rules = convert_rules_of_file(c.path);
        // Has to be an ASSERT: once both sides agree, rules being present means that c.rows can be
        // dereferenced below.
        ASSERT_EQ(rules.has_value(), c.rows.has_value());
        if (rules) {
            EXPECT_EQ(rules->shape->rows, *c.rows);
        }
    }
    // "any" is a known name whose rules set no shape, unlike "Main", which gives no rules at all:
    // a name given directly must match in case, though a file's name need not.
    EXPECT_FALSE(convert_rules_named("any")->shape);
    EXPECT_EQ(convert_rules_named("boxes")->shape->rows, 7u);
    EXPECT_FALSE(convert_rules_named("Main"));
}

// The PNG's pixels as RGB, and its size.
struct Pixels {
    std::size_t width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

Pixels decoded(const Bytes& png) {
    // libpng's simplified reader needs a zeroed struct with its version set before the first call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Pixels pixels;
    if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) {
        ADD_FAILURE() << "not a PNG";
        // The size stays 0 by 0, so the caller's ASSERT on the width stops the test before any
        // pixels are compared.
        return pixels;
    }
    // Must be set between the two read calls: PNG_IMAGE_SIZE and the final read both go by it. The
    // row stride of 0 passed below packs the rows without padding, three bytes a pixel.
    image.format = PNG_FORMAT_RGB;
    pixels.width = image.width;
    pixels.height = image.height;
    pixels.rgb.resize(PNG_IMAGE_SIZE(image));
    EXPECT_NE(png_image_finish_read(&image, nullptr, pixels.rgb.data(), 0, nullptr), 0);
    return pixels;
}

// The range must lie within the screen, as nothing here checks it. The iCE flag goes along so that
// the part is drawn in the same colours as the whole.
ParsedScreen rows_of(const ParsedScreen& screen, std::size_t first, std::size_t count) {
    const auto from = screen.cells.begin() + static_cast<long>(first * TEXT_ROW_BYTES);
    return screen_of(Bytes(from, from + static_cast<long>(count * TEXT_ROW_BYTES)),
                     screen.ice_colours);
}

TEST(Convert, APictureOfATallScreenIsItsFramesOneBelowTheOther) {
    // Rows 0-24 are the first frame's, rows 25-29 the top of the second's.
    const ParsedScreen tall = screen_of(every_code_and_attribute(30), true);
    const Pixels whole = decoded(render_png(tall, 0).value());
    const Pixels top = decoded(render_png(rows_of(tall, 0, 25), 0).value());
    const Pixels rest = decoded(render_png(rows_of(tall, 25, 5), 0).value());
    ASSERT_EQ(whole.width, 720u);
    // A text row is 16 pixels high, so 30 rows give 480, while a frame of 25 rows gives 400.
    ASSERT_EQ(whole.height, 30u * 16);
    ASSERT_EQ(top.height, 400u);
    ASSERT_EQ(rest.height, 400u) << "a short screen stays a whole frame";
    const std::size_t row_bytes = 720 * 3;
    // std::equal takes its length from the first range alone, so the height checks above are what
    // keep it inside the whole picture.
    EXPECT_TRUE(std::equal(top.rgb.begin(), top.rgb.end(), whole.rgb.begin()));
    // Only 5 rows of 16 pixels, 80 in all, are compared: they fill pixel rows 400 to 479 of the
    // whole picture, and the rest of the short screen's frame has no counterpart there.
    EXPECT_TRUE(std::equal(rest.rgb.begin(), rest.rgb.begin() + static_cast<long>(80 * row_bytes),
                           whole.rgb.begin() + static_cast<long>(400 * row_bytes)));
}

} // namespace
} // namespace textzine::press::test
