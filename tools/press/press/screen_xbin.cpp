// screen_xbin.cpp -- XBin screens: the 16 PC colours and the PC font, compressed or not
#include "press/screen.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "pc/graphics_mode.h"
#include "press/sauce.h"

namespace textzine::press {

namespace {

constexpr std::string_view XBIN_ID = "XBIN\x1A";
constexpr std::size_t HEADER_BYTES = 11;
constexpr std::size_t WIDTH_AT = 5;
constexpr std::size_t HEIGHT_AT = 7;
constexpr std::size_t FONT_SIZE_AT = 9;
constexpr std::size_t FLAGS_AT = 10;
constexpr std::size_t XBIN_PALETTE_BYTES = TEXT_COLOUR_LEVELS.size(); // 16 colours of 3 levels

constexpr std::uint8_t FLAG_PALETTE = 0x01;
constexpr std::uint8_t FLAG_FONT = 0x02;
constexpr std::uint8_t FLAG_COMPRESSED = 0x04;
constexpr std::uint8_t FLAG_ICE = 0x08;
constexpr std::uint8_t FLAG_512_CHARACTERS = 0x10;

// Compressed data: runs of 1 to 64 cells, each introduced by type << 6 | (count - 1).
enum RunType { NO_COMPRESSION = 0, SAME_CHARACTER = 1, SAME_ATTRIBUTE = 2, SAME_CELL = 3 };

// Fills cells (width * height pairs) from data; false when the data ends too soon.
bool decompress(ByteView data, std::size_t& at, Bytes& cells) {
    std::size_t out = 0;
    while (out < cells.size()) {
        if (at >= data.size()) {
            return false;
        }
        const std::uint8_t code = data[at++];
        const auto type = static_cast<RunType>(code >> 6);
        const std::size_t count = std::size_t{code & 0x3Fu} + 1;
        std::uint8_t character = 0;
        std::uint8_t attribute = 0;
        if (type == SAME_CHARACTER || type == SAME_CELL) {
            if (at >= data.size()) {
                return false;
            }
            character = data[at++];
        }
        if (type == SAME_ATTRIBUTE || type == SAME_CELL) {
            if (at >= data.size()) {
                return false;
            }
            attribute = data[at++];
        }
        for (std::size_t n = 0; n < count && out < cells.size(); ++n, out += CELL_BYTES) {
            if (type == NO_COMPRESSION || type == SAME_ATTRIBUTE) {
                if (at >= data.size()) {
                    return false;
                }
                character = data[at++];
            }
            if (type == NO_COMPRESSION || type == SAME_CHARACTER) {
                if (at >= data.size()) {
                    return false;
                }
                attribute = data[at++];
            }
            cells[out] = character;
            cells[out + 1] = attribute;
        }
    }
    return true;
}

} // namespace

ParsedScreen parse_screen_xbin(ByteView bytes, std::size_t rows, FileReport& report) {
    const SauceSplit split = split_sauce(bytes, report);
    if (!split.ok) {
        return {};
    }
    const ByteView data = split.data;
    if (data.size() < HEADER_BYTES ||
        !std::equal(XBIN_ID.begin(), XBIN_ID.end(), data.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; })) {
        report.whole_file("not an XBin file: it does not start with 'XBIN' and 0x1A");
        return {};
    }
    const std::size_t width = data[WIDTH_AT] | data[WIDTH_AT + 1] << 8;
    const std::size_t height = data[HEIGHT_AT] | data[HEIGHT_AT + 1] << 8;
    const std::uint8_t flags = data[FLAGS_AT];
    std::size_t at = HEADER_BYTES;
    if (width != TEXT_COLUMNS) {
        report.whole_file("the XBin is " + std::to_string(width) + " columns wide; screens are " +
                          std::to_string(TEXT_COLUMNS) + " columns wide");
        return {};
    }
    if (height > rows) {
        report.whole_file("the XBin is " + std::to_string(height) +
                          " rows high, taller than the screen's " + std::to_string(rows));
        return {};
    }
    if (flags & FLAG_512_CHARACTERS) {
        report.whole_file("the XBin uses 512 characters; the PC text mode shows 256");
        return {};
    }
    if (flags & FLAG_PALETTE) {
        if (data.size() < at + XBIN_PALETTE_BYTES ||
            // A palette block holding exactly the 16 text colours is accepted.
            !std::equal(TEXT_COLOUR_LEVELS.begin(), TEXT_COLOUR_LEVELS.end(), data.begin() + at)) {
            report.whole_file("the XBin carries a palette of its own; the magazine shows the "
                              "16 standard PC colours: save it without a palette");
            return {};
        }
        at += XBIN_PALETTE_BYTES;
    }
    if (flags & FLAG_FONT) {
        report.whole_file("the XBin carries a font of its own (" +
                          std::to_string(data[FONT_SIZE_AT]) +
                          " lines high); the magazine shows the PC font: save it without a font");
        return {};
    }
    ParsedScreen screen = blank_screen(rows);
    screen.ice_colours = (flags & FLAG_ICE) != 0;
    Bytes cells(width * height * CELL_BYTES);
    if (flags & FLAG_COMPRESSED) {
        if (!decompress(data, at, cells)) {
            report.whole_file("the XBin's compressed data ends before its last cell");
            return {};
        }
    } else {
        if (data.size() - at < cells.size()) {
            report.whole_file("the XBin's data ends before its last cell");
            return {};
        }
        std::copy_n(data.begin() + at, cells.size(), cells.begin());
    }
    std::copy(cells.begin(), cells.end(), screen.cells.begin());
    return screen;
}

} // namespace textzine::press
