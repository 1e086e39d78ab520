// screen_ansi.cpp -- ANSI art in the ANSI.SYS subset, drawn onto a screen as the PC draws it
#include "press/screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "press/sauce.h"
#include "text/printable.h"

namespace textzine::press {

namespace {

constexpr std::uint8_t ESC = 0x1B;
constexpr std::uint8_t CR = 0x0D;
constexpr std::uint8_t LF = 0x0A;
constexpr std::uint8_t TAB = 0x09;
constexpr std::uint8_t BEL = 0x07;
constexpr std::size_t TAB_STOP = 8;
constexpr unsigned MAX_PARAMETER = 9999;
// How far a sequence or a control string is followed: far past what art needs, however many
// parameters an editor writes, and still a bound on hostile input.
constexpr std::size_t MAX_SEQUENCE_BYTES = 4096;
constexpr std::size_t SHOWN_BYTES = 24; // of a foreign sequence, in its message
constexpr std::size_t MAX_ROW = 9999;   // keeps cursor arithmetic small on hostile input

constexpr std::uint8_t BRIGHT = BRIGHT_COLOUR_BIT;
constexpr std::uint8_t DEFAULT_FOREGROUND = attribute_foreground(BLANK_ATTR);
constexpr std::uint8_t DEFAULT_BACKGROUND = attribute_background(BLANK_ATTR);

// SGR colours count red, green, blue; the attribute counts blue, green, red.
std::uint8_t colour_of_sgr(unsigned p, unsigned base) {
    return text_colour_of_ansi(static_cast<std::uint8_t>(p - base));
}

struct Pen {
    std::uint8_t foreground = DEFAULT_FOREGROUND; // 0-15: SGR 90-97 give the bright ones
    std::uint8_t background = DEFAULT_BACKGROUND; // 0-15: SGR 100-107 give the bright ones
    bool bold = false;                            // the bright bit of the foreground
    bool blink = false; // bit 7: blink, or with iCE colours the bright bit of the background
    bool reverse = false;

    // As ANSI.SYS keeps it: reverse video swaps the two colours but leaves the bright bit of
    // the foreground and bit 7 where they are.
    std::uint8_t attribute() const {
        const auto fg = static_cast<std::uint8_t>(foreground | (bold ? BRIGHT : 0));
        const auto bg = static_cast<std::uint8_t>(background | (blink ? BRIGHT : 0));
        if (!reverse) {
            return static_cast<std::uint8_t>(bg << BACKGROUND_SHIFT | fg);
        }
        constexpr std::uint8_t HUE = BRIGHT - 1; // the three colour bits without the bright one
        return static_cast<std::uint8_t>((bg & BRIGHT) << BACKGROUND_SHIFT |
                                         (fg & HUE) << BACKGROUND_SHIFT | (fg & BRIGHT) |
                                         (bg & HUE));
    }
};

// How a control sequence ends: in its final byte, as it should, or cut off.
enum class SequenceEnd { final_byte, broken, end_of_data, too_long };

// ESC [ parameters final, as ECMA-48 frames it.
struct Sequence {
    std::vector<unsigned> parameters;
    bool private_mode = false; // '?', '=', '<' or '>' before the parameters
    bool foreign = false;      // sub-parameters (':'), intermediate bytes: no ANSI.SYS sequence
    std::uint8_t final_byte = 0;
    SequenceEnd end = SequenceEnd::final_byte;
    // The bytes it takes from ESC on: up to its final byte, both included; when broken, up to
    // the byte that cannot stand in a sequence, which is then read as art.
    std::size_t length = 0;

