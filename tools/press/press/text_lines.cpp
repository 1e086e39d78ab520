// text_lines.cpp -- line splitting and the UTF-8 to code page 437 step of the text forms
#include "press/text_lines.h"

#include <cstdio>
#include <optional>
#include <string>

#include "pc/cp437.h"

namespace textzine::press {

namespace {
// Turns UTF-8 text into code page 437 bytes and words the messages for characters that do not fit.
// A parser drops the leading mark, checks the text as a whole, splits it into lines and then
// decodes each line, reporting faults by line and column. Text to be drawn takes another path,
// which substitutes plain text where a character has no code and gives up at the first one that
// has neither. Both paths draw on one table of replacements, the first for its advice and the
// second for its substitutes.
constexpr std::string_view BOM = "\xEF\xBB\xBF";
constexpr char32_t TAB = 0x09;

constexpr std::string_view APOSTROPHE = "write the plain apostrophe '";
constexpr std::string_view QUOTATION_MARK = "write the plain quotation mark \"";
constexpr std::string_view SPACE = "write a plain space";
constexpr std::string_view NOTHING = "delete it";

// What word processors, web pages and PDF files put into text, and the plain text that code page
// 437 has for it. A name is given where the character shows nothing, or looks like another; the
// advice where "write '<plain>'" would not say it well. A line separator has no plain text
// within a line.
struct PlainText {
    // An empty plain string and a missing one differ: with "" the character vanishes from drawn
    // text, while nullopt makes the conversion fail. An entry without plain text must carry its
    // own advice, because the default wording is built from the plain text.
    char32_t code_point;
    std::string_view name;
    std::optional<std::string_view> plain;
    std::string_view advice = {};
};
// Each character in a plain column must itself have a code page 437 code, since the conversion
// uses that code without testing for it. The search takes the first match, so a second entry for
// the same code point would never be reached.
constexpr PlainText PLAIN_TEXT[] = {
    {0x00A6, {}, "|"},
    {0x00A9, {}, "(C)"},
    {0x00AE, {}, "(R)"},
    {0x00B4, "an acute accent", "'", APOSTROPHE},
    {0x00BE, {}, "3/4"},
    {0x00D7, "a multiplication sign", "x"},
    {0x02BC, "a modifier letter apostrophe", "'", APOSTROPHE},
    {0x2002, "an en space", " ", SPACE},
    {0x2003, "an em space", " ", SPACE},
    {0x2004, "a three-per-em space", " ", SPACE},
    {0x2005, "a four-per-em space", " ", SPACE},
    {0x2006, "a six-per-em space", " ", SPACE},
    {0x2007, "a figure space", " ", SPACE},
    {0x2008, "a punctuation space", " ", SPACE},
    {0x2009, "a thin space", " ", SPACE},
    {0x200A, "a hair space", " ", SPACE},
    {0x200B, "a zero-width space", "", NOTHING},
    {0x200C, "a zero-width non-joiner", "", NOTHING},
    {0x200D, "a zero-width joiner", "", NOTHING},
    {0x2010, "a hyphen", "-"},
    {0x2011, "a non-breaking hyphen", "-"},
    {0x2012, "a figure dash", "-"},
    {0x2013, "an en dash", "-"},
    {0x2014, {}, "--"}, // em dash
    {0x2015, {}, "--"}, // horizontal bar
    {0x2018, {}, "'", APOSTROPHE},
    {0x2019, {}, "'", APOSTROPHE},
    {0x201A, {}, "'", APOSTROPHE},
    {0x201B, {}, "'", APOSTROPHE},
    {0x201C, {}, "\"", QUOTATION_MARK},
    {0x201D, {}, "\"", QUOTATION_MARK},
    {0x201E, {}, "\"", QUOTATION_MARK},
    {0x201F, {}, "\"", QUOTATION_MARK},
    {0x2022, {}, "∙", "write '∙' or '*'"}, // bullet: code 0x07 in code page 437
    {0x2023, {}, ">"},                     // triangular bullet
    {0x2026, {}, "..."},
    {0x2028, "a line separator", std::nullopt, "end the line there with a line end"},
    {0x2029, "a paragraph separator", std::nullopt, "end the line there with a line end"},
    {0x202F, "a narrow no-break space", " ", SPACE},
    {0x2032, "a prime", "'", APOSTROPHE},
    {0x2033, "a double prime", "\"", QUOTATION_MARK},
    {0x2039, {}, "<"},
    {0x203A, {}, ">"},
    {0x2043, "a hyphen bullet", "-"},
    {0x2044, "a fraction slash", "/"},
    {0x205F, "a medium mathematical space", " ", SPACE},
    {0x2060, "a word joiner", "", NOTHING},
    {0x20AC, {}, "EUR"},
    {0x2122, {}, "(TM)"},
    {0x2190, {}, "<-"},  // code 0x1B
    {0x2191, {}, "^"},   // code 0x18
    {0x2192, {}, "->"},  // code 0x1A
    {0x2193, {}, "v"},   // code 0x19
    {0x2194, {}, "<->"}, // code 0x1D
    {0x21D2, {}, "=>"},
    {0x2212, "a minus sign", "-"},
    {0x25B2, {}, "^"}, // code 0x1E
    {0x25BA, {}, ">"}, // code 0x10
    {0x25BC, {}, "v"}, // code 0x1F
    {0x25C4, {}, "<"}, // code 0x11
    {0x25CF, {}, "∙", "write '∙' or '*'"},
    {0x25E6, {}, "o"}, // white bullet
    {0xFB00, {}, "ff"},
    {0xFB01, {}, "fi"},
    {0xFB02, {}, "fl"},
    {0xFB03, {}, "ffi"},
    {0xFB04, {}, "ffl"},
};

const PlainText* plain_text(char32_t code_point) {
    for (const PlainText& entry : PLAIN_TEXT) {
        if (entry.code_point == code_point) {
            return &entry;
        }
    }
    return nullptr;
}

} // namespace

// Removes one mark at most; a second one directly after it stays in the text for check_text_file
// to report.
std::string_view skip_bom(std::string_view text) {
    return text.starts_with(BOM) ? text.substr(BOM.size()) : text;
}

std::vector<TextLine> split_lines(std::string_view text) {
    std::vector<TextLine> lines;
    std::size_t number = 1;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A CR is dropped only where an LF was found after it; on a last line without LF it stays
        // part of the text.
        if (end != std::string_view::npos && line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.push_back({number++, line});
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Expects text that has been through skip_bom, since a mark at position 0 is reported too. Invalid
// UTF-8 is passed over here without a report; decode_cp437_line names it later.
bool check_text_file(std::string_view text, bool utf8, FileReport& report) {
    bool clean = true;
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t pos = 0; pos < text.size(); ++column) {
        if (utf8 && text.substr(pos).starts_with(BOM)) {
            report.error(line, column,
                         "a byte order mark in the middle of the file; only its very start may "
                         "hold one");
            // The scan goes on after a stray mark, so each further one gets its own report,
            // whereas a lone CR ends the check at once.
            clean = false;
        } else if (text[pos] == '\r' && (pos + 1 == text.size() || text[pos + 1] != '\n')) {
            report.error(line, column, "CR line ends; save the file with LF or CR LF line ends");
            return false;
        } else if (text[pos] == '\n') {
            ++line;
            column = 0;
        }
        pos += utf8 ? decode_utf8(text, pos).length : 1;
    }
    return clean;
}

std::string describe_code_point(char32_t code_point) {
    char number[16];
    std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(code_point));
    // Control characters are given by number alone, so that a message never holds the raw
    // character: LF becomes "U+000A".
    if (code_point < 0x20 || code_point == 0x7F) {
        return number;
    }
    if (const PlainText* entry = plain_text(code_point); entry && !entry->name.empty()) {
        return std::string(entry->name) + " (" + number + ")";
    }
    std::string text = "'";
    append_utf8(text, code_point);
    return text + "' (" + number + ")";
}

std::string plain_text_advice(char32_t code_point) {
    const PlainText* entry = plain_text(code_point);
    if (!entry) {
        return {};
    }
    if (!entry->advice.empty()) {
        return std::string(entry->advice);
    }
    // Reached only by entries with no advice of their own, which all have plain text; U+FB01 gives
    // "write 'fi'".
    return "write '" + std::string(*entry->plain) + "'";
}

// The result can be longer or shorter than the text in characters: an em dash adds two codes and a
// zero-width space none. On success lacking is left as it was.
std::optional<std::string> to_cp437_text(std::string_view utf8, char32_t& lacking) {
    std::string out;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const Utf8Step step = decode_utf8(utf8, pos);
        pos += step.length;
        const auto code = step.ok ? unicode_to_cp437(step.code_point) : std::nullopt;
        const PlainText* entry = step.ok ? plain_text(step.code_point) : nullptr;
        // A character's own code comes before the table, so a replacement is used only where code
        // page 437 has no code for it.
        if (code) {
            out.push_back(static_cast<char>(*code));
        } else if (entry && entry->plain) {
            // The plain text is made of characters that code page 437 has.
            for (std::size_t at = 0; at < entry->plain->size();) {
                // Plain text is decoded rather than copied byte by byte, because the table also
                // holds '∙', which takes several bytes in UTF-8 but one code in the output.
                const Utf8Step plain = decode_utf8(*entry->plain, at);
                at += plain.length;
                out.push_back(static_cast<char>(*unicode_to_cp437(plain.code_point)));
            }
        } else {
            lacking = step.ok ? step.code_point : U'\uFFFD';
            return std::nullopt;
        }
    }
    return out;
}

