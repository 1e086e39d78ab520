// frame_writer.cpp -- diffing frames into cursor moves, SGR colours and UTF-8 glyphs
#include "platform/terminal/frame_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <optional>

#include "pc/cp437.h"
#include "platform/terminal/terminal_sequences.h"

namespace textzine::terminal {

namespace {

// How a cell looks at a given depth: two colours in that depth's own terms (24-bit RGB, a
// palette index or a text colour index) and the attributes. Two cells that look the same need
// no bytes between them, even when their RGB differs.
struct Style {
    std::uint32_t foreground = 0;
    std::uint32_t background = 0;
    std::uint8_t flags = 0;
    friend bool operator==(const Style&, const Style&) = default;
};
constexpr std::uint8_t BLINK = 1;
constexpr std::uint8_t BOLD = 2;
constexpr std::uint8_t REVERSE = 4;

// The xterm palette: a 6x6x6 cube from index 16, then 24 greys from index 232.
constexpr std::array<std::uint8_t, 6> CUBE_LEVELS = {0, 95, 135, 175, 215, 255};
constexpr unsigned CUBE_FIRST = 16;
constexpr unsigned GREY_FIRST = 232;
constexpr unsigned GREY_COUNT = 24;
constexpr unsigned GREY_START = 8; // grey n is 8 + 10 n
constexpr unsigned GREY_STEP = 10;

// SGR numbers.
constexpr unsigned SGR_RESET = 0;
constexpr unsigned SGR_BOLD = 1;
constexpr unsigned SGR_BLINK = 5;
constexpr unsigned SGR_REVERSE = 7;
constexpr unsigned SGR_BLINK_OFF = 25;
constexpr unsigned SGR_FOREGROUND = 30;        // + ANSI colour 0-7
constexpr unsigned SGR_BACKGROUND = 40;        // + ANSI colour 0-7
constexpr unsigned SGR_BRIGHT_FOREGROUND = 90; // + ANSI colour 8-15 - 8
constexpr unsigned SGR_BRIGHT_BACKGROUND = 100;
constexpr unsigned SGR_EXTENDED_FOREGROUND = 38; // ;5;n or ;2;r;g;b
constexpr unsigned SGR_EXTENDED_BACKGROUND = 48;
constexpr unsigned SGR_INDEXED = 5;
constexpr unsigned SGR_RGB = 2;

unsigned distance(Rgb a, Rgb b) {
    const int dr = a.r - b.r;
    const int dg = a.g - b.g;
    const int db = a.b - b.b;
    return static_cast<unsigned>(dr * dr + dg * dg + db * db);
}

std::size_t nearest_level(std::uint8_t component) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < CUBE_LEVELS.size(); ++i) {
        const int now = std::abs(component - CUBE_LEVELS[i]);
        if (now < std::abs(component - CUBE_LEVELS[best])) {
            best = i;
        }
    }
    return best;
}

// Turns cells into styles at one depth. Finding the nearest colour costs a search, and a frame
// holds few distinct colours, so the answers are kept in a small direct-mapped table.
class Styler {
  public:
    explicit Styler(ColourDepth depth) : depth_(depth) {}

    Style style_of(const TerminalCell& cell) {
        Style style{};
        style.flags = cell.blink ? BLINK : 0;
        switch (depth_) {
        case ColourDepth::truecolour:
            style.foreground = pack_rgb(cell.foreground);
            style.background = pack_rgb(cell.background);
            break;
        case ColourDepth::indexed256:
        case ColourDepth::ansi16:
            style.foreground = nearest(cell.foreground);
            style.background = nearest(cell.background);
            break;
        case ColourDepth::none:
            // Without colour a highlight still shows: reverse video where the background is the
            // lighter of the two, bold for the bright foreground colours.
            if (nearest(cell.foreground) >= BRIGHT_COLOUR_BIT) {
                style.flags |= BOLD;
            }
            if (brightness(cell.background) > brightness(cell.foreground)) {
                style.flags |= REVERSE;
            }
            break;
        }
        return style;
    }

  private:
    static constexpr std::size_t CACHE_SIZE = 64;
    struct Entry {
        std::uint32_t packed = 0;
        std::uint8_t nearest = 0;
        bool filled = false;
    };

    // The nearest palette index at 256 colours, the nearest text colour otherwise.
    std::uint8_t nearest(Rgb colour) {
        const std::uint32_t packed = pack_rgb(colour);
        Entry& entry = cache_[(packed ^ (packed >> 7) ^ (packed >> 15)) % CACHE_SIZE];
        if (!entry.filled || entry.packed != packed) {
            entry = {packed,
                     depth_ == ColourDepth::indexed256 ? nearest_256_colour(colour)
                                                       : nearest_text_colour(colour),
                     true};
        }
        return entry.nearest;
    }

