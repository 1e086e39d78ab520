// sauce.h -- the SAUCE record that text-mode art files carry at their end
#pragma once

#include <cstdint>
#include <optional>

#include "press/bytes.h"
#include "press/messages.h"

namespace textzine::press {

inline constexpr std::size_t SAUCE_RECORD_BYTES = 128;
inline constexpr std::size_t SAUCE_COMMENT_LINE_BYTES = 64;
inline constexpr std::size_t SAUCE_COMMENT_ID_BYTES = 5; // "COMNT"

inline constexpr std::uint8_t SAUCE_CHARACTER = 1;      // DataType: character-based art
inline constexpr std::uint8_t SAUCE_ASCII = 0;          // FileTypes of character art: plain text,
inline constexpr std::uint8_t SAUCE_ANSI = 1;           // ANSI,
inline constexpr std::uint8_t SAUCE_ANSIMATION = 2;     // and ANSI drawn as an animation
inline constexpr std::uint8_t SAUCE_BINARY_TEXT = 5;    // DataType: raw character/attribute pairs
inline constexpr std::uint8_t SAUCE_XBIN = 6;           // DataType: XBin
inline constexpr std::uint8_t SAUCE_ICE_COLOURS = 0x01; // TFlags bit 0
inline constexpr std::uint8_t SAUCE_NINE_PIXEL_LETTERS = 0x04; // TFlags bits 1-2: 10

struct Sauce {
    std::uint32_t file_size = 0; // the data's bytes before the record, the end-of-file mark not
                                 // counted
    std::uint8_t data_type = 0;
    std::uint8_t file_type = 0;
    std::uint16_t tinfo1 = 0; // character art: the width in columns
    std::uint16_t tinfo2 = 0; // character art: the height in rows
    std::uint8_t comments = 0;
    std::uint8_t flags = 0;
};

struct SauceSplit {
    ByteView data; // the file without its SAUCE record and comment block
    std::optional<Sauce> sauce;
    bool ok = true; // false when the record's comment count does not fit the file
    // What a FileSize shorter than the data leaves out before the comments and the record: the
    // end-of-file mark, or, in art edited since the record was written, the art's last bytes.
    ByteView left_out;
};

// Finds a SAUCE record at the end of the bytes. The comment count is checked against the file:
// a count whose COMNT block would start before the file, or that finds no COMNT there, is an
// error, reported whole-file. A FileSize shorter than what precedes the record ends the data.
SauceSplit split_sauce(ByteView bytes, FileReport& report);

// The 128 bytes of a record with these fields, no comments, blank title, author, group and
// date, and the VGA font's name.
Bytes sauce_record(const Sauce& sauce);

} // namespace textzine::press
