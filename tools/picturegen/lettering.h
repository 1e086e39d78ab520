// lettering.h -- text for the pictures, drawn with the PC's own VGA font
//
// The small lines are the font as it is, 8x16 a character; the big names are the same glyphs
// smoothed (each pixel split in four, with diagonals filled in) and magnified.
#pragma once

#include <string_view>
#include <vector>

#include "canvas.h"
#include "vga9_font.h"

namespace picturegen {

// The font's glyphs as stored: the 9th column of a text cell is not drawn in pictures.
inline constexpr int GLYPH_WIDTH = static_cast<int>(textzine::GLYPH_COLUMNS);
inline constexpr int GLYPH_HEIGHT = static_cast<int>(textzine::GLYPH_ROWS);

// A grid of on and off pixels.
class Mask {
  public:
    Mask(int width, int height)
        : width_(width), height_(height),
          bits_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {}
    int width() const { return width_; }
    int height() const { return height_; }
    bool at(int x, int y) const {
        return x >= 0 && x < width_ && y >= 0 && y < height_ && bits_[index(x, y)];
    }
    void set(int x, int y) { bits_[index(x, y)] = true; }

  private:
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
               static_cast<std::size_t>(x);
    }
    int width_;
    int height_;
    std::vector<bool> bits_;
};

// The text in the font, one byte a code page 437 code; rows first to first + count - 1 only.
Mask text_mask(std::string_view text, int first_row = 0, int rows = GLYPH_HEIGHT);
// Doubles the size, filling in the corners of diagonal steps.
Mask smooth2x(const Mask& mask);
Mask magnify(const Mask& mask, int factor);
// Rows 2 to 11 of the font hold the capitals and digits.
inline constexpr int CAPITALS_FIRST_ROW = 2;
inline constexpr int CAPITALS_ROWS = 10;

// Paints the font's text with its top-left corner at (x, y), marking its pixels sharp.
void draw_text(Canvas& canvas, int x, int y, std::string_view text, Colour colour);
// The same, centred on column centre_x.
void draw_centred_text(Canvas& canvas, int centre_x, int y, std::string_view text, Colour colour);
int text_width(std::string_view text);

} // namespace picturegen