    ColourDepth depth_;
    std::array<Entry, CACHE_SIZE> cache_{};
};

void append_number(std::string& out, unsigned value) {
    std::array<char, std::numeric_limits<unsigned>::digits10 + 1> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    out.append(digits.data(), result.ptr);
}

// Collects the numbers of one SGR sequence.
class SgrBuilder {
  public:
    explicit SgrBuilder(std::string& out) : out_(out) {}
    void add(unsigned number) {
        out_ += first_ ? "\x1b[" : ";";
        first_ = false;
        append_number(out_, number);
    }
    void finish() {
        if (!first_) {
            out_ += 'm';
        }
    }

  private:
    std::string& out_;
    bool first_ = true;
};

void add_colour(SgrBuilder& sgr, std::uint32_t colour, bool background, ColourDepth depth) {
    switch (depth) {
    case ColourDepth::truecolour: {
        const Rgb rgb = unpack_rgb(colour);
        sgr.add(background ? SGR_EXTENDED_BACKGROUND : SGR_EXTENDED_FOREGROUND);
        sgr.add(SGR_RGB);
        sgr.add(rgb.r);
        sgr.add(rgb.g);
        sgr.add(rgb.b);
        break;
    }
    case ColourDepth::indexed256:
        sgr.add(background ? SGR_EXTENDED_BACKGROUND : SGR_EXTENDED_FOREGROUND);
        sgr.add(SGR_INDEXED);
        sgr.add(colour);
        break;
    case ColourDepth::ansi16: {
        const std::uint8_t ansi = ansi_colour(static_cast<std::uint8_t>(colour));
        if (ansi >= BRIGHT_COLOUR_BIT) {
            sgr.add((background ? SGR_BRIGHT_BACKGROUND : SGR_BRIGHT_FOREGROUND) + ansi -
                    BRIGHT_COLOUR_BIT);
        } else {
            sgr.add((background ? SGR_BACKGROUND : SGR_FOREGROUND) + ansi);
        }
        break;
    }
    case ColourDepth::none:
        break;
    }
}

// Sets the terminal from `current` (nullptr: unknown, but never blinking) to `next`.
void append_style(std::string& out, const Style* current, const Style& next, ColourDepth depth) {
    SgrBuilder sgr(out);
    if (depth == ColourDepth::none) {
        sgr.add(SGR_RESET);
        if ((next.flags & BOLD) != 0) {
            sgr.add(SGR_BOLD);
        }
        if ((next.flags & REVERSE) != 0) {
            sgr.add(SGR_REVERSE);
        }
        if ((next.flags & BLINK) != 0) {
            sgr.add(SGR_BLINK);
        }
        sgr.finish();
        return;
    }
    if (current == nullptr || current->foreground != next.foreground) {
        add_colour(sgr, next.foreground, false, depth);
    }
    if (current == nullptr || current->background != next.background) {
        add_colour(sgr, next.background, true, depth);
    }
    const bool was_blinking = current != nullptr && (current->flags & BLINK) != 0;
    const bool blinks = (next.flags & BLINK) != 0;
    if (blinks != was_blinking) {
        sgr.add(blinks ? SGR_BLINK : SGR_BLINK_OFF);
    }
    sgr.finish();
}

void append_cursor_move(std::string& out, std::size_t row, std::size_t column) {
    out += "\x1b[";
    append_number(out, static_cast<unsigned>(row + 1));
    out += ';';
    append_number(out, static_cast<unsigned>(column + 1));
    out += 'H';
}

// Writes cells one after another, setting the colours only where they change, and knows the
// style it leaves the terminal in. A copy writing elsewhere tries a way out without writing it.
class CellWriter {
  public:
    CellWriter(std::string& out, ColourDepth depth) : out_(&out), depth_(depth) {}

    void write(const TerminalCell& cell, const Style& style) {
        if (!style_known_ || !(style == current_)) {
            append_style(*out_, style_known_ ? &current_ : nullptr, style, depth_);
            current_ = style;
            style_known_ = true;
        }
        append_utf8(*out_, cell.glyph);
    }

    // A writer in this one's state that appends to `other`.
    CellWriter writing_to(std::string& other) const {
        CellWriter copy = *this;
        copy.out_ = &other;
        return copy;
    }
    // Appends what a copy of this writer wrote elsewhere, and takes the state it left.
    void append(const std::string& bytes, const CellWriter& copy) {
        *out_ += bytes;
        current_ = copy.current_;
        style_known_ = copy.style_known_;
    }

