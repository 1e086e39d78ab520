// issue.h -- the built-in assets of one issue, as the press generates them
//
// The press turns an issue folder into one generated source file that defines a single
// IssueAssets object. The reader links the built-in issue's object; tests and fuzzers link
// readers built from their own fixture folders. Every pointer stays valid for the whole run.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "pc/graphics_mode.h"
#include "pc/text_mode.h"

namespace textzine {

inline constexpr std::size_t SECTIONS = 5;
inline constexpr std::size_t ENTRIES = 7;
inline constexpr std::size_t ARTICLE_SECTIONS = 4;
inline constexpr std::size_t ARTICLES = ARTICLE_SECTIONS * ENTRIES;
// The last section holds no articles; Enter on its entry 6 quits, on the others does nothing.
inline constexpr std::size_t QUIT_ENTRY = 6;

// A whole screen image is the text mode's video memory as it stands.
inline constexpr std::size_t SCREEN_IMAGE_BYTES = TEXT_SCREEN_BYTES; // 4000
// The footer strip is rows 22-24 of the screen.
inline constexpr std::size_t FOOTER_FIRST_ROW = 22;
inline constexpr std::size_t FOOTER_ROWS = TEXT_ROWS - FOOTER_FIRST_ROW;        // 3
inline constexpr std::size_t FOOTER_STRIP_BYTES = FOOTER_ROWS * TEXT_ROW_BYTES; // 480
inline constexpr std::size_t FOOTER_OFFSET = cell_offset(FOOTER_FIRST_ROW, 0);  // 3520
// An item box is 16 cells by 7 rows, kept at the screen's row stride: box row k starts at byte
// k*160, and the bytes between its rows are blank cells.
inline constexpr std::size_t ITEM_BOX_ROWS = 7;
inline constexpr std::size_t ITEM_BOX_COLUMNS = 16;
inline constexpr std::size_t ITEM_BOX_ROW_STRIDE = TEXT_ROW_BYTES;
inline constexpr std::size_t ITEM_BOX_BYTES =
    (ITEM_BOX_ROWS - 1) * ITEM_BOX_ROW_STRIDE + ITEM_BOX_COLUMNS * CELL_BYTES; // 992
// An article line is one screen row of characters.
inline constexpr std::size_t ARTICLE_LENGTH_BYTES = 2; // L, little-endian, before the text
inline constexpr std::size_t ARTICLE_LINE_BYTES = TEXT_COLUMNS;
inline constexpr std::size_t ARTICLE_MAX_LINES = 819;
inline constexpr std::size_t ARTICLE_ALIGNMENT = 16;
// A picture record is a whole palette, then the pixels of the 320x200 mode.
inline constexpr std::size_t PICTURE_PALETTE_BYTES = PALETTE_BYTES; // 768
inline constexpr std::size_t PICTURE_PIXEL_BYTES = GRAPHICS_PIXELS; // 64,000
inline constexpr std::size_t PICTURE_RECORD_BYTES = PICTURE_PALETTE_BYTES + PICTURE_PIXEL_BYTES;
inline constexpr std::size_t PICTURES = 2;

// One asset and the crc32 that the press computed over its stored bytes.
struct AssetChecksum {
    const char* name; // as the issue folder names it, e.g. "screens/main" or "articles/2-5"
    const std::uint8_t* bytes;
    std::size_t size;
    std::uint32_t crc32;
};

struct IssueAssets {
    const std::uint8_t* main_screen;                      // MainScreenImage, 4000 bytes
    const std::uint8_t* footer_strip;                     // FooterStrip, 480 bytes
    std::array<const std::uint8_t*, SECTIONS> item_boxes; // ItemBox of sections 1-5, 992 each
    const std::uint8_t* hidden_screen;                    // HiddenScreenImage, stored XOR-ed
    std::uint8_t hidden_screen_xor;                       // HIDDEN_SCREEN_XOR
    bool hidden_screen_ice; // bit 7 of the hidden screen is a bright background, not blink
    std::array<std::uint8_t, 4> hidden_sequence;         // HIDDEN_SEQUENCE, scan codes
    std::uint8_t* article_block;                         // the 28 records in table order
    std::size_t article_block_size;                      // bytes, fill included
    std::array<std::uint32_t, ARTICLES> article_offsets; // record n's first byte in the block
    std::array<const std::uint8_t*, PICTURES> pictures;  // PictureRecord 1 and 2
    const AssetChecksum* checksums;                      // every asset above
    std::size_t checksum_count;
    const char* name;    // issue.ini: name (package name)
    const char* title;   // issue.ini: title
    const char* version; // issue.ini: version
};

} // namespace textzine