// Appends one code for each decoding step, faulty ones included, and carries on after a fault so
// that a single pass reports all the faults of the line. When it returns false, out still holds
// the codes of the whole line, with spaces at the faults.
bool decode_cp437_line(const TextLine& line, FileReport& report, Bytes& out, char32_t null_symbol) {
    bool clean = true;
    std::size_t column = 1;
    for (std::size_t pos = 0; pos < line.text.size(); ++column) {
        const Utf8Step step = decode_utf8(line.text, pos);
        pos += step.length;
        if (!step.ok) {
            // pos has already moved past the bad sequence, so its first byte lies step.length
            // back.
            const auto byte = static_cast<unsigned char>(line.text[pos - step.length]);
            report.error(line.number, column, "invalid UTF-8 (byte " + hex_byte(byte) + ")");
            // Tested ahead of the control characters below, which would otherwise catch the tab as
            // well and report it without the advice to expand it.
            clean = false;
        } else if (step.code_point == TAB) {
            report.error(line.number, column, "tab character: expand tabs to spaces");
            clean = false;
        } else if (step.code_point < 0x20 || step.code_point == 0x7F) {
            report.error(line.number, column,
                         "control character " + describe_code_point(step.code_point));
            // Comes before the ordinary lookup, so the chosen symbol gives 0x00 even if it has a
            // code of its own. A real NUL in the text never gets this far, as the control
            // character test has already reported it.
            clean = false;
        } else if (null_symbol != 0 && step.code_point == null_symbol) {
            out.push_back(0x00);
            // Skips the filler space at the end of the loop body; the column still advances, since
            // the loop header counts it.
            continue;
        } else if (const auto code = unicode_to_cp437(step.code_point)) {
            out.push_back(*code);
            continue;
        } else {
            const std::string advice = plain_text_advice(step.code_point);
            report.error(line.number, column,
                         describe_code_point(step.code_point) + " has no code page 437 form" +
                             (advice.empty() ? "" : "; " + advice));
            clean = false;
        }
        out.push_back(0x20); // keeps the columns of later characters in place
    }
    return clean;
}

} // namespace textzine::press
