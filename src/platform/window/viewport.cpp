// viewport.cpp -- 4:3 letterboxing and nearest-neighbour scaling
#include "platform/window/viewport.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace textzine {

// Fits a 4:3 area into a window and fills it with a frame by picking source pixels with integer
// arithmetic. The bars beside the area are not painted here. A 1000x600 window gives an 800x600
// area at x 100, y 0.
Viewport letterbox(std::size_t window_width, std::size_t window_height) {
    Viewport viewport;
    // Compares the aspect ratios by cross-multiplying, which avoids rounding: 1000 * 3 > 600 * 4,
    // so height is the limit.
    if (window_width * DISPLAY_ASPECT_HEIGHT > window_height * DISPLAY_ASPECT_WIDTH) {
        viewport.height = window_height;
        viewport.width = window_height * DISPLAY_ASPECT_WIDTH / DISPLAY_ASPECT_HEIGHT;
    } else {
        viewport.width = window_width;
        viewport.height = window_width * DISPLAY_ASPECT_HEIGHT / DISPLAY_ASPECT_WIDTH;
    }
    viewport.x = (window_width - viewport.width) / 2;
    viewport.y = (window_height - viewport.height) / 2;
    return viewport;
}

void scale_nearest(const Frame& frame, const Viewport& viewport, PackedRgb* target,
                   std::size_t pitch) {
    // An empty area or frame has nothing to copy, and would otherwise mean dividing by zero or
    // reading absent pixels.
    if (viewport.width == 0 || viewport.height == 0 || frame.width == 0 || frame.height == 0) {
        return;
    }
    std::vector<std::size_t> source_column(viewport.width);
    for (std::size_t x = 0; x < viewport.width; ++x) {
        // Since x is below viewport.width, the result stays below frame.width: from 320 to 640
        // columns, x 639 gives 319.
        source_column[x] = x * frame.width / viewport.width;
    }
    // No real row has this number, so the first line is never copied from the one above it.
    std::size_t previous_row = frame.height; // none yet
    for (std::size_t y = 0; y < viewport.height; ++y) {
        PackedRgb* out = target + (viewport.y + y) * pitch + viewport.x;
        const std::size_t row = y * frame.height / viewport.height;
        if (row == previous_row) {
            // The same frame row as the line above: copy that line.
            std::memcpy(out, out - pitch, viewport.width * sizeof(PackedRgb));
            continue;
        }
        const PackedRgb* in = frame.pixels.data() + row * frame.width;
        if (viewport.width == frame.width) {
            std::memcpy(out, in, frame.width * sizeof(PackedRgb));
        } else {
            for (std::size_t x = 0; x < viewport.width; ++x) {
                out[x] = in[source_column[x]];
            }
        }
        previous_row = row;
    }
}

} // namespace textzine
