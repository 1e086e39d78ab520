// screen_bin.cpp -- raw character/attribute pairs, 160 bytes a row, with or without SAUCE
#include "press/screen.h"

#include "press/sauce.h"

namespace textzine::press {

namespace {} // namespace

ParsedScreen parse_screen_bin(ByteView bytes, std::size_t rows, FileReport& report) {
    const SauceSplit split = split_sauce(bytes, report);
    if (!split.ok) {
        return {};
    }
    ByteView data = split.data;
    bool ice = false;
    if (split.sauce) {
        const Sauce& sauce = *split.sauce;
        if (sauce.data_type != SAUCE_BINARY_TEXT) {
            report.whole_file("the SAUCE record gives DataType " + std::to_string(sauce.data_type) +
                              "; a .bin screen is binary text, DataType 5");
            return {};
        }
        // Binary text keeps its width in FileType, in units of two columns.
        const std::size_t width = std::size_t{sauce.file_type} * 2;
        if (width != TEXT_COLUMNS) {
            report.whole_file("the SAUCE record gives a width of " + std::to_string(width) +
                              " columns; screens are " + std::to_string(TEXT_COLUMNS) +
                              " columns wide");
            return {};
        }
        ice = (sauce.flags & SAUCE_ICE_COLOURS) != 0;
    }
    // Cells come in pairs, so an odd last byte 0x1A is the end-of-file mark that editors write
    // before a SAUCE record (or leave behind on their own), not screen data.
    if (data.size() % CELL_BYTES == 1 && data.back() == END_OF_FILE) {
        data = data.first(data.size() - 1);
    }
    if (rows == ROWS_FROM_FILE && !split.sauce) {
        // Many editors take a .bin without SAUCE as 160 columns wide, so its size tells its
        // height only where no such reading fits: a whole 80x25 screen, 4000 bytes, is 12.5
        // rows of 320.
        if (data.size() != TEXT_SCREEN_BYTES) {
            report.whole_file("the screen data is " + std::to_string(data.size()) +
                              " bytes; without a SAUCE record a .bin is read only as a whole " +
                              std::to_string(TEXT_COLUMNS) + "x" + std::to_string(TEXT_ROWS) +
                              " screen of " + std::to_string(TEXT_SCREEN_BYTES) +
                              " bytes, since it could be art of another width: give it a SAUCE "
                              "record of width " +
                              std::to_string(TEXT_COLUMNS) + ", or say which screen it is");
            return {};
        }
        rows = TEXT_ROWS;
    }
    const std::size_t data_rows = data.size() / TEXT_ROW_BYTES;
    if (rows == ROWS_FROM_FILE && data.size() % TEXT_ROW_BYTES == 0 && data_rows >= 1 &&
        data_rows <= MAX_FREE_ROWS) {
        rows = data_rows;
    }
    if (rows == ROWS_FROM_FILE) {
        report.whole_file("the screen data is " + std::to_string(data.size()) +
                          " bytes; a screen is 1 to " + std::to_string(MAX_FREE_ROWS) +
                          " rows of " + std::to_string(TEXT_ROW_BYTES) + " bytes");
        return {};
    }
    if (data.size() != rows * TEXT_ROW_BYTES) {
        report.whole_file("the screen data is " + std::to_string(data.size()) + " bytes; an " +
                          std::to_string(TEXT_COLUMNS) + "x" + std::to_string(rows) +
                          " screen is " + std::to_string(rows * TEXT_ROW_BYTES) + " bytes (" +
                          std::to_string(rows) + " rows of " + std::to_string(TEXT_ROW_BYTES) +
                          ")");
        return {};
    }
    ParsedScreen screen;
    screen.rows = rows;
    screen.cells.assign(data.begin(), data.end());
    screen.ice_colours = ice;
    return screen;
}

} // namespace textzine::press
