// screen.h -- a screen as the press reads it: rows of 80 character/attribute cells
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/issue.h"
#include "pc/text_mode.h"
#include "press/bytes.h"
#include "press/messages.h"

namespace textzine::press {

inline constexpr std::size_t MAX_SCREEN_ROWS = TEXT_ROWS;

// How the plain-text form writes code 0x00, which has no character of its own: U+2400 SYMBOL FOR
// NULL.
inline constexpr char32_t SCREEN_NULL_SYMBOL = 0x2400;

// Asked of a parser instead of a height: the file says how many rows it holds, 1 to
// MAX_FREE_ROWS. Such a screen is converted on its own, not shown by the reader, so it may be as
// tall as scene art is drawn.
inline constexpr std::size_t ROWS_FROM_FILE = 0;
inline constexpr std::size_t MAX_FREE_ROWS = 1000;

// The four screens of an issue and their heights, in the order of ScreenKind.
enum class ScreenKind { main, footer, boxes, hidden };

struct ScreenShape {
    const char* name; // the file's name without its form: "main" for screens/main.screen
    std::size_t rows;
};

inline constexpr ScreenShape SCREEN_SHAPES[] = {
    {"main", TEXT_ROWS},
    {"footer", FOOTER_ROWS},
    {"boxes", ITEM_BOX_ROWS},
    {"hidden", TEXT_ROWS},
};

// The parts of a cell that a fault can lie in; the plain-text form keeps each in its own block.
enum class CellPart { character, foreground, background };

// The screen's cells, and where each cell came from in its file.
struct ParsedScreen {
    std::size_t rows = 0;
    Bytes cells; // rows * TEXT_ROW_BYTES: character then attribute, row by row
    // The plain-text form's file line of each row, per block; empty for the binary forms.
    std::vector<std::size_t> text_lines, fg_lines, bg_lines;
    bool ice_colours = false; // bit 7 of an attribute means a bright background, not blink

    std::uint8_t character(std::size_t row, std::size_t column) const {
        return cells[cell_offset(row, column)];
    }
    std::uint8_t attribute(std::size_t row, std::size_t column) const {
        return cells[cell_offset(row, column) + 1];
    }
};

// A screen of the given height, every cell the blank cell of text mode.
ParsedScreen blank_screen(std::size_t rows);

// Cuts the screen to the given height, or adds blank rows up to it.
void resize_screen(ParsedScreen& screen, std::size_t rows);

// Reports a fault in a run of cells of one row, first_column to last_column: at the file line
// of the block that holds that part of the cell for the plain-text form, at row+1 and column+1
// for the binary forms; the message ends with the screen position, "(row R, column C)". A note
// is reported the same way.
void report_cells(FileReport& report, const ParsedScreen& screen, CellPart part, std::size_t row,
                  std::size_t first_column, std::size_t last_column, const std::string& text,
                  MessageKind kind = MessageKind::breach);

// The forms a screen file can take, by its file name's ending.
enum class ScreenForm { text, bin, ansi, xbin };

struct ScreenFormName {
    ScreenForm form;
    const char* extension; // with the dot, lower case
};
inline constexpr ScreenFormName SCREEN_FORMS[] = {
    {ScreenForm::text, ".screen"},
    {ScreenForm::bin, ".bin"},
    {ScreenForm::ansi, ".ans"},
    {ScreenForm::xbin, ".xb"},
};

// The XBin form's header: this mark, the width and the height (16 bits each, little-endian), the
// font's height and the flags; write_xbin writes it and parse_screen_xbin reads it.
inline constexpr std::string_view XBIN_ID = "XBIN\x1A";
inline constexpr std::uint8_t XBIN_FLAG_ICE = 0x08;

// The form a file's name ends in, compared without regard to case.
std::optional<ScreenForm> screen_form_of(std::string_view file_name);

// How a file of the form says that bit 7 is a bright background rather than blink, as a note
// tells the maker: "mark the screen as iCE (...)".
std::string ice_marking(ScreenForm form);

// The parsers: bytes in, cells and messages out. A screen with faults gives no cells (rows 0).
// rows is the screen's height, or ROWS_FROM_FILE.
ParsedScreen parse_screen_text(ByteView bytes, std::size_t rows, FileReport& report);
ParsedScreen parse_screen_bin(ByteView bytes, std::size_t rows, FileReport& report);
ParsedScreen parse_screen_ansi(ByteView bytes, std::size_t rows, FileReport& report);
ParsedScreen parse_screen_xbin(ByteView bytes, std::size_t rows, FileReport& report);
ParsedScreen parse_screen(ScreenForm form, ByteView bytes, std::size_t rows, FileReport& report);

} // namespace textzine::press
