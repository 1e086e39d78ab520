// text_lines.h -- the lines of a text file, and UTF-8 text mapped to code page 437
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "press/bytes.h"
#include "press/messages.h"

namespace textzine::press {

struct TextLine {
    std::size_t number;    // from 1
    std::string_view text; // without its line end
};

// Drops a leading UTF-8 byte order mark.
std::string_view skip_bom(std::string_view text);

// Faults of a text file as a whole, looked for before its lines are read: a CR that is not part of
// a CR LF (lines that end in CR alone would all run together as one), named once, where the
// first stands; and in UTF-8 text (utf8 set), every byte order mark after the start, which two
// files joined together leave behind. Columns count characters, or bytes where utf8 is not set.
// Returns whether there was none; a parser stops at a fault here.
bool check_text_file(std::string_view text, bool utf8, FileReport& report);

// Splits at LF, dropping a CR just before it; a final line end does not add a line.
std::vector<TextLine> split_lines(std::string_view text);

inline std::string_view as_text(ByteView bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Maps a line of UTF-8 text to code page 437 codes, appending one code per character to out.
// Tabs, control characters, invalid UTF-8 and characters with no code page 437 form are
// reported at their column (characters counted from 1); returns whether the line was clean.
// A null_symbol other than 0 stands for code 0x00, which has no character of its own.
bool decode_cp437_line(const TextLine& line, FileReport& report, Bytes& out,
                       char32_t null_symbol = 0);

// "'é' (U+00E9)": a character as messages show it; one that shows nothing or looks like a plain
// space is named instead: "an em space (U+2003)", "a zero-width space (U+200B)".
std::string describe_code_point(char32_t code_point);

// What to write instead of a character that word processors and web pages put into text, where
// code page 437 has no form for it, or has it only as the symbol of a control code, which text
// may not hold: "write '--'", "write a plain space", "delete it". Empty for other characters.
std::string plain_text_advice(char32_t code_point);

// UTF-8 text as code page 437 codes, for text drawn on a screen or a picture: each character by
// its own code (the symbols of the control codes included), or else by the plain text that the
// advice above names ("--" for an em dash). Nothing, with the first character that has neither
// in `lacking`, otherwise; U+FFFD stands for invalid UTF-8.
std::optional<std::string> to_cp437_text(std::string_view utf8, char32_t& lacking);

} // namespace textzine::press
