// layout.h -- where each byte of the generated assets goes
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "content/issue.h"
#include "press/bytes.h"

namespace textzine::press {

// The item box of section s (1-5), cut from the 80x7 boxes screen: box row k holds the 16 cells
// from column 16*(s-1) of screen row k at bytes k*160 to k*160+31; the bytes between rows are
// blank cells.
Bytes item_box(const Bytes& boxes_screen, std::size_t section);

// An article record: L (little-endian) and the L text bytes.
Bytes article_record(const Bytes& text);

// A record's room in the block: 2 + L, then zero fill up to the next multiple of 16.
std::size_t article_slot_bytes(std::size_t text_bytes);

struct ArticleBlock {
    Bytes bytes;
    std::array<std::uint32_t, ARTICLES> offsets{};
};

// The 28 records one after another in table order, each starting at a multiple of 16.
ArticleBlock article_block(const std::array<Bytes, ARTICLES>& texts);

// Record n (0-27) belongs to section n / 7 + 1, entry n % 7 + 1.
std::size_t article_section(std::size_t n);
std::size_t article_entry(std::size_t n);
// Its name in the issue folder and in messages: "S-E".
std::string article_name(std::size_t n);

} // namespace textzine::press
