// video_memory.cpp -- mode switches and palette loads on the emulated video memory
#include "platform/video_memory.h"

namespace textzine {

void VideoMemory::set_text_mode() {
    mode = VideoMode::text;
    cursor_visible = true;
    display_on = true;
    for (std::size_t i = 0; i < TEXT_SCREEN_BYTES; i += 2) {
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
    for (std::size_t i = 0; i < TEXT_COLOURS.size(); ++i) {
        palette[i * 3] = static_cast<std::uint8_t>(TEXT_COLOURS[i].r >> 2);
        palette[i * 3 + 1] = static_cast<std::uint8_t>(TEXT_COLOURS[i].g >> 2);
        palette[i * 3 + 2] = static_cast<std::uint8_t>(TEXT_COLOURS[i].b >> 2);
    }
    for (std::size_t i = 16; i < 32; ++i) {
        const auto level = static_cast<std::uint8_t>((i - 16) * 63 / 15);
        palette[i * 3] = palette[i * 3 + 1] = palette[i * 3 + 2] = level;
    }
}

void VideoMemory::load_palette(const std::uint8_t* rgb, unsigned first, unsigned count) {
    for (unsigned n = 0; n < count; ++n) {
        const std::size_t entry = (first + n) % PALETTE_ENTRIES;
        for (std::size_t c = 0; c < 3; ++c) {
            palette[entry * 3 + c] = static_cast<std::uint8_t>(rgb[std::size_t{n} * 3 + c] & 0x3F);
        }
    }
}

} // namespace textzine
