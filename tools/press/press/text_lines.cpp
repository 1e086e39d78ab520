// text_lines.cpp -- line splitting and the UTF-8 to code page 437 step of the text forms
#include "press/text_lines.h"

#include <cstdio>
#include <string>

#include "pc/cp437.h"

namespace textzine::press {

namespace {
constexpr std::string_view BOM = "\xEF\xBB\xBF";
constexpr char32_t TAB = 0x09;
} // namespace

std::string_view skip_bom(std::string_view text) {
    return text.starts_with(BOM) ? text.substr(BOM.size()) : text;
}

std::vector<TextLine> split_lines(std::string_view text) {
    std::vector<TextLine> lines;
    std::size_t number = 1;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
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

bool check_text_file(std::string_view text, bool utf8, FileReport& report) {
    bool clean = true;
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t pos = 0; pos < text.size(); ++column) {
        if (utf8 && text.substr(pos).starts_with(BOM)) {
            report.error(line, column,
                         "a byte order mark in the middle of the file; only its very start may "
                         "hold one");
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
    if (code_point < 0x20 || code_point == 0x7F) {
        return number;
    }
    std::string text = "'";
    append_utf8(text, code_point);
    return text + "' (" + number + ")";
}

bool decode_cp437_line(const TextLine& line, FileReport& report, Bytes& out, char32_t null_symbol) {
    bool clean = true;
    std::size_t column = 1;
    for (std::size_t pos = 0; pos < line.text.size(); ++column) {
        const Utf8Step step = decode_utf8(line.text, pos);
        pos += step.length;
        if (!step.ok) {
            const auto byte = static_cast<unsigned char>(line.text[pos - step.length]);
            report.error(line.number, column, "invalid UTF-8 (byte " + hex_byte(byte) + ")");
            clean = false;
        } else if (step.code_point == TAB) {
            report.error(line.number, column, "tab character: expand tabs to spaces");
            clean = false;
        } else if (step.code_point < 0x20 || step.code_point == 0x7F) {
            report.error(line.number, column,
                         "control character " + describe_code_point(step.code_point));
            clean = false;
        } else if (null_symbol != 0 && step.code_point == null_symbol) {
            out.push_back(0x00);
            continue;
        } else if (const auto code = unicode_to_cp437(step.code_point)) {
            out.push_back(*code);
            continue;
        } else {
            report.error(line.number, column,
                         describe_code_point(step.code_point) + " has no code page 437 form");
            clean = false;
        }
        out.push_back(0x20); // keeps the columns of later characters in place
    }
    return clean;
}

} // namespace textzine::press
