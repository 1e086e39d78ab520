// screen_ansi.cpp -- ANSI art in the ANSI.SYS subset, drawn onto a screen of fixed height
#include "press/screen.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "press/sauce.h"

namespace textzine::press {

namespace {

constexpr std::uint8_t ESC = 0x1B;
constexpr std::uint8_t END_OF_FILE = 0x1A;
constexpr std::uint8_t CR = 0x0D;
constexpr std::uint8_t LF = 0x0A;
constexpr std::uint8_t TAB = 0x09;
constexpr std::size_t TAB_STOP = 8;
constexpr std::size_t MAX_PARAMETERS = 16;
constexpr unsigned MAX_PARAMETER = 9999;
constexpr std::size_t MAX_SEQUENCE_BYTES = 64;
constexpr std::size_t MAX_ROW = 9999; // keeps cursor arithmetic small on hostile input

struct Pen {
    std::uint8_t foreground = attribute_foreground(BLANK_ATTR);
    std::uint8_t background = attribute_background(BLANK_ATTR);
    bool bold = false;
    bool blink = false; // with iCE colours: a bright background
    bool reverse = false;

    std::uint8_t attribute() const {
        std::uint8_t fg = foreground;
        std::uint8_t bg = background;
        if (reverse) {
            std::swap(fg, bg);
        }
        return text_attribute(static_cast<std::uint8_t>(fg | (bold ? BRIGHT_COLOUR_BIT : 0)), bg,
                              blink);
    }
};

struct Sequence {
    std::array<unsigned, MAX_PARAMETERS> parameters{};
    std::size_t count = 0;
    bool private_mode = false; // '?', '=', '<' or '>' before the parameters
    std::uint8_t final_byte = 0;
    std::size_t length = 0; // bytes from ESC to the final byte, both included

    unsigned get(std::size_t i, unsigned fallback) const {
        return i < count && parameters[i] != 0 ? parameters[i] : fallback;
    }
};

class AnsiDrawing {
  public:
    AnsiDrawing(std::size_t rows, std::size_t width, FileReport& report)
        : screen_(blank_screen(rows)), width_(width), report_(report) {}

    void draw(ByteView data);
    ParsedScreen take(bool ice) {
        screen_.ice_colours = ice;
        return failed_ ? ParsedScreen{} : std::move(screen_);
    }

  private:
    void put(std::uint8_t character);
    void erase(std::size_t row, std::size_t first, std::size_t last);
    void erase_display(unsigned mode);
    void erase_line(unsigned mode);
    void select_graphic_rendition(const Sequence& seq, std::size_t at);
    bool run(const Sequence& seq, std::size_t at);
    void fail(std::size_t at, const std::string& text) {
        report_cells(report_, screen_, CellPart::character, row_, std::min(column_, width_ - 1),
                     std::min(column_, width_ - 1), text + " at byte " + std::to_string(at));
        failed_ = true;
    }