    std::size_t count() const { return parameters.size(); }
    unsigned get(std::size_t i, unsigned fallback) const {
        return i < count() && parameters[i] != 0 ? parameters[i] : fallback;
    }
};

// Bytes of a foreign sequence as a message shows them: escaped as all outside text is, and at
// most SHOWN_BYTES of them. Art is code page 437, never UTF-8: every byte above 0x7E is written
// as its code, \xNN, so that the message shows what the file holds.
std::string shown(ByteView bytes) {
    std::string text;
    for (const std::uint8_t b : bytes.first(std::min(bytes.size(), SHOWN_BYTES))) {
        if (b > 0x7E) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", b);
            text += escape;
        } else {
            text += static_cast<char>(b);
        }
    }
    std::string out = printable(text);
    if (bytes.size() > SHOWN_BYTES) {
        out += "\u2026";
    }
    return out;
}

// What ESC at data[at] starts when it is not ESC [: how many bytes it takes, and its message.
struct ForeignEscape {
    std::size_t length;
    std::string message;
};

ForeignEscape foreign_escape(ByteView data, std::size_t at) {
    const std::size_t next = at + 1;
    if (next >= data.size() || data[next] < 0x20 || data[next] > 0x7E) {
        return {1, "a lone ESC, which starts no sequence"};
    }
    const std::uint8_t kind = data[next];
    const std::string introducer(1, static_cast<char>(kind));
    // Strings that run to BEL or to ESC \: operating system commands (palettes, titles), device
    // control strings and their kin.
    if (kind == ']' || kind == 'P' || kind == 'X' || kind == '^' || kind == '_') {
        const std::size_t limit = std::min(data.size(), next + 1 + MAX_SEQUENCE_BYTES);
        std::size_t end = next + 1;
        std::string terminator;
        while (end < limit) {
            if (data[end] == BEL) {
                terminator = " BEL";
                break;
            }
            if (data[end] == ESC && end + 1 < data.size() && data[end + 1] == '\\') {
                terminator = " ESC \\";
                break;
            }
            ++end;
        }
        const ByteView body = data.subspan(next + 1, end - next - 1);
        const std::size_t length = end - at +
                                   (terminator == " BEL" ? 1
                                    : terminator.empty() ? 0
                                                         : 2);
        const char* what = kind == ']' ? "an operating system command" : "a control string";
        return {length, "ESC " + introducer + " " + shown(body) + terminator + " is " + what +
                            ", not one of the ANSI.SYS sequences (ESC [ parameters letter)"};
    }
    // ESC, intermediate bytes, then one final byte: character sets, resets, cursor saves.
    std::size_t end = next;
    while (end < data.size() && end - at < MAX_SEQUENCE_BYTES && data[end] >= 0x20 &&
           data[end] <= 0x2F) {
        ++end;
    }
    if (end < data.size() && data[end] >= 0x30 && data[end] <= 0x7E) {
        return {end - at + 1,
                "ESC " + shown(data.subspan(next, end - next + 1)) +
                    " is not one of the ANSI.SYS sequences (ESC [ parameters letter)"};
    }
    return {1, "a lone ESC, which starts no sequence"};
}

// Reads ESC [ parameters intermediates final at data[at] == ESC, data[at + 1] == '['. One
// longer than MAX_SEQUENCE_BYTES takes the rest of its parameter bytes and its final byte, so
// that no part of it is read as art.
Sequence read_sequence(ByteView data, std::size_t at) {
    Sequence seq;
    std::size_t i = at + 2;
    if (i < data.size() && (data[i] == '?' || data[i] == '=' || data[i] == '<' || data[i] == '>')) {
        seq.private_mode = true;
        ++i;
    }
    bool in_parameter = false;
    for (; i < data.size(); ++i) {
        const std::uint8_t b = data[i];
        const bool kept = i - at < MAX_SEQUENCE_BYTES;
        if (b >= '0' && b <= '9') {
            if (!kept) {
                continue;
            }
            if (!in_parameter) {
                seq.parameters.push_back(0);
                in_parameter = true;
            }
            unsigned& current = seq.parameters.back();
            current = std::min(current * 10 + (b - '0'), MAX_PARAMETER);
        } else if (b == ';') {
            if (!in_parameter && kept) {
                seq.parameters.push_back(0); // an empty parameter counts as 0
            }
            in_parameter = false;
        } else if (b >= 0x20 && b <= 0x3F) {
            seq.foreign = true; // ':' sub-parameters, a late '?', intermediate bytes
        } else if (b >= 0x40 && b <= 0x7E) {
            seq.final_byte = b;
            seq.length = i - at + 1;
            seq.end = kept ? SequenceEnd::final_byte : SequenceEnd::too_long;
            return seq;
        } else {
            seq.length = i - at;
            seq.end = kept ? SequenceEnd::broken : SequenceEnd::too_long;
            return seq;
        }
    }
    seq.length = i - at;
    seq.end = i - at < MAX_SEQUENCE_BYTES ? SequenceEnd::end_of_data : SequenceEnd::too_long;
    return seq;
}

// The SGR features that VGA colour text has no way to show, by name.
const char* sgr_feature(unsigned p) {
    switch (p) {
    case 2:
        return "faint text";
    case 3:
        return "italics";
    case 4:
        return "underline";
    case 6:
        return "rapid blink";
    case 8:
        return "concealed text";
    case 9:
        return "crossed-out text";
    case 21:
        return "double underline";
    case 51:
        return "framed text";
    case 52:
        return "encircled text";
    case 53:
        return "overline";
    default:
        return p >= 10 && p <= 20 ? "another font" : nullptr;
    }
}

class AnsiDrawing {
  public:
    // rows: the screen's height to begin with; it grows as the art draws below it, up to
    // most_rows. art_left_out: the bytes of art past the end of the data, which a FileSize
    // written before the art was last edited leaves out.
    AnsiDrawing(std::size_t rows, std::size_t most_rows, std::size_t width, bool ice,
                std::size_t art_left_out, FileReport& report)
        : screen_(blank_screen(rows)), most_rows_(most_rows), width_(width), ice_(ice),
          art_left_out_(art_left_out), report_(report) {}

