// terminal_frame_fuzzer.cpp -- any screens at any terminal size, through the frame writer
//
// The terminal back end's drawing, as its present() does it: the text screen or the picture
// scaled to half blocks, then the bytes from the frame the terminal shows to the new one. The
// input is a colour depth and a terminal size, then operations on the video memory, resizes and
// presents. Each present's bytes go through a model of a terminal (alternate screen, autowrap
// off) that keeps only the cells written, so any size up to 65535x65535 costs no more memory
// than the frame.
//
// What must hold after every present: the bytes are only the sequences the writer is meant to
// send, wrapped in one synchronized update; every glyph lands inside the terminal and never past
// the end of its row; the terminal then shows exactly the frame in the frame's rectangle, in
// the colours of the depth, and nothing outside it; an unchanged frame costs no bytes; and the
// frame and its bytes stay within a bound set by the picture, not by the terminal.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "pc/colours.h"
#include "pc/cp437.h"
#include "platform/terminal/frame_writer.h"
#include "platform/terminal/terminal_frame.h"
#include "platform/video_memory.h"
#include "text/printable.h"

using namespace textzine;
using namespace textzine::fuzzing;
using namespace textzine::terminal;

namespace {

constexpr std::size_t MAX_PRESENTS = 8;
// The largest frame: the picture at its own 320 columns by 120 rows of half blocks.
constexpr std::size_t MAX_FRAME_CELLS = GRAPHICS_WIDTH * 120;
// A cell costs at most a cursor move, a whole colour change and a glyph.
constexpr std::size_t MAX_BYTES_PER_CELL = 64;

// A colour as the terminal holds it after SGR: its default, one of 16, one of 256, or RGB.
struct TermColour {
    enum class Kind : std::uint8_t { default_colour, ansi16, indexed, rgb } kind{};
    std::uint32_t value = 0;
    friend bool operator==(const TermColour&, const TermColour&) = default;
};

struct TermStyle {
    TermColour foreground, background;
    bool bold = false, blink = false, reverse = false;
    friend bool operator==(const TermStyle&, const TermStyle&) = default;
};

// The terminal as the writer's bytes leave it. The cells are kept for the frame's rectangle
// only: a glyph anywhere else is a fault by itself, since the rest of the terminal stays blank.
class TerminalModel {
  public:
    void resize(TerminalSize size) {
        size_ = size;
        known_ = false; // whatever the terminal made of the old content
    }

    // Applies the bytes that draw `frame`; an empty string is no frame at all.
    TEXTZINE_NO_COVERAGE void apply(std::string_view bytes, const TerminalFrame& frame) {
        if (!same_rectangle(frame)) {
            known_ = false; // what the terminal shows belongs to another layout
        }
        if (bytes.empty()) {
            return;
        }
        require(bytes.starts_with("\x1b[?2026h") && bytes.ends_with("\x1b[?2026l"),
                "a frame not wrapped in one synchronized update");
        bytes = bytes.substr(8, bytes.size() - 16);
        for (std::size_t at = 0; at < bytes.size();) {
            if (bytes[at] == '\x1b') {
                at = control(bytes, at, frame);
                continue;
            }
            const Utf8Step step = decode_utf8(bytes, at);
            require(step.ok, "a glyph that is not UTF-8");
            require(!is_control_character(step.code_point), "a control character among the glyphs");
            glyph(step.code_point);
            at += step.length;
        }
    }

    TEXTZINE_NO_COVERAGE void check_shows(const TerminalFrame& frame, ColourDepth depth) const {
        require(known_, "a frame drawn over content of another layout, or of another size");
        require(frame.terminal == size_, "a frame for another terminal size");
        require(frame.left + frame.width <= size_.columns && frame.top + frame.height <= size_.rows,
                "a frame's rectangle outside the terminal");
        require(frame.cells.size() == frame.width * frame.height,
                "a frame's cells do not fill its rectangle");
        for (std::size_t i = 0; i < frame.cells.size(); ++i) {
            require(cells_[i].written, "a cell of the frame never written");
            require(cells_[i].glyph == frame.cells[i].glyph, "a cell shows another glyph");
            require(cells_[i].style == expected_style(frame.cells[i], depth),
                    "a cell shows other colours or attributes");
        }
    }

  private:
    struct Cell {
        char32_t glyph = 0;
        TermStyle style{};
        bool written = false;
    };

    bool same_rectangle(const TerminalFrame& frame) const {
        return frame.left == left_ && frame.top == top_ && frame.width == width_ &&
               frame.height == height_ && frame.terminal == size_;
    }

