// screen_text.cpp -- the plain-text screen form: a size line, then [text], [fg] and [bg] blocks
#include "press/screen.h"

#include <array>
#include <optional>

#include "pc/cp437.h"
#include "press/text_lines.h"

namespace textzine::press {

namespace {

constexpr std::string_view MAGIC = "textzine-screen";

enum Block { TEXT, FG, BG, BLOCKS };
constexpr std::array<std::string_view, BLOCKS> BLOCK_HEADERS = {"[text]", "[fg]", "[bg]"};

std::optional<Block> block_header(std::string_view line) {
    while (line.ends_with(' ')) {
        line.remove_suffix(1);
    }
    for (std::size_t b = 0; b < BLOCKS; ++b) {
        if (line == BLOCK_HEADERS[b]) {
            return static_cast<Block>(b);
        }
    }
    return std::nullopt;
}

std::optional<unsigned> hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<unsigned>(c - '0');
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<unsigned>(c - 'A' + 10);
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<unsigned>(c - 'a' + 10);
    }
    return std::nullopt;
}

// One row of a hex plane: exactly 80 digits, one per cell.
using HexRow = std::array<std::uint8_t, TEXT_COLUMNS>;

bool read_hex_row(const TextLine& line, FileReport& report, HexRow& out) {
    std::size_t column = 0;
    for (std::size_t pos = 0; pos < line.text.size(); ++column) {
        if (column == TEXT_COLUMNS) {
            report.error(line.number, column + 1,
                         "row has more than " + std::to_string(TEXT_COLUMNS) + " hex digits");
            return false;
        }
        const auto digit = hex_digit(line.text[pos]);
        if (!digit) {
            const Utf8Step step = decode_utf8(line.text, pos);
            report.error(line.number, column + 1,
                         (step.ok ? describe_code_point(step.code_point) : "invalid UTF-8") +
                             " is not a hex digit");
            return false;
        }
        out[column] = static_cast<std::uint8_t>(*digit);
        ++pos;
    }
    if (column < TEXT_COLUMNS) {
        report.error(line.number, column + 1,
                     "row has " + std::to_string(column) + " hex digits; it needs " +
                         std::to_string(TEXT_COLUMNS));
        return false;
    }
    return true;
}

bool read_text_row(const TextLine& line, FileReport& report, std::size_t row,
                   ParsedScreen& screen) {
    Bytes codes;
    const bool clean = decode_cp437_line(line, report, codes);
    if (codes.size() > TEXT_COLUMNS) {
        report.error(line.number, TEXT_COLUMNS + 1,
                     "row has " + std::to_string(codes.size()) + " characters; at most " +
                         std::to_string(TEXT_COLUMNS) + " fit");
        return false;
    }
    for (std::size_t c = 0; c < codes.size(); ++c) {
        screen.cells[cell_offset(row, c)] = codes[c];
    }
    return clean;
}

} // namespace

ParsedScreen parse_screen_text(ByteView bytes, std::size_t rows, FileReport& report) {
    const std::string_view text = skip_bom(as_text(bytes));
    if (!check_text_file(text, true, report)) {
        return {};
    }
    const std::vector<TextLine> lines = split_lines(text);
    const std::string size = std::to_string(TEXT_COLUMNS) + "x" + std::to_string(rows);
    const std::size_t errors_before = report.errors();

    std::size_t at = 0;
    if (lines.empty() || !lines[0].text.starts_with(MAGIC)) {
        report.whole_file("the first line must be '" + std::string(MAGIC) + " " + size + "'");
        return {};
    }
    std::string_view declared = lines[0].text.substr(MAGIC.size());
    while (declared.starts_with(' ')) {
        declared.remove_prefix(1);
    }
    while (declared.ends_with(' ')) {
        declared.remove_suffix(1);
    }
    if (declared != size) {
        report.error(1, MAGIC.size() + 2,
                     "this screen is " + size + ", not '" + std::string(declared) + "'");
    }
    ++at;

    ParsedScreen screen = blank_screen(rows);
    std::array<std::vector<std::size_t>*, BLOCKS> block_lines = {
        &screen.text_lines, &screen.fg_lines, &screen.bg_lines};
    std::array<bool, BLOCKS> seen{};
    std::array<std::vector<HexRow>, 2> planes; // fg, bg

    while (at < lines.size()) {
        const TextLine& line = lines[at++];
        if (line.text.empty() || line.text.starts_with('#')) {
            continue;
        }
        const auto block = block_header(line.text);
        if (!block) {
            report.error(line.number, 1, "expected [text], [fg] or [bg]");
            continue;
        }
        if (seen[*block]) {
            report.error(line.number, 1,
                         "a second " + std::string(BLOCK_HEADERS[*block]) + " block");
        }
        seen[*block] = true;
        std::vector<std::size_t>& numbers = *block_lines[*block];
        numbers.clear();
        auto* plane = *block == TEXT ? nullptr : &planes[*block == FG ? 0 : 1];
        if (plane) {
            plane->clear();
        }
        // A block's rows are the lines that follow it, up to the next block header.
        while (numbers.size() < rows && at < lines.size() && !block_header(lines[at].text)) {
            const TextLine& row_line = lines[at++];
            const std::size_t row = numbers.size();
            numbers.push_back(row_line.number);
            if (*block == TEXT) {
                read_text_row(row_line, report, row, screen);
            } else {
                HexRow digits{};
                read_hex_row(row_line, report, digits);
                plane->push_back(digits);
            }
        }
        if (numbers.size() < rows) {
            report.error(line.number, 1,
                         "the " + std::string(BLOCK_HEADERS[*block]) + " block has " +
                             std::to_string(numbers.size()) + " rows; this screen has " +
                             std::to_string(rows));
        }
    }
    for (std::size_t b = 0; b < BLOCKS; ++b) {
        if (!seen[b]) {
            report.whole_file("the " + std::string(BLOCK_HEADERS[b]) + " block is missing");
        }
    }
    if (report.errors() != errors_before) {
        return {};
    }
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < TEXT_COLUMNS; ++c) {
            // The [bg] digit is the attribute's whole high half, the blink bit included.
            const auto attribute =
                static_cast<std::uint8_t>(planes[1][r][c] << BACKGROUND_SHIFT | planes[0][r][c]);
            screen.cells[cell_offset(r, c) + 1] = attribute;
        }
    }
    return screen;
}

} // namespace textzine::press