    void draw(ByteView data);
    // The rows that characters or erased lines reach.
    std::size_t drawn_rows() const { return drawn_rows_; }
    ParsedScreen take() {
        screen_.ice_colours = ice_;
        return failed_ ? ParsedScreen{} : std::move(screen_);
    }

  private:
    void put(std::uint8_t character);
    void move_to(std::size_t row, std::size_t column) {
        row_ = std::min(row, MAX_ROW);
        column_ = std::min(column, width_ - 1);
        wrapped_ = false;
    }
    // Whether the row is on the screen, which grows to hold it where it may.
    bool reach(std::size_t row) {
        if (row >= screen_.rows && row < most_rows_) {
            resize_screen(screen_, row + 1);
        }
        return row < screen_.rows;
    }
    // Blanks count cells from the offset in the pen's colours.
    void blank(std::size_t offset, std::size_t count);
    void erase(std::size_t row, std::size_t first, std::size_t last);
    // Blanks the rows first to end (not included) within the width.
    void erase_rows(std::size_t first, std::size_t end);
    void erase_display(unsigned mode);
    void erase_line(unsigned mode);
    void select_graphic_rendition(const Sequence& seq, std::size_t at);
    bool run(const Sequence& seq, ByteView data, std::size_t at);
    void fail(std::size_t at, const std::string& text) {
        report_cells(report_, screen_, CellPart::character, row_, column_, column_,
                     "byte " + std::to_string(at) + ": " + text);
        failed_ = true;
    }

    // A sequence that goes on in the file past the end that FileSize sets: the record was
    // written before the art was last edited, and FileSize is what is wrong.
    void fail_at_file_size(std::size_t at, std::size_t file_size, const std::string& found) {
        fail(at, found + " is cut off where the SAUCE record's FileSize, " +
                     std::to_string(file_size) +
                     " bytes, ends the art, though the art runs on for " +
                     std::to_string(art_left_out_) + " bytes more: set FileSize to " +
                     std::to_string(file_size + art_left_out_) +
                     ", as saving the art again in its editor does");
    }