    // How the writer means a cell to look at the depth.
    TEXTZINE_NO_COVERAGE static TermStyle expected_style(const TerminalCell& cell,
                                                         ColourDepth depth) {
        TermStyle style{};
        style.blink = cell.blink;
        switch (depth) {
        case ColourDepth::truecolour:
            style.foreground = {TermColour::Kind::rgb, pack_rgb(cell.foreground)};
            style.background = {TermColour::Kind::rgb, pack_rgb(cell.background)};
            break;
        case ColourDepth::indexed256:
            style.foreground = {TermColour::Kind::indexed, nearest_256_colour(cell.foreground)};
            style.background = {TermColour::Kind::indexed, nearest_256_colour(cell.background)};
            break;
        case ColourDepth::ansi16:
            style.foreground = {TermColour::Kind::ansi16,
                                ansi_colour(nearest_text_colour(cell.foreground))};
            style.background = {TermColour::Kind::ansi16,
                                ansi_colour(nearest_text_colour(cell.background))};
            break;
        case ColourDepth::none:
            // A highlight still shows: bold for the bright colours, reverse where the background
            // is the lighter.
            style.bold = nearest_text_colour(cell.foreground) >= BRIGHT_COLOUR_BIT;
            style.reverse = brightness(cell.background) > brightness(cell.foreground);
            break;
        }
        return style;
    }

    TEXTZINE_NO_COVERAGE void glyph(char32_t c) {
        require(row_ < size_.rows && column_ < size_.columns, "a glyph outside the terminal");
        require(!past_end_, "a glyph past the end of its row");
        require(row_ >= top_ && row_ < top_ + height_ && column_ >= left_ &&
                    column_ < left_ + width_,
                "a glyph outside the frame's rectangle");
        cells_[(row_ - top_) * width_ + (column_ - left_)] = {c, style_, true};
        if (column_ + 1 < size_.columns) {
            ++column_;
        } else {
            past_end_ = true; // autowrap is off: the cursor stays on the last column
        }
    }

    TEXTZINE_NO_COVERAGE std::size_t control(std::string_view bytes, std::size_t at,
                                             const TerminalFrame& frame) {
        require(at + 1 < bytes.size() && bytes[at + 1] == '[', "an escape that is no CSI");
        std::size_t end = at + 2;
        while (end < bytes.size() &&
               ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) {
            ++end;
        }
        require(end < bytes.size(), "a CSI cut short");
        std::vector<unsigned> numbers{0};
        for (std::size_t i = at + 2; i < end; ++i) {
            if (bytes[i] == ';') {
                numbers.push_back(0);
            } else {
                numbers.back() = numbers.back() * 10 + static_cast<unsigned>(bytes[i] - '0');
                require(numbers.back() <= 0xFFFFFF, "a CSI number beyond any terminal's");
            }
        }
        switch (bytes[end]) {
        case 'H':
            require(numbers.size() == 2 && numbers[0] >= 1 && numbers[1] >= 1 &&
                        numbers[0] <= size_.rows && numbers[1] <= size_.columns,
                    "a cursor move outside the terminal");
            row_ = numbers[0] - 1;
            column_ = numbers[1] - 1;
            past_end_ = false;
            break;
        case 'J':
            require(numbers.size() == 1 && numbers[0] == 2,
                    "an erase that is not the whole screen");
            require(style_.background.kind == TermColour::Kind::default_colour && !style_.reverse,
                    "the screen cleared in a colour other than the terminal's own");
            left_ = frame.left;
            top_ = frame.top;
            width_ = frame.width;
            height_ = frame.height;
            size_ = frame.terminal;
            cells_.assign(width_ * height_, Cell{});
            known_ = true;
            break;
        case 'm':
            sgr(numbers);
            break;
        default:
            require(false, "a sequence the writer does not send");
        }
        return end + 1;
    }

    TEXTZINE_NO_COVERAGE void sgr(const std::vector<unsigned>& numbers) {
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            const unsigned n = numbers[i];
            if (n == 0) {
                style_ = {};
            } else if (n == 1) {
                style_.bold = true;
            } else if (n == 5 || n == 25) {
                style_.blink = n == 5;
            } else if (n == 7) {
                style_.reverse = true;
            } else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97)) {
                style_.foreground = {TermColour::Kind::ansi16, n >= 90 ? n - 90 + 8 : n - 30};
            } else if ((n >= 40 && n <= 47) || (n >= 100 && n <= 107)) {
                style_.background = {TermColour::Kind::ansi16, n >= 100 ? n - 100 + 8 : n - 40};
            } else if (n == 38 || n == 48) {
                TermColour& colour = n == 38 ? style_.foreground : style_.background;
                require(i + 1 < numbers.size(), "an extended colour without its form");
                if (numbers[i + 1] == 5) {
                    require(i + 2 < numbers.size() && numbers[i + 2] <= 255, "a bad 256-colour");
                    colour = {TermColour::Kind::indexed, numbers[i + 2]};
                    i += 2;
                } else {
                    require(numbers[i + 1] == 2 && i + 4 < numbers.size() &&
                                numbers[i + 2] <= 255 && numbers[i + 3] <= 255 &&
                                numbers[i + 4] <= 255,
                            "a bad RGB colour");
                    colour = {TermColour::Kind::rgb,
                              numbers[i + 2] << 16 | numbers[i + 3] << 8 | numbers[i + 4]};
                    i += 4;
                }
            } else {
                require(false, "an SGR number the writer does not send");
            }
        }
    }

    TerminalSize size_{};
    std::size_t left_ = 0, top_ = 0, width_ = 0, height_ = 0; // the rectangle since the last clear
    std::vector<Cell> cells_;
    bool known_ = false;
    std::size_t row_ = 0, column_ = 0;
    bool past_end_ = false;
    TermStyle style_{};
};

