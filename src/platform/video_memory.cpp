// video_memory.cpp -- mode switches and palette loads on the emulated video memory
#include "platform/video_memory.h"

#include <algorithm>

namespace textzine {

void VideoMemory::set_text_mode() {
    mode = VideoMode::text;
    cursor_visible = true;
    display_on = true;
    blink_enabled = true;
    for (std::size_t i = 0; i < TEXT_SCREEN_BYTES; i += CELL_BYTES) {
        text[i] = BLANK_CHAR;
        text[i + 1] = BLANK_ATTR;
    }
}

void VideoMemory::set_graphics_mode() {
    mode = VideoMode::graphics;
    display_on = true;
    pixels.fill(0);
    // The mode's own colours: the sixteen text colours, then a grey ramp. The intro replaces them
    // all before it draws, so only their existence matters.
    palette.fill(0);
    std::copy(TEXT_COLOUR_LEVELS.begin(), TEXT_COLOUR_LEVELS.end(), palette.begin());
    for (std::size_t i = TEXT_COLOUR_COUNT; i < 2 * TEXT_COLOUR_COUNT; ++i) {
        const auto level = static_cast<std::uint8_t>((i - TEXT_COLOUR_COUNT) * DAC_MAX_LEVEL / 15);
        palette[i * 3] = palette[i * 3 + 1] = palette[i * 3 + 2] = level;
    }
}

void VideoMemory::load_palette(const std::uint8_t* rgb, unsigned first, unsigned count) {
    for (unsigned n = 0; n < count; ++n) {
        const std::size_t entry = (first + n) % PALETTE_ENTRIES;
        for (std::size_t c = 0; c < 3; ++c) {
            palette[entry * 3 + c] =
                static_cast<std::uint8_t>(rgb[std::size_t{n} * 3 + c] & DAC_LEVEL_MASK);
        }
    }
}

} // namespace textzine
