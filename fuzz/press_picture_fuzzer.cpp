// press_picture_fuzzer.cpp -- any bytes as a picture file: a picture record or clear messages
//
// Each chunk's CRC is put right before parsing, so that mutations reach libpng's chunk readers
// and the press's checks instead of stopping at the first CRC error. A record is 768 palette bytes
// of 6-bit levels and 64,000 pixel indices. libpng's own limits and the press's size check must
// refuse huge declared sizes before anything is allocated for them; the fuzzing run's
// -malloc_limit_mb makes any large allocation a finding.
#include <cstddef>
#include <cstdint>
#include <vector>
#include <zlib.h>

#include "content/issue.h"
#include "press/picture.h"
#include "press_checks.h"

using namespace textzine;
using namespace textzine::fuzzing;

namespace {

constexpr std::size_t SIGNATURE_BYTES = 8;
constexpr std::size_t LENGTH_BYTES = 4;
constexpr std::size_t TYPE_BYTES = 4;
constexpr std::size_t CRC_BYTES = 4;

std::uint32_t big_endian(const std::uint8_t* at) {
    return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 |
           std::uint32_t{at[3]};
}

// The CRC of every whole chunk, over its type and data, made right.
TEXTZINE_NO_COVERAGE void mend_chunk_crcs(std::vector<std::uint8_t>& png) {
    std::size_t at = SIGNATURE_BYTES;
    while (at + LENGTH_BYTES + TYPE_BYTES + CRC_BYTES <= png.size()) {
        const std::size_t length = big_endian(&png[at]);
        if (length > png.size() - at - LENGTH_BYTES - TYPE_BYTES - CRC_BYTES) {
            return;
        }
        const std::uint8_t* typed = &png[at + LENGTH_BYTES];
        const auto crc = static_cast<std::uint32_t>(
            crc32(crc32(0L, Z_NULL, 0), typed, static_cast<uInt>(TYPE_BYTES + length)));
        std::uint8_t* out = &png[at + LENGTH_BYTES + TYPE_BYTES + length];
        for (std::size_t i = 0; i < CRC_BYTES; ++i) {
            out[i] = static_cast<std::uint8_t>(crc >> (8 * (CRC_BYTES - 1 - i)));
        }
        at += LENGTH_BYTES + TYPE_BYTES + length + CRC_BYTES;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> png(data, data + size);
    mend_chunk_crcs(png);
    press::Report report;
    press::FileReport file(report, FUZZ_FILE);
    const auto picture = press::parse_picture(png, file);
    check_messages(report, file);
    check_outcome(picture.has_value(), file);
    if (!picture) {
        return 0;
    }
    require(picture->record.size() == PICTURE_RECORD_BYTES, "a record of the wrong size");
    for (std::size_t i = 0; i < PICTURE_PALETTE_BYTES; ++i) {
        require(picture->record[i] <= DAC_MAX_LEVEL, "a palette level above the DAC's");
    }
    require(picture->palette_entries >= 1 && picture->palette_entries <= PALETTE_ENTRIES,
            "a palette of no entries or more than the DAC holds");
    require(picture->entries_used <= picture->palette_entries,
            "the pixels use more entries than the palette has");
    for (std::size_t i = PICTURE_PALETTE_BYTES; i < PICTURE_RECORD_BYTES; ++i) {
        require(picture->record[i] < picture->palette_entries,
                "a pixel names an entry past the palette");
    }
    return 0;
}