// The input, read from the front; past its end every byte is 0.
class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool more() const { return at_ < size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint16_t u16() { return static_cast<std::uint16_t>(byte() | byte() << 8); }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// The terminal back end's drawing as its present() does it, with the model behind it.
struct Session {
    Session(ColourDepth colour_depth, TerminalSize size) : depth(colour_depth), terminal(size) {
        video.set_text_mode();
        model.resize(terminal);
    }

    void resize(TerminalSize size) {
        terminal = size;
        model.resize(terminal);
        shown_valid = false; // the next frame is drawn whole
    }

    TEXTZINE_NO_COVERAGE void present() {
        if (video.mode == VideoMode::text) {
            build_text_frame(video.text, terminal, next);
        } else {
            scaler.build(video, terminal, depth == ColourDepth::none, next);
        }
        require(next.cells.size() <= MAX_FRAME_CELLS, "a frame larger than the picture");
        out.clear();
        write_frame(next, shown_valid ? &shown : nullptr, depth, out);
        require(out.size() <= MAX_BYTES_PER_CELL * (next.cells.size() + 1),
                "more bytes than the frame's cells can take");
        if (shown_valid && shown.same_layout(next) && shown.cells == next.cells) {
            require(out.empty(), "an unchanged frame costs bytes");
        }
        model.apply(out, next);
        model.check_shows(next, depth);
        std::swap(shown, next);
        shown_valid = true;
    }

    ColourDepth depth;
    TerminalSize terminal;
    VideoMemory video;
    PictureScaler scaler;
    TerminalFrame shown, next;
    bool shown_valid = false;
    TerminalModel model;
    std::string out;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    constexpr ColourDepth DEPTHS[] = {ColourDepth::truecolour, ColourDepth::indexed256,
                                      ColourDepth::ansi16, ColourDepth::none};
    const ColourDepth depth = DEPTHS[in.byte() % 4];
    const TerminalSize terminal{in.u16(), in.u16()};

    Session session(depth, terminal);
    VideoMemory& video = session.video;
    std::size_t presents = 0;
    while (in.more() && presents < MAX_PRESENTS) {
        switch (in.byte() % 8) {
        case 0: // the terminal resized: the next frame is drawn whole
            session.resize({in.u16(), in.u16()});
            break;
        case 1: { // text mode, and cells written
            if (video.mode != VideoMode::text) {
                video.set_text_mode();
            }
            const std::size_t at = in.u16() % TEXT_SCREEN_BYTES;
            const std::size_t count = in.byte();
            for (std::size_t i = 0; i < count; ++i) {
                video.text[(at + i) % TEXT_SCREEN_BYTES] = in.byte();
            }
            break;
        }
        case 2:
            video.set_graphics_mode();
            break;
        case 3: { // a run of pixels of one colour
            const std::size_t at = in.u16() % GRAPHICS_PIXELS;
            const std::size_t count = std::min<std::size_t>(in.u16(), GRAPHICS_PIXELS - at);
            std::fill_n(video.pixels.begin() + static_cast<long>(at), count, in.byte());
            break;
        }
        case 4: { // pixels one by one
            const std::size_t at = in.u16() % GRAPHICS_PIXELS;
            const std::size_t count = in.byte();
            for (std::size_t i = 0; i < count; ++i) {
                video.pixels[(at + i) % GRAPHICS_PIXELS] = in.byte();
            }
            break;
        }
        case 5: { // palette entries, as the DAC takes them
            const unsigned first = in.byte();
            const unsigned count = in.byte() + 1u;
            std::vector<std::uint8_t> rgb(std::size_t{count} * 3);
            for (std::uint8_t& level : rgb) {
                level = in.byte();
            }
            video.load_palette(rgb.data(), first, count);
            break;
        }
        case 6:
            video.display_on = !video.display_on;
            break;
        default:
            session.present();
            ++presents;
            break;
        }
    }
    session.present();
    return 0;
}