    ParsedScreen screen_;
    std::size_t width_;
    FileReport& report_;
    std::size_t row_ = 0;
    std::size_t column_ = 0; // column_ == width_: the next character wraps first
    std::size_t saved_row_ = 0;
    std::size_t saved_column_ = 0;
    Pen pen_;
    bool failed_ = false;
    bool too_tall_ = false;
};

void AnsiDrawing::put(std::uint8_t character) {
    if (column_ >= width_) {
        column_ = 0;
        row_ = std::min(row_ + 1, MAX_ROW);
    }
    if (row_ >= screen_.rows) {
        if (!too_tall_) {
            report_cells(report_, screen_, CellPart::character, row_, column_, column_,
                         "the art is taller than the screen's " + std::to_string(screen_.rows) +
                             " rows");
            too_tall_ = failed_ = true;
        }
    } else {
        const std::size_t at = cell_offset(row_, column_);
        screen_.cells[at] = character;
        screen_.cells[at + 1] = pen_.attribute();
    }
    ++column_;
}

void AnsiDrawing::erase(std::size_t row, std::size_t first, std::size_t last) {
    if (row >= screen_.rows) {
        return;
    }
    for (std::size_t c = first; c <= last && c < TEXT_COLUMNS; ++c) {
        screen_.cells[cell_offset(row, c)] = BLANK_CHAR;
        screen_.cells[cell_offset(row, c) + 1] = pen_.attribute();
    }
}

void AnsiDrawing::erase_display(unsigned mode) {
    const std::size_t column = std::min(column_, width_ - 1);
    if (mode == 2) {
        for (std::size_t r = 0; r < screen_.rows; ++r) {
            erase(r, 0, width_ - 1);
        }
        row_ = column_ = 0; // as ANSI.SYS does: the cursor goes home
    } else if (mode == 1) {
        for (std::size_t r = 0; r < row_ && r < screen_.rows; ++r) {
            erase(r, 0, width_ - 1);
        }
        erase(row_, 0, column);
    } else {
        erase(row_, column, width_ - 1);
        for (std::size_t r = row_ + 1; r < screen_.rows; ++r) {
            erase(r, 0, width_ - 1);
        }
    }
}

void AnsiDrawing::erase_line(unsigned mode) {
    const std::size_t column = std::min(column_, width_ - 1);
    if (mode == 2) {
        erase(row_, 0, width_ - 1);
    } else if (mode == 1) {
        erase(row_, 0, column);
    } else {
        erase(row_, column, width_ - 1);
    }
}

void AnsiDrawing::select_graphic_rendition(const Sequence& seq, std::size_t at) {
    const std::size_t count = std::max<std::size_t>(seq.count, 1);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned p = i < seq.count ? seq.parameters[i] : 0;
        if (p == 0) {
            pen_ = Pen{};
        } else if (p == 1) {
            pen_.bold = true;
        } else if (p == 5) {
            pen_.blink = true;
        } else if (p == 7) {
            pen_.reverse = true;
        } else if (p >= 30 && p <= 37) {
            // SGR colours count red, green, blue; the attribute counts blue, green, red.
            pen_.foreground = text_colour_of_ansi(static_cast<std::uint8_t>(p - 30));
        } else if (p >= 40 && p <= 47) {
            pen_.background = text_colour_of_ansi(static_cast<std::uint8_t>(p - 40));
        } else {
            fail(at,
                 "SGR " + std::to_string(p) + " is not one of the PC's (0, 1, 5, 7, 30-37, 40-47)");
        }
    }
}

// Runs one control sequence; returns false when it is not one that ANSI.SYS knows.
bool AnsiDrawing::run(const Sequence& seq, std::size_t at) {
    const std::size_t column = std::min(column_, width_ - 1);
    switch (seq.final_byte) {
    case 'H':
    case 'f':
        row_ = std::min<std::size_t>(seq.get(0, 1) - 1, MAX_ROW);
        column_ = std::min<std::size_t>(seq.get(1, 1) - 1, width_ - 1);
        return true;
    case 'A':
        row_ -= std::min<std::size_t>(seq.get(0, 1), row_);
        column_ = column;
        return true;
    case 'B':
        row_ = std::min<std::size_t>(row_ + seq.get(0, 1), MAX_ROW);
        column_ = column;
        return true;
    case 'C':
        column_ = std::min<std::size_t>(column + seq.get(0, 1), width_ - 1);
        return true;
    case 'D':
        column_ = column - std::min<std::size_t>(seq.get(0, 1), column);
        return true;
    case 's':
        saved_row_ = row_;
        saved_column_ = column_;
        return true;
    case 'u':
        row_ = saved_row_;
        column_ = saved_column_;
        return true;
    case 'J':
        erase_display(seq.count > 0 ? seq.parameters[0] : 0);
        return true;
    case 'K':
        erase_line(seq.count > 0 ? seq.parameters[0] : 0);
        return true;
    case 'm':
        select_graphic_rendition(seq, at);
        return true;
    case 'h':
    case 'l':
        return true; // display modes such as ESC[?7h do not change what is drawn
    case 't':
        fail(at, "24-bit colour (ESC[...t) cannot be shown in text mode: save the art with the "
                 "16 PC colours");
        return true;
    default:
        return false;
    }
}

// Reads ESC [ parameters final-byte starting at data[at] == ESC.
std::optional<Sequence> read_sequence(ByteView data, std::size_t at) {
    Sequence seq;
    std::size_t i = at + 1;
    if (i >= data.size() || data[i] != '[') {
        return std::nullopt;
    }
    ++i;
    if (i < data.size() && (data[i] == '?' || data[i] == '=' || data[i] == '<' || data[i] == '>')) {
        seq.private_mode = true;
        ++i;
    }
    bool in_parameter = false;
    unsigned* current = nullptr; // the parameter being read; null once there are too many
    for (; i < data.size() && i - at < MAX_SEQUENCE_BYTES; ++i) {
        const std::uint8_t b = data[i];
        if (b >= '0' && b <= '9') {
            if (!in_parameter) {
                current = seq.count < MAX_PARAMETERS ? &seq.parameters[seq.count++] : nullptr;
                in_parameter = true;
            }
            if (current) {
                *current = std::min(*current * 10 + (b - '0'), MAX_PARAMETER);
            }
        } else if (b == ';') {
            if (!in_parameter && seq.count < MAX_PARAMETERS) {
                seq.parameters[seq.count++] = 0; // an empty parameter counts as 0
            }
            in_parameter = false;
        } else if (b >= 0x40 && b <= 0x7E) {
            seq.final_byte = b;
            seq.length = i - at + 1;
            return seq;
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

void AnsiDrawing::draw(ByteView data) {
    for (std::size_t i = 0; i < data.size() && !failed_; ++i) {
        const std::uint8_t b = data[i];
        if (b == END_OF_FILE) {
            break;
        }
        if (b == ESC) {
            const auto seq = read_sequence(data, i);
            if (!seq) {
                fail(i, "an escape sequence that is not ESC [ parameters letter");
                break;
            }
            if (!run(*seq, i)) {
                std::string text(reinterpret_cast<const char*>(data.data()) + i + 1,
                                 seq->length - 1);
                fail(i, "ESC" + text +
                            " is not one of the ANSI.SYS sequences (H f A B C D s u J "
                            "K m)");
            }
            i += seq->length - 1;
        } else if (b == CR) {
            column_ = 0;
        } else if (b == LF) {
            row_ = std::min(row_ + 1, MAX_ROW);
            column_ = 0;
        } else if (b == TAB) {
            column_ =
                std::min((std::min(column_, width_ - 1) / TAB_STOP + 1) * TAB_STOP, width_ - 1);
        } else {
            put(b);
        }
    }
}

} // namespace

ParsedScreen parse_screen_ansi(ByteView bytes, std::size_t rows, FileReport& report) {
    const SauceSplit split = split_sauce(bytes, report);
    if (!split.ok) {
        return {};
    }
    std::size_t width = TEXT_COLUMNS;
    bool ice = false;
    if (split.sauce && split.sauce->data_type == SAUCE_CHARACTER) {
        if (split.sauce->tinfo1 > TEXT_COLUMNS) {
            report.whole_file("the SAUCE record gives a width of " +
                              std::to_string(split.sauce->tinfo1) + " columns; screens are " +
                              std::to_string(TEXT_COLUMNS) + " columns wide");
            return {};
        }
        if (split.sauce->tinfo1 > 0) {
            width = split.sauce->tinfo1;
        }
        ice = (split.sauce->flags & SAUCE_ICE_COLOURS) != 0;
    } else if (split.sauce && split.sauce->data_type != 0) {
        report.whole_file("the SAUCE record gives DataType " +
                          std::to_string(split.sauce->data_type) +
                          "; ANSI art is character art, DataType 1");
        return {};
    }
    AnsiDrawing drawing(rows, width, report);
    drawing.draw(split.data);
    return drawing.take(ice);
}

} // namespace textzine::press
