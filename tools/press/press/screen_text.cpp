// screen_text.cpp -- the plain-text screen form: a size line, then [text], [fg] and [bg] blocks
#include "press/screen.h"

#include <array>
#include <optional>

#include "pc/cp437.h"
#include "press/text_lines.h"

namespace textzine::press {

namespace {

// Turns a plain-text screen into character and attribute pairs. The first line gives the height
// and may say that the blink bit means a bright background. The blocks then come in any order:
// characters go straight into the screen's cells, while the two colour planes are held as rows of
// digits and joined into attributes at the end. Once the first line has been accepted, faults are
// reported and reading goes on, so one run can show several. A screen comes back only if the error
// count has not risen; otherwise the result is an empty ParsedScreen.
constexpr std::string_view MAGIC = "textzine-screen";
constexpr std::string_view ICE_WORD = "ice";

// The values index BLOCK_HEADERS, block_lines and seen, so all of them must keep this order.
// BLOCKS is their length, not a block.
enum Block { TEXT, FG, BG, BLOCKS };
constexpr std::array<std::string_view, BLOCKS> BLOCK_HEADERS = {"[text]", "[fg]", "[bg]"};

// Only spaces at the end are forgiven: "[fg]  " is a header, " [fg]" is not. The row loop asks
// this of each line too, so a picture row that reads just "[fg]" ends its block.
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
        // Tested before the character is looked at, so anything in column 81, even a trailing
        // space, counts as a row that is too long.
        if (column == TEXT_COLUMNS) {
            report.error(line.number, column + 1,
                         "row has more than " + std::to_string(TEXT_COLUMNS) + " hex digits");
            return false;
        }
        const auto digit = hex_digit(line.text[pos]);
        if (!digit) {
            // Each digit so far was one byte, so pos is at the first byte of the offending
            // character and decoding there can name it whole.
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

// Writes the character byte of each cell and leaves the attribute byte alone. A short row keeps
// what blank_screen put in its remaining cells; a row that is too long writes nothing.
bool read_text_row(const TextLine& line, FileReport& report, std::size_t row,
                   ParsedScreen& screen) {
    Bytes codes;
    const bool clean = decode_cp437_line(line, report, codes, SCREEN_NULL_SYMBOL);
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

// "80x25" as a height, when it is one of a screen: 1 to MAX_FREE_ROWS rows.
std::optional<std::size_t> screen_size(std::string_view text) {
    // The cap on the length keeps the sum below from overflowing on a long string of digits.
    // "80x25" leaves "25", which gives 2, then 2 * 10 + 5 = 25.
    const std::string prefix = std::to_string(TEXT_COLUMNS) + "x";
    if (!text.starts_with(prefix) || text.size() == prefix.size() ||
        text.size() > prefix.size() + std::to_string(MAX_FREE_ROWS).size()) {
        return std::nullopt;
    }
    std::size_t rows = 0;
    for (const char c : text.substr(prefix.size())) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        rows = rows * 10 + static_cast<std::size_t>(c - '0');
    }
    if (rows == 0 || rows > MAX_FREE_ROWS) {
        return std::nullopt;
    }
    return rows;
}

// "80xN", the size line of a screen of any height.
std::string size_of_any_rows() {
    return std::to_string(TEXT_COLUMNS) + "xN";
}

std::string_view trimmed(std::string_view text) {
    while (text.starts_with(' ')) {
        text.remove_prefix(1);
    }
    while (text.ends_with(' ')) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

ParsedScreen parse_screen_text(ByteView bytes, std::size_t rows, FileReport& report) {
    const std::string_view text = skip_bom(as_text(bytes));
    if (!check_text_file(text, true, report)) {
        return {};
    }
    const std::vector<TextLine> lines = split_lines(text);
    const std::size_t errors_before = report.errors();
    const auto size_of = [](std::size_t n) {
        return std::to_string(TEXT_COLUMNS) + "x" + std::to_string(n);
    };
    const std::string expected = rows == ROWS_FROM_FILE ? size_of_any_rows() : size_of(rows);

    std::size_t at = 0;
    if (lines.empty() || !lines[0].text.starts_with(MAGIC)) {
        report.whole_file("the first line must be '" + std::string(MAGIC) + " " + expected + "'");
        return {};
    }
    // The size, then optionally the word that says bit 7 of [bg] is a bright background.
    const std::string_view first_line = lines[0].text;
    // Works by pointer distance, so part must be a view into first_line, as the results of trimmed
    // and substr are; a copied string would give a meaningless column.
    const auto column_of = [&](std::string_view part) {
        return static_cast<std::size_t>(part.data() - first_line.data()) + 1;
    };
    std::string_view declared = trimmed(first_line.substr(MAGIC.size()));
    bool ice = false;
    // "80x25  ice" splits into declared "80x25" and word "ice". Everything after the first space
    // is one word, so "ice ice" is refused.
    if (const std::size_t space = declared.find(' '); space != std::string_view::npos) {
        const std::string_view word = trimmed(declared.substr(space));
        declared = declared.substr(0, space);
        if (word == ICE_WORD) {
            ice = true;
        } else {
            report.error(1, column_of(word),
                         "after the size only '" + std::string(ICE_WORD) + "' may follow, not '" +
                             std::string(word) + "'");
        }
    }
    const auto size = screen_size(declared);
    // From here on rows is a real height. When the caller gave one, the file's size must match it
    // as text, and a mismatch is reported while the blocks are still read at the caller's height.
    if (rows == ROWS_FROM_FILE) {
        if (!size) {
            report.whole_file("the size must be " + size_of_any_rows() + ", with N from 1 to " +
                              std::to_string(MAX_FREE_ROWS) + " rows, not '" +
                              std::string(declared) + "'");
            return {};
        }
        rows = *size;
    } else if (declared != size_of(rows)) {
        report.error(1, column_of(declared),
                     "this screen is " + size_of(rows) + ", not '" + std::string(declared) + "'");
    }
    ++at;

    ParsedScreen screen = blank_screen(rows);
    // These point into screen, so it must stay where it is until the blocks are read.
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
        // A second block is still read, replacing the line numbers and digits of the first, so
        // that its rows are not each reported as stray lines.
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
            // Inside a block every line is a row: empty lines and those starting with '#' are
            // skipped only between blocks. An empty line is thus a blank row of [text], but a row
            // with 0 digits, and so an error, in [fg] or [bg].
            const TextLine& row_line = lines[at++];
            const std::size_t row = numbers.size();
            numbers.push_back(row_line.number);
            if (*block == TEXT) {
                read_text_row(row_line, report, row, screen);
            } else {
                HexRow digits{};
                // The result can be ignored because the fault is already in the report. The row is
                // stored even so, to keep the plane's index in step with the row number.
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
    // Compared with the count at the start, since the report may already hold errors. The loop
    // below indexes both planes without checks and relies on this return for a block that is
    // missing or short.
    if (report.errors() != errors_before) {
        return {};
    }
    screen.ice_colours = ice;
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < TEXT_COLUMNS; ++c) {
            // The [bg] digit is the attribute's whole high half, the blink bit included.
            const auto attribute =
                static_cast<std::uint8_t>(planes[1][r][c] << BACKGROUND_SHIFT | planes[0][r][c]);
            // The character sits at the cell's offset and its attribute in the byte after. A [bg]
            // digit 1 over an [fg] digit E gives 0x1E.
            screen.cells[cell_offset(r, c) + 1] = attribute;
        }
    }
    return screen;
}

} // namespace textzine::press
