// convert.cpp -- writing a screen in each text form, so that its reader gives the screen back
#include "press/convert.h"

#include <algorithm>
#include <array>

#include "content/screen_layout.h"
#include "pc/cp437.h"
#include "platform/raster/raster.h"
#include "platform/window/frame_png.h"
#include "press/folder.h"
#include "press/sauce.h"
#include "press/screen_rules.h"
#include "vga9_font.h"

namespace textzine::press {

namespace {

constexpr std::uint8_t ESC = 0x1B;
constexpr std::string_view LINE_END = "\r\n";
constexpr std::string_view CURSOR_DOWN = "\x1B[B";

void append(Bytes& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

// The codes that ANSI art cannot hold as characters: the reader takes them as controls.
bool is_ansi_control(std::uint8_t code) {
    return code == 0x09 || code == 0x0A || code == 0x0D || code == END_OF_FILE || code == ESC;
}

// Reports each run of cells in a row whose code the form cannot carry.
bool report_unwritable(const ParsedScreen& screen, FileReport& report,
                       bool (*unwritable)(std::uint8_t), const std::string& why) {
    bool clean = true;
    for (std::size_t r = 0; r < screen.rows; ++r) {
        for (std::size_t c = 0; c < TEXT_COLUMNS; ++c) {
            const std::uint8_t code = screen.character(r, c);
            if (!unwritable(code)) {
                continue;
            }
            std::size_t last = c;
            while (last + 1 < TEXT_COLUMNS && screen.character(r, last + 1) == code) {
                ++last;
            }
            report_cells(report, screen, CellPart::character, r, c, last,
                         "code " + hex_byte(code) + why);
            clean = false;
            c = last;
        }
    }
    return clean;
}

// The SGR that takes the pen from attribute `from` to `to`, as the .ans reader reads it: bold
// is the bright foreground, 5 is bit 7; switching either off needs a reset.
std::string sgr_between(std::uint8_t from, std::uint8_t to) {
    std::string params;
    const auto add = [&](unsigned number) {
        if (!params.empty()) {
            params += ';';
        }
        params += std::to_string(number);
    };
    const bool bold_off = (from & BRIGHT_COLOUR_BIT) != 0 && (to & BRIGHT_COLOUR_BIT) == 0;
    const bool blink_off = attribute_blinks(from) && !attribute_blinks(to);
    if (bold_off || blink_off) {
        add(0);
        from = BLANK_ATTR;
    }
    if ((to & BRIGHT_COLOUR_BIT) != 0 && (from & BRIGHT_COLOUR_BIT) == 0) {
        add(1);
    }
    if (attribute_blinks(to) && !attribute_blinks(from)) {
        add(5);
    }
    constexpr std::uint8_t HUE = BRIGHT_COLOUR_BIT - 1;
    if ((to & HUE) != (from & HUE)) {
        add(30 + ansi_colour(to & HUE));
    }
    if (attribute_background(to) != attribute_background(from)) {
        add(40 + ansi_colour(attribute_background(to)));
    }
    if (params.empty()) {
        return params;
    }
    std::string sgr = "\x1B[";
    sgr += params;
    sgr += 'm';
    return sgr;
}

std::optional<Bytes> write_ansi(const ParsedScreen& screen, FileReport& report) {
    if (!report_unwritable(screen, report, is_ansi_control,
                           " cannot be written in .ans, which reads it as a control (tab, line "
                           "end, end of file or escape): write .xb or .bin, which carry every "
                           "code")) {
        return std::nullopt;
    }
    Bytes out;
    append(out, "\x1B[0m");
    std::uint8_t pen = BLANK_ATTR;
    // The last row was full and moved the cursor on: a line end now would add no row.
    bool moved_on = false;
    for (std::size_t r = 0; r < screen.rows; ++r) {
        // Blank cells at the end of a row are the screen's own blanks: left unwritten.
        std::size_t end = TEXT_COLUMNS;
        while (end > 0 && screen.character(r, end - 1) == BLANK_CHAR &&
               screen.attribute(r, end - 1) == BLANK_ATTR) {
            --end;
        }
        for (std::size_t c = 0; c < end; ++c) {
            append(out, sgr_between(pen, screen.attribute(r, c)));
            pen = screen.attribute(r, c);
            out.push_back(screen.character(r, c));
        }
        if (r + 1 == screen.rows) {
            break;
        }
        if (end == TEXT_COLUMNS) {
            moved_on = true; // the full row took the cursor to the next one by itself
        } else if (end == 0 && moved_on) {
            append(out, CURSOR_DOWN); // an empty row after a full one: a line end would not do
            moved_on = false;
        } else {
            append(out, LINE_END);
            moved_on = false;
        }
    }
    append(out, "\x1B[0m");
    const auto data_size = static_cast<std::uint32_t>(out.size());
    out.push_back(END_OF_FILE);
    Sauce sauce;
    sauce.file_size = data_size;
    sauce.data_type = SAUCE_CHARACTER;
    sauce.file_type = SAUCE_ANSI;
    sauce.tinfo1 = static_cast<std::uint16_t>(TEXT_COLUMNS);
    sauce.tinfo2 = static_cast<std::uint16_t>(screen.rows);
    sauce.flags = static_cast<std::uint8_t>(SAUCE_NINE_PIXEL_LETTERS |
                                            (screen.ice_colours ? SAUCE_ICE_COLOURS : 0));
    const Bytes record = sauce_record(sauce);
    out.insert(out.end(), record.begin(), record.end());
    return out;
}

// Raw cells; a SAUCE record only where it has something to say: the iCE flag, or the width of a
// screen whose size alone could be read as art 160 columns wide.
Bytes write_bin(const ParsedScreen& screen) {
    Bytes out = screen.cells;
    if (screen.ice_colours || screen.rows != TEXT_ROWS) {
        Sauce sauce;
        sauce.file_size = static_cast<std::uint32_t>(out.size());
        sauce.data_type = SAUCE_BINARY_TEXT;
        sauce.file_type = static_cast<std::uint8_t>(TEXT_COLUMNS / 2);
        sauce.flags = static_cast<std::uint8_t>(SAUCE_NINE_PIXEL_LETTERS |
                                                (screen.ice_colours ? SAUCE_ICE_COLOURS : 0));
        out.push_back(END_OF_FILE);
        const Bytes record = sauce_record(sauce);
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

// Uncompressed, with neither palette nor font: the reader's own are the standard ones.
Bytes write_xbin(const ParsedScreen& screen) {
    Bytes out(XBIN_ID.begin(), XBIN_ID.end());
    for (const std::size_t value : {TEXT_COLUMNS, screen.rows}) {
        out.push_back(static_cast<std::uint8_t>(value & 0xFF));
        out.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    out.push_back(static_cast<std::uint8_t>(GLYPH_ROWS)); // the reader's font
    out.push_back(screen.ice_colours ? XBIN_FLAG_ICE : 0);
    out.insert(out.end(), screen.cells.begin(), screen.cells.end());
    return out;
}

// A row of .screen text: each code as the character it shows, blanks at the end left off.
std::string text_row(const ParsedScreen& screen, std::size_t row) {
    std::size_t end = TEXT_COLUMNS;
    while (end > 0 && screen.character(row, end - 1) == BLANK_CHAR) {
        --end;
    }
    std::string out;
    for (std::size_t c = 0; c < end; ++c) {
        const std::uint8_t code = screen.character(row, c);
        append_utf8(out, code == 0x00 ? SCREEN_NULL_SYMBOL : cp437_to_unicode(code));
    }
    return out;
}

std::optional<Bytes> write_text(const ParsedScreen& screen, FileReport& report) {
    constexpr std::array<std::string_view, 3> HEADERS = {"[text]", "[fg]", "[bg]"};
    std::string out = "textzine-screen " + std::to_string(TEXT_COLUMNS) + "x" +
                      std::to_string(screen.rows) + (screen.ice_colours ? " ice" : "") + "\n";
    out += "[text]\n";
    bool clean = true;
    for (std::size_t r = 0; r < screen.rows; ++r) {
        const std::string row = text_row(screen, r);
        if (std::find(HEADERS.begin(), HEADERS.end(), row) != HEADERS.end()) {
            report_cells(report, screen, CellPart::character, r, 0, row.size() - 1,
                         "a row that reads " + row +
                             " cannot be written in .screen, where it starts a block");
            clean = false;
        }
        out += row + "\n";
    }
    constexpr char HEX[] = "0123456789ABCDEF";
    for (const bool foreground : {true, false}) {
        out += foreground ? "[fg]\n" : "[bg]\n";
        for (std::size_t r = 0; r < screen.rows; ++r) {
            for (std::size_t c = 0; c < TEXT_COLUMNS; ++c) {
                const std::uint8_t attribute = screen.attribute(r, c);
                out +=
                    HEX[foreground ? attribute & FOREGROUND_BITS : attribute >> BACKGROUND_SHIFT];
            }
            out += '\n';
        }
    }
    if (!clean) {
        return std::nullopt;
    }
    return Bytes(out.begin(), out.end());
}

} // namespace

std::optional<Bytes> write_screen(ScreenForm form, const ParsedScreen& screen, FileReport& report) {
    switch (form) {
    case ScreenForm::text:
        return write_text(screen, report);
    case ScreenForm::bin:
        return write_bin(screen);
    case ScreenForm::ansi:
        return write_ansi(screen, report);
    case ScreenForm::xbin:
        return write_xbin(screen);
    }
    return std::nullopt;
}

std::optional<ConvertRules> convert_rules_named(std::string_view name) {
    if (name == "any") {
        return ConvertRules{};
    }
    for (const ScreenShape& shape : SCREEN_SHAPES) {
        if (name == shape.name) {
            return ConvertRules{shape};
        }
    }
    return std::nullopt;
}

std::optional<ConvertRules> convert_rules_of_file(std::string_view path) {
    std::string_view name = path.substr(path.find_last_of('/') + 1);
    name = name.substr(0, name.rfind('.'));
    std::string lower(name);
    for (char& c : lower) {
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    }
    for (const ScreenShape& shape : SCREEN_SHAPES) {
        if (lower == shape.name) {
            return ConvertRules{shape};
        }
    }
    return std::nullopt;
}

ConvertOutcome convert_file(const std::string& input, ScreenForm input_form,
                            const ConvertTarget& target, const ConvertRules& rules) {
    ConvertOutcome outcome;
    // A file that cannot be read is no breach of the screen's rules: said apart, in one line.
    Report reading;
    FileReport read_report(reading, input);
    const auto bytes = read_regular_file(input, MAX_TEXT_FILE_BYTES, read_report);
    if (!bytes) {
        outcome.failed = true;
        outcome.failure = read_report.file() + ": " + reading.messages().front().text;
        return outcome;
    }
    FileReport report(outcome.report, input);
    const std::size_t rows = rules.shape ? rules.shape->rows : ROWS_FROM_FILE;
    const ParsedScreen screen = parse_screen(input_form, *bytes, rows, report);
    if (screen.rows == 0) {
        return outcome;
    }
    // The same rules as check: a menu screen's own, and for the others the note on blinking.
    const ScreenToCheck checked{&screen, &report};
    const ScreenToCheck none{nullptr, &report};
    const std::string_view name = rules.shape ? rules.shape->name : "";
    if (name == "main") {
        check_menu_screens(checked, none, none);
    } else if (name == "footer") {
        check_menu_screens(none, checked, none);
    } else if (name == "boxes") {
        check_menu_screens(none, none, checked);
    } else {
        note_blinking_cells(checked, screen.ice_colours, ice_marking(input_form));
    }
    if (outcome.report.has_breaches()) {
        return outcome;
    }
    if (target.png) {
        // Where the menu shows it: the footer on its last rows, the boxes on rows 15-21.
        const std::size_t first_row = name == "footer"  ? FOOTER_FIRST_ROW
                                      : name == "boxes" ? BOX_FIRST_ROW
                                                        : 0;
        outcome.bytes = render_png(screen, first_row);
        if (!outcome.bytes) {
            outcome.failed = true;
            outcome.failure = "cannot make the PNG: libpng could not be loaded or failed";
        }
        return outcome;
    }
    outcome.bytes = write_screen(target.form, screen, report);
    return outcome;
}

std::optional<Bytes> render_png(const ParsedScreen& screen, std::size_t first_row) {
    // The rows as the screen shows them: blank above the first, and blank below the last down to
    // the screen's 25 rows. A taller screen on its own is drawn 25 rows at a time, each frame
    // below the last, which is the same since every cell is drawn on its own.
    ParsedScreen shown = blank_screen(first_row);
    shown.cells.insert(shown.cells.end(), screen.cells.begin(), screen.cells.end());
    shown.rows += screen.rows;
    Frame whole;
    whole.width = TEXT_FRAME_WIDTH;
    whole.height = std::max(shown.rows, TEXT_ROWS) * CELL_HEIGHT;
    const std::size_t frames = (shown.rows + TEXT_ROWS - 1) / TEXT_ROWS;
    resize_screen(shown, frames * TEXT_ROWS);
    for (std::size_t f = 0; f < frames; ++f) {
        TextScreen text{};
        const auto from = shown.cells.begin() + static_cast<long>(f * TEXT_SCREEN_BYTES);
        std::copy(from, from + static_cast<long>(TEXT_SCREEN_BYTES), text.begin());
        Frame frame;
        render_text(text, true, frame, !screen.ice_colours);
        whole.pixels.insert(whole.pixels.end(), frame.pixels.begin(), frame.pixels.end());
    }
    whole.pixels.resize(whole.width * whole.height);
    return encode_png(whole);
}

} // namespace textzine::press
