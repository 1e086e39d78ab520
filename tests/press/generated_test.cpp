// generated_test.cpp -- the fixture issue as the press generated it and the compiler built it
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <set>

#include "content/issue.h"
#include "press/folder.h"
#include "press/generate.h"
#include "press/layout.h"
#include "press/screen.h"
#include "press_test_support.h"

namespace textzine::issues {
// Compares the fixture issue linked into this program with the same issue loaded from its folder
// by the press. The built data comes through the generated source and the compiler, while
// source_issue() stops at the loader, so a difference points to the steps between. The tests cover
// the layout of the article records, the scrambled hidden screen, the boxes cut out of their
// screen, the checksums and the names. Two of them call the generator directly, for article
// lengths and a flag that the fixture does not have.
extern const IssueAssets fixture;
}

namespace textzine::press::test {
namespace {

using textzine::issues::fixture;

// The fixture folder as the press reads it, for comparison with what was built.
const Issue& source_issue() {
    // Loaded at the first call and kept for the tests that follow. It is const, so a test that
    // needs a different issue changes a copy. The report must be empty, notes included.
    static const Issue issue = [] {
        std::string reason;
        const auto folder = IssueFolder::open(FIXTURE_FOLDER, reason);
        LoadResult result = load_issue(*folder);
        EXPECT_TRUE(result.report.empty());
        return *result.issue;
    }();
    return issue;
}

std::uint16_t record_length(std::size_t n) {
    const std::uint8_t* record = fixture.article_block + fixture.article_offsets[n];
    // The length is stored low byte first whatever the machine: 8000 is 0x1F40, so the record
    // begins 0x40, 0x1F.
    return static_cast<std::uint16_t>(record[0] | record[1] << 8);
}

// A record is 2 length bytes, the text and 14 zero bytes. The two extras make 16, and a line of 80
// bytes is five times 16, so a record of whole lines keeps the next one aligned. The first, of
// 8000 bytes, puts the second at 8016, which is 501 times 16.
TEST(GeneratedIssue, RecordsLieOneAfterAnotherAtMultiplesOfSixteen) {
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(fixture.article_block) % ARTICLE_ALIGNMENT, 0u);
    EXPECT_EQ(fixture.article_offsets[0], 0u);
    std::size_t expected_offset = 0;
    for (std::size_t n = 0; n < ARTICLES; ++n) {
        SCOPED_TRACE(n);
        const std::size_t length = record_length(n);
        EXPECT_EQ(fixture.article_offsets[n], expected_offset);
        EXPECT_EQ(length, source_issue().articles[n].size());
        EXPECT_EQ(length % ARTICLE_LINE_BYTES, 0u);
        const std::uint8_t* text = fixture.article_block + fixture.article_offsets[n] + 2;
        for (std::size_t line = 0; line < length / ARTICLE_LINE_BYTES; ++line) {
            // The first and last columns of a line are a blank margin, checked in the built bytes.
            EXPECT_EQ(text[line * ARTICLE_LINE_BYTES], 0x20);
            EXPECT_EQ(text[line * ARTICLE_LINE_BYTES + 79], 0x20);
        }
        const std::uint8_t* fill = text + length;
        EXPECT_TRUE(std::all_of(fill, fill + 14, [](std::uint8_t b) { return b == 0; }));
        expected_offset += 2 + length + 14;
    }
    // The last record has its 14 zero bytes too, so the block ends on a multiple of 16.
    EXPECT_EQ(fixture.article_block_size, expected_offset);
}

TEST(GeneratedIssue, RecordsHoldTheArticlesInTableOrder) {
    // Section 1 entry 1 is 100 lines, section 2 entry 1 the eighth record, 4-7 the last.
    EXPECT_EQ(record_length(0), 8000);
    // 22 lines of 80 bytes, for the seventh entry of section 1.
    EXPECT_EQ(record_length(6), 1760);
    const auto line_text = [](std::size_t n, std::size_t line) {
        const char* text =
            reinterpret_cast<const char*>(fixture.article_block + fixture.article_offsets[n] + 2);
        return std::string(text + line * ARTICLE_LINE_BYTES + 1, 12);
    };
    EXPECT_EQ(line_text(0, 99), "1-1 line 100");
    EXPECT_EQ(line_text(7, 0), "2-1 line 001");
    EXPECT_EQ(line_text(27, 2), "4-7 line 003");
}

TEST(GeneratedIssue, TheBlockLayoutForAnyLengths) {
    std::array<Bytes, ARTICLES> texts;
    for (std::size_t n = 0; n < ARTICLES; ++n) {
        // Lengths differ from record to record, so an offset taken from the wrong one would show.
        // Record 5 has the greatest length: 819 lines of 80 bytes are 65,520, and one more line
        // would not fit in the 16-bit length.
        texts[n] = Bytes(ARTICLE_LINE_BYTES * (n == 5 ? ARTICLE_MAX_LINES : n + 1), 'x');
    }
    const ArticleBlock block = article_block(texts);
    for (std::size_t n = 0; n < ARTICLES; ++n) {
        EXPECT_EQ(block.offsets[n] % ARTICLE_ALIGNMENT, 0u);
    }
    // The longest record: L = 65,520, low byte first.
    EXPECT_EQ(block.bytes[block.offsets[5]], 0xF0);
    EXPECT_EQ(block.bytes[block.offsets[5] + 1], 0xFF);
    // The whole record takes 65,536 bytes, one more than 16 bits can count, so the offsets need a
    // wider type than the length.
    EXPECT_EQ(block.offsets[6] - block.offsets[5], 2 + 65520 + 14);
}

TEST(GeneratedIssue, TheHiddenScreenIsStoredScrambled) {
    const Bytes& plain = source_issue().hidden_screen;
    // Stops the test before the loop reads past the end of a shorter screen.
    ASSERT_EQ(plain.size(), SCREEN_IMAGE_BYTES);
    EXPECT_EQ(fixture.hidden_screen_xor, 0x5A);
    for (std::size_t i = 0; i < SCREEN_IMAGE_BYTES; ++i) {
        // XOR with the same key undoes itself: a space is stored as 0x20 ^ 0x5A = 0x7A, and 0x7A ^
        // 0x5A gives 0x20 again.
        ASSERT_EQ(fixture.hidden_screen[i], plain[i] ^ 0x5A) << i;
    }
    EXPECT_EQ(fixture.hidden_sequence, (std::array<std::uint8_t, 4>{0x10, 0x11, 0x12, 0x13}));
}

TEST(GeneratedIssue, TheHiddenScreensIceFlagIsCarried) {
    EXPECT_FALSE(fixture.hidden_screen_ice); // the fixture's hidden screen blinks
    Issue ice = source_issue();
    ice.hidden_screen_ice = true;
    // The flag is looked for together with the key on the line before it, as "true" alone could
    // match elsewhere. Both values are tried, so a generator that wrote a constant would fail. A
    // change in the layout of the generated source must be followed here.
    EXPECT_NE(generate_source(ice, "x", "f").find("    0x5A,\n    true,\n"), std::string::npos);
    EXPECT_NE(generate_source(source_issue(), "x", "f").find("    0x5A,\n    false,\n"),
              std::string::npos);
}

TEST(GeneratedIssue, ScreensAndBoxesAreCutByBytePosition) {
    const Issue& issue = source_issue();
    EXPECT_EQ(0, std::memcmp(fixture.main_screen, issue.main_screen.data(), SCREEN_IMAGE_BYTES));
    EXPECT_EQ(0, std::memcmp(fixture.footer_strip, issue.footer_strip.data(), FOOTER_STRIP_BYTES));
    for (std::size_t s = 1; s <= SECTIONS; ++s) {
        SCOPED_TRACE(s);
        const std::uint8_t* box = fixture.item_boxes[s - 1];
        for (std::size_t k = 0; k < ITEM_BOX_ROWS; ++k) {
            // Row k of the screen, then past the boxes of the earlier sections at 2 bytes a cell.
            // The 32 bytes compared are 16 cells.
            const std::uint8_t* from =
                issue.boxes_screen.data() + k * TEXT_ROW_BYTES + ITEM_BOX_COLUMNS * (s - 1) * 2;
            EXPECT_EQ(0, std::memcmp(box + k * ITEM_BOX_ROW_STRIDE, from, 32));
        }
        // "Entry s-1" in the section's colour, in the box's first row.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(box) + 6, 1), "E");
        // Byte 7 is the attribute of the cell whose character is byte 6, the fourth in the row. It
        // equals the section's number, so boxes stored in the wrong order would show.
        EXPECT_EQ(box[7], s);
        // Between the rows: blank cells.
        EXPECT_EQ(box[32], 0x20);
        EXPECT_EQ(box[33], 0x07);
        // The last byte before the next row of the box, so the blanks reach to the end of the 160
        // bytes.
        EXPECT_EQ(box[159], 0x07);
    }
}

TEST(GeneratedIssue, EveryAssetHasItsChecksum) {
    std::set<std::string> names;
    for (std::size_t i = 0; i < fixture.checksum_count; ++i) {
        const AssetChecksum& c = fixture.checksums[i];
        names.insert(c.name);
        EXPECT_EQ(crc32(0, c.bytes, static_cast<uInt>(c.size)), c.crc32) << c.name;
    }
    // Main and footer, a box for each section, the hidden screen, the articles and the pictures.
    EXPECT_EQ(fixture.checksum_count, 2 + SECTIONS + 1 + ARTICLES + PICTURES);
    for (const char* name :
         {"screens/main", "screens/footer", "screens/box-1", "screens/box-5", "screens/hidden",
          "articles/1-1", "articles/4-7", "pictures/1", "pictures/2"}) {
        EXPECT_TRUE(names.contains(name)) << name;
    }
    // An article's checksum covers the whole record, its length bytes included.
    const AssetChecksum& first = fixture.checksums[2 + SECTIONS + 1];
    EXPECT_EQ(first.bytes, fixture.article_block);
    // 2 length bytes and 8000 of text; the 14 zero bytes after them are not covered. The index
    // passes over main, footer, the boxes and the hidden screen, so it relies on the order of the
    // table.
    EXPECT_EQ(first.size, 8002u);
}

TEST(GeneratedIssue, PicturesNamesAndVersion) {
    // Picture 1 is compared whole with what the press loaded. The next check takes a pixel of
    // picture 2 from the formula it was drawn with, so it does not depend on the loader being
    // right.
    EXPECT_EQ(0, std::memcmp(fixture.pictures[0], source_issue().pictures[0].record.data(),
                             PICTURE_RECORD_BYTES));
    EXPECT_EQ(fixture.pictures[1][PICTURE_PALETTE_BYTES + 1], 1); // (x + 2y) % 256 at x 1
    EXPECT_STREQ(fixture.name, "textzine-fixture");
    EXPECT_STREQ(fixture.title, "Fixture");
    EXPECT_STREQ(fixture.version, "0.1");
}

} // namespace
} // namespace textzine::press::test