    ParsedScreen screen_;
    std::size_t most_rows_;
    std::size_t width_;
    bool ice_;
    std::size_t art_left_out_;
    FileReport& report_;
    std::size_t row_ = 0;
    std::size_t column_ = 0; // always inside the width: a full row moves on at once
    // The last character filled its row and moved the cursor on: a line end now adds no row.
    bool wrapped_ = false;
    std::size_t saved_row_ = 0;
    std::size_t saved_column_ = 0;
    std::size_t drawn_rows_ = 0;
    Pen pen_;
    bool failed_ = false;
    bool too_tall_ = false;
};

// As the PC's teletype output does it: a character in the last column moves the cursor to the
// start of the next row at once, so whatever follows, a move or an erase, starts from there.
void AnsiDrawing::put(std::uint8_t character) {
    if (!reach(row_)) {
        if (!too_tall_) {
            // Art drawn for 80 columns under a record that gives fewer wraps its rows early, and
            // runs off the bottom: the width is then the cause, and is named.
            const std::string cause =
                width_ < TEXT_COLUMNS
                    ? ": the SAUCE record gives a width of " + std::to_string(width_) +
                          " columns, where its rows wrap, and a screen is " +
                          std::to_string(TEXT_COLUMNS) + " columns wide; set the width to " +
                          std::to_string(TEXT_COLUMNS)
                    : std::string();
            const std::string limit =
                most_rows_ == MAX_FREE_ROWS
                    ? std::to_string(most_rows_) + " rows, the most that a screen on its own has"
                    : "the screen's " + std::to_string(most_rows_) + " rows";
            report_cells(report_, screen_, CellPart::character, row_, column_, column_,
                         "the art is taller than " + limit + cause);
            too_tall_ = failed_ = true;
        }
    } else {
        const std::size_t at = cell_offset(row_, column_);
        screen_.cells[at] = character;
        screen_.cells[at + 1] = pen_.attribute();
        drawn_rows_ = std::max(drawn_rows_, row_ + 1);
    }
    wrapped_ = false;
    if (++column_ == width_) {
        column_ = 0;
        row_ = std::min(row_ + 1, MAX_ROW);
        wrapped_ = true;
    }
}

void AnsiDrawing::blank(std::size_t offset, std::size_t count) {
    // One cell, then copies of what is done, doubling: erasing a tall screen on its own again
    // and again, as hostile art can, stays at the speed of memcpy.
    if (count == 0) {
        return;
    }
    std::uint8_t* const cells = screen_.cells.data() + offset;
    cells[0] = BLANK_CHAR;
    cells[1] = pen_.attribute();
    const std::size_t bytes = count * CELL_BYTES;
    for (std::size_t done = CELL_BYTES; done < bytes; done *= 2) {
        std::memcpy(cells + done, cells, std::min(done, bytes - done));
    }
}

void AnsiDrawing::erase(std::size_t row, std::size_t first, std::size_t last) {
    if (row < screen_.rows && first < TEXT_COLUMNS && first <= last) {
        blank(cell_offset(row, first), std::min(last, TEXT_COLUMNS - 1) - first + 1);
    }
}

void AnsiDrawing::erase_rows(std::size_t first, std::size_t end) {
    end = std::min(end, screen_.rows);
    if (first >= end) {
        return;
    }
    if (width_ == TEXT_COLUMNS) {
        blank(cell_offset(first, 0), (end - first) * TEXT_COLUMNS);
        return;
    }
    // Narrower art: the first row's part, copied into each row below.
    erase(first, 0, width_ - 1);
    const std::uint8_t* const erased = screen_.cells.data() + cell_offset(first, 0);
    for (std::size_t r = first + 1; r < end; ++r) {
        std::memcpy(screen_.cells.data() + cell_offset(r, 0), erased, width_ * CELL_BYTES);
    }
}

void AnsiDrawing::erase_display(unsigned mode) {
    if (mode == 2) {
        erase_rows(0, screen_.rows);
        move_to(0, 0); // as ANSI.SYS does: the cursor goes home
    } else if (mode == 1) {
        erase_rows(0, row_);
        erase(row_, 0, column_);
    } else {
        erase(row_, column_, width_ - 1);
        erase_rows(row_ + 1, screen_.rows);
    }
    wrapped_ = false;
}

void AnsiDrawing::erase_line(unsigned mode) {
    reach(row_);
    if (mode == 2) {
        erase(row_, 0, width_ - 1);
    } else if (mode == 1) {
        erase(row_, 0, column_);
    } else {
        erase(row_, column_, width_ - 1);
    }
    if (row_ < screen_.rows) {
        drawn_rows_ = std::max(drawn_rows_, row_ + 1);
    }
    wrapped_ = false;
}

void AnsiDrawing::select_graphic_rendition(const Sequence& seq, std::size_t at) {
    const std::size_t count = std::max<std::size_t>(seq.count(), 1);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned p = i < seq.count() ? seq.parameters[i] : 0;
        if (p == 0) {
            pen_ = Pen{};
        } else if (p == 1) {
            pen_.bold = true;
        } else if (p == 5) {
            pen_.blink = true;
        } else if (p == 7) {
            pen_.reverse = true;
        } else if (p == 22) {
            pen_.bold = false;
        } else if (p == 25) {
            pen_.blink = false;
        } else if (p == 27) {
            pen_.reverse = false;
        } else if (p == 23 || p == 24 || p == 28 || p == 29) {
            // Italics, underline, concealed and crossed-out off: never on here, so nothing.
        } else if (p >= 30 && p <= 37) {
            pen_.foreground = colour_of_sgr(p, 30);
        } else if (p == 39) {
            pen_.foreground = DEFAULT_FOREGROUND;
        } else if (p >= 40 && p <= 47) {
            pen_.background = colour_of_sgr(p, 40);
        } else if (p == 49) {
            pen_.background = DEFAULT_BACKGROUND;
        } else if (p >= 90 && p <= 97) {
            pen_.foreground = static_cast<std::uint8_t>(colour_of_sgr(p, 90) | BRIGHT);
        } else if (p >= 100 && p <= 107) {
            if (ice_) {
                pen_.background = static_cast<std::uint8_t>(colour_of_sgr(p, 100) | BRIGHT);
            } else {
                fail(at, "SGR " + std::to_string(p) +
                             " is a bright background, which the PC shows only with iCE "
                             "colours: set the iCE flag of the SAUCE record");
            }
        } else if (p == 38 || p == 48 || p == 58) {
            // One extended colour: 5;n from the 256-colour palette, or 2;r;g;b.
            const unsigned mode = i + 1 < seq.count() ? seq.parameters[i + 1] : 0;
            std::size_t taken = seq.count() - i; // without a known mode the rest is its own
            const char* kind = "an extended";
            if (mode == 5 && i + 2 < seq.count()) {
                taken = 3;
                kind = "a 256-colour";
            } else if (mode == 2 && i + 4 < seq.count()) {
                taken = 5;
                kind = "a 24-bit";
            }
            std::string text = "SGR ";
            for (std::size_t k = i; k < i + taken; ++k) {
                if (k != i) {
                    text += ';';
                }
                text += std::to_string(seq.parameters[k]);
            }
            text += " is ";
            text += kind;
            text += p == 38 ? " foreground" : p == 48 ? " background" : " underline";
            text += " colour, which VGA text cannot show: use the " +
                    std::to_string(TEXT_COLOUR_COUNT) + " PC colours";
            fail(at, text);
            i += taken - 1;
        } else if (const char* feature = sgr_feature(p)) {
            fail(at, "SGR " + std::to_string(p) + " is " + feature +
                         ", which VGA colour text cannot show");
        } else {
            fail(at, "SGR " + std::to_string(p) +
                         " is not one that the PC's text mode can show (0, 1, 5, 7, 22, 25, 27, "
                         "30-37, 39, 40-47, 49, 90-97, 100-107)");
        }
    }
}

