// terminal_frame.cpp -- text cells, the size notice and the scaled picture as terminal frames
#include "platform/terminal/terminal_frame.h"

#include <algorithm>
#include <array>
#include <string>

#include "pc/cp437.h"

namespace textzine::terminal {

namespace {

constexpr Rgb LIGHT_GREY = TEXT_COLOURS[attribute_foreground(BLANK_ATTR)];
constexpr Rgb BLACK = TEXT_COLOURS[attribute_background(BLANK_ATTR)];

// A picture is as wide as 4/3 of its height in pixels, and a cell holds two pixels one above the
// other, so it is 8/3 of its height in cells across.
constexpr std::size_t PICTURE_ASPECT_WIDTH = 4;
constexpr std::size_t PICTURE_ASPECT_HEIGHT = 3;
constexpr std::size_t PIXELS_PER_CELL = 2;
// Never larger than the picture's own pixels: its 320 columns, and the 120 rows of 4:3 that go
// with them. So a frame's memory, and the bytes that draw it, are bounded by the picture
// whatever the terminal's size.
constexpr std::size_t LARGEST_PICTURE_ROWS =
    GRAPHICS_WIDTH * PICTURE_ASPECT_HEIGHT / (PICTURE_ASPECT_WIDTH * PIXELS_PER_CELL);

// The weights of the two-pass average: each axis's spans weigh as much as its source length.
constexpr std::uint32_t AVERAGE_DIVISOR = GRAPHICS_WIDTH * GRAPHICS_HEIGHT;

// Which half of a cell shows as lit without colour: perceived brightness at least half.
constexpr unsigned MONOCHROME_THRESHOLD = 128;
constexpr char32_t LOWER_HALF_BLOCK = 0x2584;
constexpr char32_t FULL_BLOCK = 0x2588;

void place(TerminalSize terminal, std::size_t width, std::size_t height, TerminalFrame& frame) {
    frame.terminal = terminal;
    frame.width = width;
    frame.height = height;
    frame.left = (terminal.columns - width) / 2;
    frame.top = (terminal.rows - height) / 2;
    frame.cells.resize(width * height);
}

} // namespace

void build_size_notice(TerminalSize terminal, TerminalFrame& frame) {
    const std::string notice =
        "needs " + std::to_string(TEXT_COLUMNS) + "\u00D7" + std::to_string(TEXT_ROWS) + ", have " +
        std::to_string(terminal.columns) + "\u00D7" + std::to_string(terminal.rows);
    std::u32string glyphs;
    for (std::size_t at = 0; at < notice.size();) {
        const Utf8Step step = decode_utf8(notice, at);
        glyphs.push_back(step.ok ? step.code_point : U'?');
        at += step.length;
    }
    const std::size_t width = terminal.rows == 0 ? 0 : std::min(glyphs.size(), terminal.columns);
    frame.terminal = terminal;
    frame.left = 0;
    frame.top = 0;
    frame.width = width;
    frame.height = width == 0 ? 0 : 1;
    frame.cells.resize(width);
    for (std::size_t n = 0; n < width; ++n) {
        frame.cells[n] = {glyphs[n], LIGHT_GREY, BLACK, false};
    }
}

void build_text_frame(const TextScreen& text, TerminalSize terminal, TerminalFrame& frame,
                      bool blink_enabled) {
    if (terminal.columns < TEXT_COLUMNS || terminal.rows < TEXT_ROWS) {
        build_size_notice(terminal, frame);
        return;
    }
    place(terminal, TEXT_COLUMNS, TEXT_ROWS, frame);
    for (std::size_t row = 0; row < TEXT_ROWS; ++row) {
        for (std::size_t column = 0; column < TEXT_COLUMNS; ++column) {
            const std::size_t at = cell_offset(row, column);
            const std::uint8_t attribute = text[at + 1];
            frame.cells[row * TEXT_COLUMNS + column] = {
                cp437_display_char(text[at]), TEXT_COLOURS[attribute_foreground(attribute)],
                TEXT_COLOURS[blink_enabled ? attribute_background(attribute)
                                           : attribute_bright_background(attribute)],
                blink_enabled && attribute_blinks(attribute)};
        }
    }
}

PictureLayout picture_layout(TerminalSize terminal) {
    const std::size_t rows = std::min(
        {terminal.rows, LARGEST_PICTURE_ROWS,
         terminal.columns * PICTURE_ASPECT_HEIGHT / (PICTURE_ASPECT_WIDTH * PIXELS_PER_CELL)});
    // rows * 2 * 4 / 3, rounded to the nearest column.
    const std::size_t columns =
        (2 * rows * PIXELS_PER_CELL * PICTURE_ASPECT_WIDTH + PICTURE_ASPECT_HEIGHT) /
        (2 * PICTURE_ASPECT_HEIGHT);
    return {std::min(columns, terminal.columns), rows};
}

void PictureScaler::make_spans(std::size_t source_length, std::size_t output_length,
                               std::vector<std::size_t>& starts, std::vector<Span>& spans) {
    // Output pixel o covers [o * L, (o + 1) * L) and source pixel s covers [s * N, (s + 1) * N),
    // both measured in 1/(L * N) of the picture, so every overlap is a whole number.
    starts.clear();
    spans.clear();
    const std::size_t l = source_length;
    const std::size_t n = output_length;
    for (std::size_t o = 0; o < n; ++o) {
        starts.push_back(spans.size());
        const std::size_t begin = o * l;
        const std::size_t end = (o + 1) * l;
        for (std::size_t s = begin / n; s * n < end; ++s) {
            const std::size_t overlap = std::min(end, (s + 1) * n) - std::max(begin, s * n);
            spans.push_back({s, static_cast<std::uint32_t>(overlap)});
        }
    }
    starts.push_back(spans.size());
}

void PictureScaler::build(const VideoMemory& video, TerminalSize terminal, bool monochrome,
                          TerminalFrame& frame) {
    const PictureLayout layout = picture_layout(terminal);
    place(terminal, layout.columns, layout.rows, frame);
    if (!video.display_on || layout.rows == 0) {
        std::fill(frame.cells.begin(), frame.cells.end(), TerminalCell{U' ', BLACK, BLACK, false});
        return;
    }

    const std::size_t pixel_rows = layout.rows * PIXELS_PER_CELL;
    if (columns_ != layout.columns || pixel_rows_ != pixel_rows) {
        columns_ = layout.columns;
        pixel_rows_ = pixel_rows;
        make_spans(GRAPHICS_WIDTH, columns_, column_starts_, column_spans_);
        make_spans(GRAPHICS_HEIGHT, pixel_rows_, row_starts_, row_spans_);
        across_.assign(GRAPHICS_HEIGHT * columns_ * 3, 0);
        pixels_.assign(pixel_rows_ * columns_, Rgb{0, 0, 0});
    }

    // Colours are looked up now, so a palette change recolours every pixel drawn before it.
    std::array<Rgb, PALETTE_ENTRIES> colours{};
    for (std::size_t i = 0; i < PALETTE_ENTRIES; ++i) {
        colours[i] = palette_colour(video.palette, static_cast<std::uint8_t>(i));
    }
    for (std::size_t y = 0; y < GRAPHICS_HEIGHT; ++y) {
        const std::uint8_t* source = video.pixels.data() + y * GRAPHICS_WIDTH;
        std::uint32_t* target = across_.data() + y * columns_ * 3;
        for (std::size_t o = 0; o < columns_; ++o) {
            std::uint32_t r = 0, g = 0, b = 0;
            for (std::size_t k = column_starts_[o]; k < column_starts_[o + 1]; ++k) {
                const Rgb colour = colours[source[column_spans_[k].source]];
                r += colour.r * column_spans_[k].weight;
                g += colour.g * column_spans_[k].weight;
                b += colour.b * column_spans_[k].weight;
            }
            target[o * 3] = r;
            target[o * 3 + 1] = g;
            target[o * 3 + 2] = b;
        }
    }
    for (std::size_t p = 0; p < pixel_rows_; ++p) {
        for (std::size_t o = 0; o < columns_; ++o) {
            std::uint32_t r = 0, g = 0, b = 0;
            for (std::size_t k = row_starts_[p]; k < row_starts_[p + 1]; ++k) {
                const std::uint32_t* sum =
                    across_.data() + (row_spans_[k].source * columns_ + o) * 3;
                r += sum[0] * row_spans_[k].weight;
                g += sum[1] * row_spans_[k].weight;
                b += sum[2] * row_spans_[k].weight;
            }
            constexpr std::uint32_t HALF = AVERAGE_DIVISOR / 2;
            pixels_[p * columns_ + o] = {static_cast<std::uint8_t>((r + HALF) / AVERAGE_DIVISOR),
                                         static_cast<std::uint8_t>((g + HALF) / AVERAGE_DIVISOR),
                                         static_cast<std::uint8_t>((b + HALF) / AVERAGE_DIVISOR)};
        }
    }

    for (std::size_t row = 0; row < layout.rows; ++row) {
        for (std::size_t column = 0; column < columns_; ++column) {
            const Rgb top = pixels_[(row * PIXELS_PER_CELL) * columns_ + column];
            const Rgb bottom = pixels_[(row * PIXELS_PER_CELL + 1) * columns_ + column];
            TerminalCell& cell = frame.cells[row * columns_ + column];
            if (monochrome) {
                const bool top_lit = brightness(top) >= MONOCHROME_THRESHOLD;
                const bool bottom_lit = brightness(bottom) >= MONOCHROME_THRESHOLD;
                const char32_t glyph = top_lit ? (bottom_lit ? FULL_BLOCK : UPPER_HALF_BLOCK)
                                               : (bottom_lit ? LOWER_HALF_BLOCK : U' ');
                cell = {glyph, LIGHT_GREY, BLACK, false};
            } else {
                cell = {UPPER_HALF_BLOCK, top, bottom, false};
            }
        }
    }
}

} // namespace textzine::terminal
