// logo.cpp -- bevel, outline and shadow around the magnified capitals
#include "logo.h"

#include "lettering.h"

namespace picturegen {

namespace {

// Cutting out the capitals' 10 rows first keeps the rest of the glyph cell out of the logo; with
// factor 2 the mask ends up 10 * 2 * 2 = 40 pixels tall.
Mask logo_mask(std::string_view text, int factor) {
    return magnify(smooth2x(text_mask(text, CAPITALS_FIRST_ROW, CAPITALS_ROWS)), factor);
}

} // namespace

// Has to match the width of logo_mask: the 2 stands for smooth2x, the factor for magnify.
int logo_width(std::string_view text, int factor) {
    return text_width(text) * 2 * factor;
}

int logo_height(int factor) {
    return CAPITALS_ROWS * 2 * factor;
}

void draw_logo(Canvas& canvas, int x, int y, std::string_view text, int factor,
               const LogoStyle& style) {
    const Mask mask = logo_mask(text, factor);
    const int offset = style.shadow_offset;
    // The margin of one before the mask and of the offset after it holds the ring and the shadow.
    // Mask::at answers false out there, so the neighbour tests need no bounds check.
    for (int row = -1; row <= mask.height() + offset; ++row) {
        for (int column = -1; column <= mask.width() + offset; ++column) {
            if (mask.at(column, row)) {
                continue;
            }
            const bool ring = mask.at(column - 1, row) || mask.at(column + 1, row) ||
                              mask.at(column, row - 1) || mask.at(column, row + 1);
            if (ring) {
                canvas.blend(x + column, y + row, style.outline, 1);
                canvas.mark_sharp(x + column, y + row);
            } else if (mask.at(column - offset, row - offset)) {
                canvas.blend(x + column, y + row, style.shadow, style.shadow_alpha);
            }
        }
    }
    // One less than the height, so the last row lands exactly on the ramp's end: 39 / 39 for a
    // 40-row mask.
    const float height = static_cast<float>(mask.height() - 1);
    for (int row = 0; row < mask.height(); ++row) {
        for (int column = 0; column < mask.width(); ++column) {
            if (!mask.at(column, row)) {
                continue;
            }
            Colour c = style.face.at(static_cast<float>(row) / height);
            // Light is tested first, so a pixel that is on both an upper and a lower edge turns
            // light.
            if (!mask.at(column, row - 1) || !mask.at(column - 1, row)) {
                c = mix(c, style.light, 0.6F);
            } else if (!mask.at(column, row + 1) || !mask.at(column + 1, row)) {
                c = mix(c, style.dark, 0.6F);
            }
            canvas.blend(x + column, y + row, c, 1);
            canvas.mark_sharp(x + column, y + row);
        }
    }
}

} // namespace picturegen