// Runs one control sequence; returns false when it is not one that ANSI.SYS knows.
bool AnsiDrawing::run(const Sequence& seq, ByteView data, std::size_t at) {
    if (seq.foreign) {
        return false;
    }
    switch (seq.final_byte) {
    case 'H':
    case 'f':
        move_to(seq.get(0, 1) - 1, seq.get(1, 1) - 1);
        return true;
    case 'A':
        move_to(row_ - std::min<std::size_t>(seq.get(0, 1), row_), column_);
        return true;
    case 'B':
        move_to(row_ + seq.get(0, 1), column_);
        return true;
    case 'C':
        move_to(row_, column_ + seq.get(0, 1));
        return true;
    case 'D':
        move_to(row_, column_ - std::min<std::size_t>(seq.get(0, 1), column_));
        return true;
    case 's':
        saved_row_ = row_;
        saved_column_ = column_;
        return true;
    case 'u':
        move_to(saved_row_, saved_column_);
        return true;
    case 'J':
        erase_display(seq.count() > 0 ? seq.parameters[0] : 0);
        return true;
    case 'K':
        erase_line(seq.count() > 0 ? seq.parameters[0] : 0);
        return true;
    case 'm':
        select_graphic_rendition(seq, at);
        return true;
    case 'h':
    case 'l':
        return true; // display modes such as ESC[?7h do not change what is drawn
    case 't':
        // A 24-bit colour, ESC[0;R;G;Bt for the background or ESC[1;R;G;Bt for the foreground;
        // any other t is a window operation, which ANSI.SYS does not know.
        if (seq.private_mode || seq.count() != 4 || seq.parameters[0] > 1) {
            return false;
        }
        fail(at, "ESC" + shown(data.subspan(at + 1, seq.length - 1)) +
                     " is a 24-bit colour, which VGA text cannot show: save the art with the " +
                     std::to_string(TEXT_COLOUR_COUNT) + " PC colours");
        return true;
    default:
        return false;
    }
}

