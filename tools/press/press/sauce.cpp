// sauce.cpp -- finding and reading a SAUCE record
#include "press/sauce.h"

#include <algorithm>
#include <string_view>

namespace textzine::press {

namespace {

// Writes a SAUCE record and splits one off the end of a file. Both directions use the same field
// offsets, and numbers are stored low byte first. The split works backwards from the end of the
// file: the record, then the comment block if the record counts any lines, then the limit that
// FileSize sets on what remains.
constexpr std::string_view SAUCE_ID = "SAUCE";
constexpr std::string_view COMMENT_ID = "COMNT";

// Field offsets inside the 128-byte record.
constexpr std::size_t FILE_SIZE_AT = 90;
constexpr std::size_t DATA_TYPE_AT = 94;
constexpr std::size_t FILE_TYPE_AT = 95;
constexpr std::size_t TINFO1_AT = 96;
constexpr std::size_t TINFO2_AT = 98;
constexpr std::size_t COMMENTS_AT = 104;
constexpr std::size_t FLAGS_AT = 105;
constexpr std::size_t FONT_NAME_AT = 106;
constexpr std::size_t VERSION_AT = 5;
constexpr std::size_t STRINGS_AT = 7; // Title, Author, Group and Date, blank-padded
constexpr std::string_view VERSION = "00";
constexpr std::string_view VGA_FONT_NAME = "IBM VGA";

// The length test comes first because the comparison reads as many bytes as the id has.
bool starts_with(ByteView bytes, std::string_view id) {
    return bytes.size() >= id.size() &&
           std::equal(id.begin(), id.end(), bytes.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

std::uint16_t u16(ByteView b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

std::uint32_t u32(ByteView b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 |
           static_cast<std::uint32_t>(b[at + 3]) << 24;
}

void put_u16(Bytes& b, std::size_t at, std::uint16_t value) {
    b[at] = static_cast<std::uint8_t>(value & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Writes no closing zero and checks no bounds; the text must fit its field.
void put_text(Bytes& b, std::size_t at, std::string_view text) {
    std::copy(text.begin(), text.end(), b.begin() + static_cast<long>(at));
}

} // namespace

Bytes sauce_record(const Sauce& sauce) {
    Bytes record(SAUCE_RECORD_BYTES, 0);
    put_text(record, 0, SAUCE_ID);
    put_text(record, VERSION_AT, VERSION);
    // Blanks bytes 7 to 89, up to the FileSize field; the numeric fields and the rest of the font
    // name keep the zeros the record starts with.
    std::fill(record.begin() + STRINGS_AT, record.begin() + FILE_SIZE_AT, ' ');
    // The low half goes first, so that u32 reads the same value back: 0x00012345 is stored as
    // 0x2345 at 90 and 0x0001 at 92.
    put_u16(record, FILE_SIZE_AT, static_cast<std::uint16_t>(sauce.file_size & 0xFFFF));
    put_u16(record, FILE_SIZE_AT + 2, static_cast<std::uint16_t>(sauce.file_size >> 16));
    record[DATA_TYPE_AT] = sauce.data_type;
    record[FILE_TYPE_AT] = sauce.file_type;
    put_u16(record, TINFO1_AT, sauce.tinfo1);
    put_u16(record, TINFO2_AT, sauce.tinfo2);
    record[COMMENTS_AT] = 0;
    record[FLAGS_AT] = sauce.flags;
    put_text(record, FONT_NAME_AT, VGA_FONT_NAME);
    return record;
}

SauceSplit split_sauce(ByteView bytes, FileReport& report) {
    // Starts as the answer for a file without a record: all bytes are data, and that is not an
    // error.
    SauceSplit split{bytes, std::nullopt, true, {}};
    if (bytes.size() < SAUCE_RECORD_BYTES) {
        return split;
    }
    const ByteView record = bytes.subspan(bytes.size() - SAUCE_RECORD_BYTES);
    if (!starts_with(record, SAUCE_ID)) {
        return split;
    }
    Sauce sauce;
    sauce.file_size = u32(record, FILE_SIZE_AT);
    sauce.data_type = record[DATA_TYPE_AT];
    sauce.file_type = record[FILE_TYPE_AT];
    sauce.tinfo1 = u16(record, TINFO1_AT);
    sauce.tinfo2 = u16(record, TINFO2_AT);
    sauce.comments = record[COMMENTS_AT];
    sauce.flags = record[FLAGS_AT];
    std::size_t data_size = bytes.size() - SAUCE_RECORD_BYTES;
    if (sauce.comments > 0) {
        // Two comment lines make a block of 5 + 2 * 64 = 133 bytes.
        const std::size_t block =
            SAUCE_COMMENT_ID_BYTES + sauce.comments * SAUCE_COMMENT_LINE_BYTES;
        // The size must be compared first: a block larger than the data would make the subtraction
        // wrap around.
        if (block > data_size || !starts_with(bytes.subspan(data_size - block), COMMENT_ID)) {
            report.whole_file("the SAUCE record names " + std::to_string(sauce.comments) +
                              " comment lines, but no COMNT block of that size precedes it");
            // The split then still holds the whole file as data and no record, so callers have to
            // look at ok.
            split.ok = false;
            return split;
        }
        data_size -= block;
    }
    // FileSize, where it is shorter, ends the data: what follows it up to the record (the end-of-
    // file mark, an editor's padding) is not part of the art.
    if (sauce.file_size > 0 && sauce.file_size < data_size) {
        // Taken before data_size shrinks: with 4001 bytes before the record and a FileSize of
        // 4000, the one byte at offset 4000 is left out.
        split.left_out = bytes.subspan(sauce.file_size, data_size - sauce.file_size);
        data_size = sauce.file_size;
    }
    split.data = bytes.first(data_size);
    split.sauce = sauce;
    return split;
}

} // namespace textzine::press
