// articles.h -- article records and the table that finds them
#pragma once

#include <cstddef>
#include <cstdint>

#include "content/issue.h"

namespace textzine {

// One article record: a 2-byte little-endian text length L, then L bytes of 80-column lines.
// The record is the stored one, not a copy: the export writes its line ends into it.
struct ArticleRecord {
    std::uint8_t* bytes = nullptr; // byte 0 of the record
    std::size_t capacity = 0;      // bytes that belong to the record, fill included

    // L as stored.
    std::uint16_t stored_length() const {
        return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
    }
    // L as the viewer and the export use it: the stored length, cut to whole lines that lie
    // inside the record. Records from the press always keep L as stored; only a damaged or
    // hand-made record is cut.
    std::uint16_t text_length() const;
    std::uint8_t* text() const { return bytes + ARTICLE_LENGTH_BYTES; }
};

// The record of section 1-4, entry 1-7: record 7*(section-1)+entry in stored order.
ArticleRecord find_article(const IssueAssets& issue, std::size_t section, std::size_t entry);

} // namespace textzine