void AnsiDrawing::draw(ByteView data) {
    for (std::size_t i = 0; i < data.size(); ++i) {
        const std::uint8_t b = data[i];
        if (b == END_OF_FILE) {
            break;
        }
        if (b == ESC && i + 1 < data.size() && data[i + 1] == '[') {
            const Sequence seq = read_sequence(data, i);
            const std::string found = shown(data.subspan(i + 1, seq.length - 1));
            constexpr const char* ENDING = ": the ANSI.SYS sequences end in a letter";
            switch (seq.end) {
            case SequenceEnd::final_byte:
                if (!run(seq, data, i)) {
                    const bool window = seq.final_byte == 't' && !seq.foreign;
                    fail(i, "ESC" + found + " is " +
                                (window ? "a window operation (ESC [ \u2026 t), " : "") +
                                "not one of the ANSI.SYS sequences (H f A B C D s u J K m)");
                }
                break;
            case SequenceEnd::broken: {
                const std::uint8_t breaker = data[i + seq.length];
                fail(i, "ESC " + found + " is cut off by " +
                            (breaker == END_OF_FILE
                                 ? std::string("the end-of-file mark 0x1A")
                                 : "byte " + shown(data.subspan(i + seq.length, 1))) +
                            ENDING);
                break;
            }
            case SequenceEnd::end_of_data:
                if (art_left_out_ > 0) {
                    fail_at_file_size(i, data.size(), "ESC " + found);
                } else {
                    fail(i, "ESC " + found + " is cut off by the end of the art" + ENDING);
                }
                break;
            case SequenceEnd::too_long:
                fail(i, "ESC " + found + " runs on for more than " +
                            std::to_string(MAX_SEQUENCE_BYTES) +
                            " bytes, longer than any sequence that the press reads");
                break;
            }
            i += seq.length - 1;
        } else if (b == ESC && i + 1 == data.size() && art_left_out_ > 0) {
            fail_at_file_size(i, data.size(), "ESC");
        } else if (b == ESC) {
            const ForeignEscape foreign = foreign_escape(data, i);
            fail(i, foreign.message);
            i += foreign.length - 1;
        } else if (b == CR) {
            column_ = 0; // after a full row the cursor is at column 0 already: nothing changes
        } else if (b == LF) {
            if (!wrapped_) {
                row_ = std::min(row_ + 1, MAX_ROW);
            }
            column_ = 0;
            wrapped_ = false;
        } else if (b == TAB) {
            move_to(row_, (column_ / TAB_STOP + 1) * TAB_STOP);
        } else {
            put(b);
        }
    }
}