    bool blinking() const { return style_known_ && (current_.flags & BLINK) != 0; }

  private:
    std::string* out_;
    ColourDepth depth_;
    Style current_{};
    bool style_known_ = false;
};

// Writes a cell that does not follow the last one written: after an absolute cursor move, or,
// when the row has a written cell before it (at `cursor` - 1), after the cells in between
// rewritten as the terminal shows them already, if that is shorter, colours included. A row's
// first cell always comes after a move, and so does any cell when the two ways are as long.
void write_after_gap(CellWriter& writer, const TerminalCell& cell, const Style& style,
                     const TerminalFrame& frame, std::size_t row, std::size_t column,
                     std::optional<std::size_t> cursor, Styler& styler) {
    std::string jump;
    CellWriter jumping = writer.writing_to(jump);
    append_cursor_move(jump, frame.top + row, frame.left + column);
    jumping.write(cell, style);
    // Every rewritten cell costs at least a byte, so only a gap shorter than the move may win.
    if (cursor && column - *cursor < jump.size()) {
        std::string rewrite;
        CellWriter rewriting = writer.writing_to(rewrite);
        for (std::size_t gap = *cursor; gap < column && rewrite.size() < jump.size(); ++gap) {
            const TerminalCell& unchanged = frame.at(row, gap);
            rewriting.write(unchanged, styler.style_of(unchanged));
        }
        rewriting.write(cell, style);
        if (rewrite.size() < jump.size()) {
            writer.append(rewrite, rewriting);
            return;
        }
    }
    writer.append(jump, jumping);
}

} // namespace

std::uint8_t nearest_256_colour(Rgb colour) {
    const std::size_t r = nearest_level(colour.r);
    const std::size_t g = nearest_level(colour.g);
    const std::size_t b = nearest_level(colour.b);
    const Rgb cube{CUBE_LEVELS[r], CUBE_LEVELS[g], CUBE_LEVELS[b]};
    const unsigned cube_index = CUBE_FIRST + static_cast<unsigned>(36 * r + 6 * g + b);

    // The nearest grey is the one nearest to the mean of the three components.
    const unsigned mean = (colour.r + colour.g + colour.b + 1) / 3;
    unsigned grey = mean <= GREY_START ? 0 : (mean - GREY_START + GREY_STEP / 2) / GREY_STEP;
    grey = std::min(grey, GREY_COUNT - 1);
    const auto level = static_cast<std::uint8_t>(GREY_START + GREY_STEP * grey);
    const Rgb grey_colour{level, level, level};

    return static_cast<std::uint8_t>(
        distance(colour, grey_colour) < distance(colour, cube) ? GREY_FIRST + grey : cube_index);
}

std::uint8_t nearest_text_colour(Rgb colour) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < TEXT_COLOURS.size(); ++i) {
        if (distance(colour, TEXT_COLOURS[i]) < distance(colour, TEXT_COLOURS[best])) {
            best = i;
        }
    }
    return static_cast<std::uint8_t>(best);
}

void write_frame(const TerminalFrame& frame, const TerminalFrame* previous, ColourDepth depth,
                 std::string& out) {
    const bool whole = previous == nullptr || !previous->same_layout(frame);
    const std::size_t start = out.size();
    out += BEGIN_FRAME;
    if (whole) {
        out += CLEAR_SCREEN;
    }
    bool wrote = whole;
    Styler styler(depth);
    CellWriter writer(out, depth);
    for (std::size_t row = 0; row < frame.height; ++row) {
        // The column after the last cell written in this row; the cursor stands there.
        std::optional<std::size_t> cursor;
        for (std::size_t column = 0; column < frame.width; ++column) {
            const TerminalCell& cell = frame.at(row, column);
            const TerminalCell* before = whole ? nullptr : &previous->at(row, column);
            if (before != nullptr && *before == cell) {
                continue;
            }
            const Style style = styler.style_of(cell);
            if (before != nullptr && before->glyph == cell.glyph &&
                styler.style_of(*before) == style) {
                continue;
            }
            wrote = true;
            if (cursor && *cursor == column) {
                writer.write(cell, style);
            } else {
                write_after_gap(writer, cell, style, frame, row, column, cursor, styler);
            }
            cursor = column + 1;
        }
    }
    if (!wrote) {
        out.resize(start);
        return;
    }
    if (writer.blinking() && depth != ColourDepth::none) {
        SgrBuilder sgr(out); // the next frame starts from a terminal that does not blink
        sgr.add(SGR_BLINK_OFF);
        sgr.finish();
    }
    out += END_FRAME;
}

} // namespace textzine::terminal
