// layout.cpp -- cutting the item boxes and laying out the article block
#include "press/layout.h"

#include <algorithm>

#include "content/screen_layout.h"

namespace textzine::press {

Bytes item_box(const Bytes& boxes_screen, std::size_t section) {
    Bytes box(ITEM_BOX_BYTES);
    // Every cell is blanked first because the copy below fills only 32 of each 160 bytes. The gaps
    // must still be character and attribute pairs, not zero bytes.
    for (std::size_t i = 0; i < box.size(); i += CELL_BYTES) {
        box[i] = BLANK_CHAR;
        box[i + 1] = BLANK_ATTR;
    }
    for (std::size_t k = 0; k < ITEM_BOX_ROWS; ++k) {
        // The section must be 1-5 and the screen must hold all the rows; neither is checked here.
        const auto from =
            boxes_screen.begin() + static_cast<long>(cell_offset(k, section_first_column(section)));
        std::copy_n(from, ITEM_BOX_COLUMNS * CELL_BYTES,
                    box.begin() + static_cast<long>(k * ITEM_BOX_ROW_STRIDE));
    }
    return box;
}

Bytes article_record(const Bytes& text) {
    Bytes record;
    record.reserve(ARTICLE_LENGTH_BYTES + text.size());
    // L counts the text alone, not its own two bytes: 300 bytes of text give 2C 01. Two bytes
    // limit a text to 65535.
    record.push_back(static_cast<std::uint8_t>(text.size() & 0xFF));
    record.push_back(static_cast<std::uint8_t>(text.size() >> 8));
    record.insert(record.end(), text.begin(), text.end());
    return record;
}

std::size_t article_slot_bytes(std::size_t text_bytes) {
    const std::size_t used = ARTICLE_LENGTH_BYTES + text_bytes;
    // Rounds up in whole units: 100 text bytes use 102, and (102 + 15) / 16 * 16 is 112. A text of
    // 14 fills 16 exactly, with no padding.
    return (used + ARTICLE_ALIGNMENT - 1) / ARTICLE_ALIGNMENT * ARTICLE_ALIGNMENT;
}

ArticleBlock article_block(const std::array<Bytes, ARTICLES>& texts) {
    ArticleBlock block;
    for (std::size_t n = 0; n < ARTICLES; ++n) {
        block.offsets[n] = static_cast<std::uint32_t>(block.bytes.size());
        const Bytes record = article_record(texts[n]);
        block.bytes.insert(block.bytes.end(), record.begin(), record.end());
        // The slot is at least as long as the record, so this only pads, which puts the next
        // offset on a multiple of 16.
        block.bytes.resize(block.offsets[n] + article_slot_bytes(texts[n].size()), 0);
    }
    return block;
}

std::size_t article_section(std::size_t n) {
    return n / ENTRIES + 1;
}
std::size_t article_entry(std::size_t n) {
    return n % ENTRIES + 1;
}

std::string article_name(std::size_t n) {
    return std::to_string(article_section(n)) + "-" + std::to_string(article_entry(n));
}

} // namespace textzine::press
