// screen.cpp -- blank screens, the placing of cell faults, and the choice of parser by form
#include "press/screen.h"

#include <algorithm>
#include <cstdio>

namespace textzine::press {

std::string hex_byte(unsigned value) {
    char text[8];
    // The mask keeps the low byte, so 0x1B2 comes out as "0xB2"; the text is then four characters
    // and its terminator, which fit the buffer.
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
    return text;
}

ParsedScreen blank_screen(std::size_t rows) {
    ParsedScreen screen;
    // The new screen has 0 rows, so resize_screen finds nothing to keep and blanks every cell.
    resize_screen(screen, rows);
    return screen;
}

void resize_screen(ParsedScreen& screen, std::size_t rows) {
    // Taken before screen.rows changes, since it needs the old height. Growing 25 rows to 30 keeps
    // the first 25 rows' bytes and blanks the last 5; when cutting, this equals the new size and
    // the loop below does nothing. The per-block line lists are not resized.
    const std::size_t kept = std::min(rows, screen.rows) * TEXT_ROW_BYTES;
    screen.rows = rows;
    screen.cells.resize(rows * TEXT_ROW_BYTES);
    for (std::size_t i = kept; i < screen.cells.size(); i += CELL_BYTES) {
        screen.cells[i] = BLANK_CHAR;
        screen.cells[i + 1] = BLANK_ATTR;
    }
}

void report_cells(FileReport& report, const ParsedScreen& screen, CellPart part, std::size_t row,
                  std::size_t first_column, std::size_t last_column, const std::string& text,
                  MessageKind kind) {
    const std::vector<std::size_t>* lines = &screen.text_lines;
    if (part == CellPart::foreground) {
        lines = &screen.fg_lines;
    } else if (part == CellPart::background) {
        lines = &screen.bg_lines;
    }
    const std::size_t line = row < lines->size() ? (*lines)[row] : row + 1;
    std::string where = "(row " + std::to_string(row) + ", ";
    where += first_column == last_column
                 ? "column " + std::to_string(first_column)
                 : "columns " + std::to_string(first_column) + "-" + std::to_string(last_column);
    if (kind == MessageKind::note) {
        report.note(line, first_column + 1, text + " " + where + ")");
    } else {
        report.error(line, first_column + 1, text + " " + where + ")");
    }
}

std::optional<ScreenForm> screen_form_of(std::string_view file_name) {
    for (const ScreenFormName& form : SCREEN_FORMS) {
        const std::string_view extension = form.extension;
        // The length test comes first, as a shorter name would put the start of the comparison
        // before its beginning. Only the name's letters are lowered, so the table's extensions
        // must be lower case: "ART.XB" matches ".xb".
        if (file_name.size() >= extension.size() &&
            std::equal(extension.begin(), extension.end(),
                       file_name.end() - static_cast<long>(extension.size()),
                       [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b + 32 : b); })) {
            return form.form;
        }
    }
    return std::nullopt;
}

std::string ice_marking(ScreenForm form) {
    switch (form) {
    case ScreenForm::text:
        return "mark the screen as iCE ('ice' after the size on its first line)";
    case ScreenForm::bin:
    case ScreenForm::ansi:
        return "mark the screen as iCE (the iCE flag of a SAUCE record at its end)";
    case ScreenForm::xbin:
        return "mark the screen as iCE (the iCE flag of its XBin header, bit 3 of the flags)";
    }
    // Reached only by a value outside the four enumerators.
    return {};
}

// A height of ROWS_FROM_FILE passes through unchanged for the chosen parser to interpret.
ParsedScreen parse_screen(ScreenForm form, ByteView bytes, std::size_t rows, FileReport& report) {
    switch (form) {
    case ScreenForm::text:
        return parse_screen_text(bytes, rows, report);
    case ScreenForm::bin:
        return parse_screen_bin(bytes, rows, report);
    case ScreenForm::ansi:
        return parse_screen_ansi(bytes, rows, report);
    case ScreenForm::xbin:
        return parse_screen_xbin(bytes, rows, report);
    }
    // Zero rows, the same result as a screen with faults, but with nothing added to the report.
    return {};
}

} // namespace textzine::press
