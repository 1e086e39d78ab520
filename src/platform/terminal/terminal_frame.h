// terminal_frame.h -- what the terminal should show, built from the video memory
//
// A frame is the terminal's size and one rectangle of cells placed in it; the rest of the
// terminal stays blank in its own default colours. Text mode becomes the 80x25 cells centred in
// a larger terminal, or a one-line notice in a smaller one; graphics mode becomes upper-half-block
// cells, two pixels each, at 4:3.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/video_memory.h"

namespace textzine::terminal {

struct TerminalCell {
    char32_t glyph = U' ';
    Rgb foreground{0, 0, 0};
    Rgb background{0, 0, 0};
    bool blink = false;
    friend bool operator==(const TerminalCell&, const TerminalCell&) = default;
};

struct TerminalSize {
    std::size_t columns = 0;
    std::size_t rows = 0;
    friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

struct TerminalFrame {
    TerminalSize terminal{};
    std::size_t left = 0; // the rectangle's first column and row on the terminal, from 0
    std::size_t top = 0;
    std::size_t width = 0;
    std::size_t height = 0;
    std::vector<TerminalCell> cells; // width * height, row by row

    const TerminalCell& at(std::size_t row, std::size_t column) const {
        return cells[row * width + column];
    }
    // Whether the two frames cover the same cells of the same terminal, so that one can be
    // written as a change of the other.
    bool same_layout(const TerminalFrame& other) const {
        return terminal == other.terminal && left == other.left && top == other.top &&
               width == other.width && height == other.height;
    }
};

// The glyph drawn in every cell of a picture: its upper half is the foreground colour.
inline constexpr char32_t UPPER_HALF_BLOCK = 0x2580;

// The text screen in its colours, centred; in a terminal smaller than 80x25, the notice. With
// blink disabled, bit 7 is a bright background instead of blink.
void build_text_frame(const TextScreen& text, TerminalSize terminal, TerminalFrame& frame,
                      bool blink_enabled = true);

// The one line shown while the terminal is too small for the text screen.
void build_size_notice(TerminalSize terminal, TerminalFrame& frame);

// The picture's rectangle: the largest 4:3 area of half-block pixels the terminal holds, up to
// the picture's own 320 columns (and 120 rows), centred in a larger terminal.
struct PictureLayout {
    std::size_t columns = 0; // cells across, one pixel each
    std::size_t rows = 0;    // cells down, two pixels each
};
PictureLayout picture_layout(TerminalSize terminal);

// Scales the graphics screen to a picture frame by area averaging, looking colours up in the
// palette now; black while the display is off. Without colour (monochrome), each half of a
// cell is either lit or dark by its brightness. The scaler keeps its buffers between frames.
class PictureScaler {
  public:
    void build(const VideoMemory& video, TerminalSize terminal, bool monochrome,
               TerminalFrame& frame);

  private:
    struct Span {
        std::size_t source;
        std::uint32_t weight;
    };
    // For each output pixel along one axis: the source pixels it covers and by how much, in
    // units where the whole output pixel weighs `source_length`.
    static void make_spans(std::size_t source_length, std::size_t output_length,
                           std::vector<std::size_t>& starts, std::vector<Span>& spans);

    std::size_t columns_ = 0;
    std::size_t pixel_rows_ = 0;
    std::vector<std::size_t> column_starts_, row_starts_;
    std::vector<Span> column_spans_, row_spans_;
    std::vector<std::uint32_t> across_; // each source row scaled across, three channels
    std::vector<Rgb> pixels_;           // the scaled picture
};

} // namespace textzine::terminal
