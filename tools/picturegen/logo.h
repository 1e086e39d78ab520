// logo.h -- the magazine's name in big lettering: smoothed VGA capitals with a bevel and a shadow
#pragma once

#include <string_view>

#include "canvas.h"

namespace picturegen {

struct LogoStyle {
    Ramp face;          // down the letters, top (0) to bottom (1)
    Colour light;       // the upper and left edges
    Colour dark;        // the lower and right edges
    Colour outline;     // a one-pixel ring around the letters
    Colour shadow;      // cast down and to the right
    float shadow_alpha; // how dark the shadow falls
    int shadow_offset;  // pixels, in both directions
};

// Each font pixel becomes a square of 2 * factor pixels.
int logo_width(std::string_view text, int factor);
int logo_height(int factor);
// Paints the name with its top-left corner at (x, y); its pixels are marked sharp.
void draw_logo(Canvas& canvas, int x, int y, std::string_view text, int factor,
               const LogoStyle& style);

} // namespace picturegen
