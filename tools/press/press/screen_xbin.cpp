// screen_xbin.cpp -- XBin screens: the 16 PC colours and the PC font, compressed or not
#include "press/screen.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "pc/graphics_mode.h"
#include "press/sauce.h"
#include "vga9_font.h"

namespace textzine::press {

namespace {

// Reads an XBin file into a ParsedScreen, taking its parts in file order: header, optional
// palette, optional font, then the cells, packed or plain. The position at moves past each
// optional part only after its length and content have been checked, so the cells are found
// wherever the flags put them. Palette and font are compared with the standard ones and then
// dropped, as the result has room for neither. The first fault found ends the reading with a
// report and an empty ParsedScreen.
constexpr std::size_t HEADER_BYTES = 11;
constexpr std::size_t WIDTH_AT = 5;
constexpr std::size_t HEIGHT_AT = 7;
constexpr std::size_t FONT_SIZE_AT = 9;
constexpr std::size_t FLAGS_AT = 10;
constexpr std::size_t XBIN_PALETTE_BYTES = TEXT_COLOUR_LEVELS.size(); // 16 colours of 3 levels

constexpr std::uint8_t FLAG_PALETTE = 0x01;
constexpr std::uint8_t FLAG_FONT = 0x02;
constexpr std::uint8_t FLAG_COMPRESSED = 0x04;
constexpr std::uint8_t FLAG_512_CHARACTERS = 0x10;

// Compressed data: runs of 1 to 64 cells, each introduced by type << 6 | (count - 1).
enum RunType { NO_COMPRESSION = 0, SAME_CHARACTER = 1, SAME_ATTRIBUTE = 2, SAME_CELL = 3 };

// Fills cells (width * height pairs) from data; false when the data ends too soon.
bool decompress(ByteView data, std::size_t& at, Bytes& cells) {
    // Counts bytes, not cells, and moves by CELL_BYTES; the size of cells must be a multiple of
    // that, since each step writes a pair.
    std::size_t out = 0;
    while (out < cells.size()) {
        if (at >= data.size()) {
            return false;
        }
        // 0x45 is type 1 with count 5 + 1 = 6: one character byte follows, then six attributes.
        // 0xC9 is type 3 with count 10: two more bytes fill ten cells.
        const std::uint8_t code = data[at++];
        const auto type = static_cast<RunType>(code >> 6);
        const std::size_t count = std::size_t{code & 0x3Fu} + 1;
        std::uint8_t character = 0;
        std::uint8_t attribute = 0;
        // A value shared by the whole run is read once here, before the cells; the loop below
        // reads those that change from cell to cell, character first.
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
        // Runs may cross from one row into the next. One that reaches beyond the last cell is cut
        // off there without an error, and any data left over stays unread.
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
    // The length is tested first, so that the comparison and the header fields below stay inside
    // the data.
    if (data.size() < HEADER_BYTES ||
        !std::equal(XBIN_ID.begin(), XBIN_ID.end(), data.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; })) {
        report.whole_file("not an XBin file: it does not start with 'XBIN' and 0x1A");
        return {};
    }
    // Both sizes are stored low byte first: 0x50 0x00 is 80 columns.
    const std::size_t width = data[WIDTH_AT] | data[WIDTH_AT + 1] << 8;
    const std::size_t height = data[HEIGHT_AT] | data[HEIGHT_AT + 1] << 8;
    const std::size_t font_height = data[FONT_SIZE_AT];
    const std::uint8_t flags = data[FLAGS_AT];
    std::size_t at = HEADER_BYTES;
    if (width != TEXT_COLUMNS) {
        report.whole_file("the XBin is " + std::to_string(width) + " columns wide; screens are " +
                          std::to_string(TEXT_COLUMNS) + " columns wide");
        return {};
    }
    // With a height set by the caller the file may be lower but not higher: 20 rows are accepted
    // for a screen of 25. Without one, rows becomes the file's own height just below.
    if (height == 0 || height > (rows == ROWS_FROM_FILE ? MAX_FREE_ROWS : rows)) {
        report.whole_file("the XBin is " + std::to_string(height) + " rows high; " +
                          (rows == ROWS_FROM_FILE
                               ? "a screen is 1 to " + std::to_string(MAX_FREE_ROWS) + " rows"
                               : "this screen is " + std::to_string(rows) + " rows"));
        return {};
    }
    if (rows == ROWS_FROM_FILE) {
        rows = height;
    }
    if (flags & FLAG_512_CHARACTERS) {
        report.whole_file("the XBin uses 512 characters; the PC text mode shows " +
                          std::to_string(GLYPH_COUNT));
        return {};
    }
    if (flags & FLAG_PALETTE) {
        if (data.size() < at + XBIN_PALETTE_BYTES) {
            report.whole_file("the XBin's palette ends before its " +
                              std::to_string(TEXT_COLOUR_COUNT) + "th colour");
            return {};
        }
        // A palette block holding exactly the 16 text colours is accepted.
        for (std::size_t colour = 0; colour < TEXT_COLOUR_COUNT; ++colour) {
            // Each colour is three bytes, red, green and blue, so colour 2 starts 6 bytes into the
            // palette.
            const std::size_t own = at + colour * 3;
            if (!std::equal(TEXT_COLOUR_LEVELS.begin() + static_cast<long>(colour * 3),
                            TEXT_COLOUR_LEVELS.begin() + static_cast<long>(colour * 3 + 3),
                            data.begin() + static_cast<long>(own))) {
                report.whole_file("the XBin's palette is not the standard one: colour " +
                                  std::to_string(colour) + " is " + std::to_string(data[own]) +
                                  "/" + std::to_string(data[own + 1]) + "/" +
                                  std::to_string(data[own + 2]) + " where the PC's is " +
                                  std::to_string(TEXT_COLOUR_LEVELS[colour * 3]) + "/" +
                                  std::to_string(TEXT_COLOUR_LEVELS[colour * 3 + 1]) + "/" +
                                  std::to_string(TEXT_COLOUR_LEVELS[colour * 3 + 2]) +
                                  " (6-bit levels); the magazine shows the " +
                                  std::to_string(TEXT_COLOUR_COUNT) + " standard PC colours");
                return {};
            }
        }
        // The font, or the cells if there is none, starts right after the palette.
        at += XBIN_PALETTE_BYTES;
    }
    if (flags & FLAG_FONT) {
        // Only the reader's own font can stand: that font is what every cell is drawn in.
        const std::size_t font_bytes = GLYPH_COUNT * font_height;
        if (data.size() < at + font_bytes) {
            report.whole_file("the XBin's font ends before its last character");
            return {};
        }
        // The height is compared first, so the glyphs are compared only when the block has the
        // size of the PC font. A height of 0 makes an empty block and is refused here too.
        if (font_height != GLYPH_ROWS || !std::equal(VGA9_GLYPHS.begin(), VGA9_GLYPHS.end(),
                                                     data.begin() + static_cast<long>(at))) {
            report.whole_file("the XBin carries a font of its own (" + std::to_string(font_height) +
                              " lines high) that is not the PC's VGA font, which the magazine "
                              "shows: save it without a font");
            return {};
        }
        at += font_bytes;
    }
    ParsedScreen screen = blank_screen(rows);
    screen.ice_colours = (flags & XBIN_FLAG_ICE) != 0;
    // Sized by the file's height, not by rows, so that a low picture is not taken for data that
    // ends too soon. 80 columns by 20 rows need 3200 bytes.
    Bytes cells(width * height * CELL_BYTES);
    if (flags & FLAG_COMPRESSED) {
        if (!decompress(data, at, cells)) {
            report.whole_file("the XBin's compressed data ends before its last cell");
            return {};
        }
    } else {
        // The subtraction cannot wrap below zero, because at was moved only after the data was
        // found long enough. Bytes beyond the last cell are ignored.
        if (data.size() - at < cells.size()) {
            report.whole_file("the XBin's data ends before its last cell");
            return {};
        }
        std::copy_n(data.begin() + at, cells.size(), cells.begin());
    }
    // Fits because height is at most rows and both have the same width. The picture fills the top
    // rows, and those below it stay as blank_screen made them.
    std::copy(cells.begin(), cells.end(), screen.cells.begin());
    return screen;
}

} // namespace textzine::press
