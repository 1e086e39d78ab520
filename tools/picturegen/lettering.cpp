// lettering.cpp -- masks from the VGA glyph table, smoothing and magnifying them
#include "lettering.h"

#include <cstdint>

namespace picturegen {

// first_row + rows must not exceed GLYPH_ROWS, or the lookup runs on into the next character's
// glyph.
Mask text_mask(std::string_view text, int first_row, int rows) {
    Mask mask(static_cast<int>(text.size()) * GLYPH_WIDTH, rows);
    for (std::size_t n = 0; n < text.size(); ++n) {
        // Characters above 127 would be negative where char is signed, so the cast comes before
        // the code is used as an index.
        const auto code = static_cast<std::uint8_t>(text[n]);
        for (int y = 0; y < rows; ++y) {
            const auto font_row = static_cast<std::size_t>(first_row) + static_cast<std::size_t>(y);
            const std::uint8_t row = textzine::glyph_row(code, font_row);
            for (int x = 0; x < GLYPH_WIDTH; ++x) {
                if ((row & (0x80 >> x)) != 0) { // bit 7 is the leftmost
                    mask.set(static_cast<int>(n) * GLYPH_WIDTH + x, y);
                }
            }
        }
    }
    return mask;
}

// Doubles the mask while filling in the steps of diagonals. Take a clear pixel with left and up
// set, and down and right clear: top_left becomes set, the other three quarters stay clear, and
// the corner is bevelled. On a straight edge the conditions fail and each quarter copies p.
Mask smooth2x(const Mask& mask) {
    Mask out(mask.width() * 2, mask.height() * 2);
    for (int y = 0; y < mask.height(); ++y) {
        for (int x = 0; x < mask.width(); ++x) {
            const bool p = mask.at(x, y);
            const bool up = mask.at(x, y - 1);
            const bool down = mask.at(x, y + 1);
            const bool left = mask.at(x - 1, y);
            const bool right = mask.at(x + 1, y);
            // Each quarter of the pixel follows its two outer neighbours where they agree.
            const bool top_left = (left == up && left != down && up != right) ? up : p;
            const bool top_right = (up == right && up != left && right != down) ? right : p;
            const bool bottom_left = (down == left && down != right && left != up) ? left : p;
            const bool bottom_right = (right == down && right != up && down != left) ? down : p;
            if (top_left) {
                out.set(2 * x, 2 * y);
            }
            if (top_right) {
                out.set(2 * x + 1, 2 * y);
            }
            if (bottom_left) {
                out.set(2 * x, 2 * y + 1);
            }
            if (bottom_right) {
                out.set(2 * x + 1, 2 * y + 1);
            }
        }
    }
    return out;
}

Mask magnify(const Mask& mask, int factor) {
    Mask out(mask.width() * factor, mask.height() * factor);
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            // Integer division repeats each source pixel: with a factor of 3, columns 0 to 2 read
            // column 0 and columns 3 to 5 read column 1.
            if (mask.at(x / factor, y / factor)) {
                out.set(x, y);
            }
        }
    }
    return out;
}

int text_width(std::string_view text) {
    return static_cast<int>(text.size()) * GLYPH_WIDTH;
}

// Paints only the set pixels, so the background shows between the strokes. Canvas ignores points
// outside itself, which clips text that runs over an edge.
void draw_text(Canvas& canvas, int x, int y, std::string_view text, Colour colour) {
    const Mask mask = text_mask(text);
    for (int row = 0; row < mask.height(); ++row) {
        for (int column = 0; column < mask.width(); ++column) {
            if (mask.at(column, row)) {
                canvas.blend(x + column, y + row, colour, 1);
                // Marking follows the painting pixel for pixel, so the letters alone escape
                // dithering and not the cell around them.
                canvas.mark_sharp(x + column, y + row);
            }
        }
    }
}

void draw_centred_text(Canvas& canvas, int centre_x, int y, std::string_view text, Colour colour) {
    // A text 72 pixels wide centred on 160 starts at 160 - 36 = 124.
    draw_text(canvas, centre_x - text_width(text) / 2, y, text, colour);
}

} // namespace picturegen