const char* character_file_type(std::uint8_t file_type) {
    switch (file_type) {
    case 3:
        return "RIPscript";
    case 4:
        return "PCBoard";
    case 5:
        return "Avatar";
    case 6:
        return "HTML";
    case 7:
        return "source code";
    case 8:
        return "TundraDraw";
    default:
        return "an unknown kind";
    }
}

} // namespace

ParsedScreen parse_screen_ansi(ByteView bytes, std::size_t rows, FileReport& report) {
    const SauceSplit split = split_sauce(bytes, report);
    if (!split.ok) {
        return {};
    }
    std::size_t width = TEXT_COLUMNS;
    std::size_t sauce_rows = 0;
    bool ice = false;
    if (split.sauce && split.sauce->data_type == SAUCE_CHARACTER) {
        const Sauce& sauce = *split.sauce;
        if (sauce.file_type != SAUCE_ASCII && sauce.file_type != SAUCE_ANSI &&
            sauce.file_type != SAUCE_ANSIMATION) {
            report.whole_file("the SAUCE record gives FileType " + std::to_string(sauce.file_type) +
                              " (" + character_file_type(sauce.file_type) +
                              "); the press reads ANSI art, FileType 1");
            return {};
        }
        if (sauce.tinfo1 > TEXT_COLUMNS) {
            report.whole_file("the SAUCE record gives a width of " + std::to_string(sauce.tinfo1) +
                              " columns; screens are " + std::to_string(TEXT_COLUMNS) +
                              " columns wide");
            return {};
        }
        if (sauce.tinfo1 > 0) {
            width = sauce.tinfo1;
        }
        sauce_rows = sauce.tinfo2;
        ice = (sauce.flags & SAUCE_ICE_COLOURS) != 0;
    } else if (split.sauce && split.sauce->data_type != 0) {
        report.whole_file("the SAUCE record gives DataType " +
                          std::to_string(split.sauce->data_type) +
                          "; ANSI art is character art, DataType 1");
        return {};
    }
    // The art goes on past FileSize up to its end-of-file mark, where the record was written
    // before the art was last edited.
    const auto mark = std::find(split.left_out.begin(), split.left_out.end(), END_OF_FILE);
    const auto art_left_out = static_cast<std::size_t>(mark - split.left_out.begin());
    const bool from_file = rows == ROWS_FROM_FILE;
    // A screen on its own starts as the PC's and grows downwards as the art is drawn, as a
    // renderer's canvas does; an issue's screen does not scroll, so art below it is an error.
    AnsiDrawing drawing(from_file ? MAX_SCREEN_ROWS : rows, from_file ? MAX_FREE_ROWS : rows, width,
                        ice, art_left_out, report);
    drawing.draw(split.data);
    ParsedScreen screen = drawing.take();
    if (from_file && screen.rows != 0) {
        // As high as the SAUCE record says, or as the art draws when that is more.
        std::size_t height = std::max<std::size_t>(drawing.drawn_rows(), 1);
        if (sauce_rows <= MAX_FREE_ROWS) {
            height = std::max(height, sauce_rows);
        }
        resize_screen(screen, height);
    }
    return screen;
}

} // namespace textzine::press
