// video_memory.h -- the PC's video memory as the magazine sees it: text cells, pixels, palette
#pragma once

#include <cstdint>

#include "pc/graphics_mode.h"
#include "pc/text_mode.h"

namespace textzine {

enum class VideoMode : std::uint8_t { text, graphics };

struct VideoMemory {
    VideoMode mode = VideoMode::text;
    bool cursor_visible = true;
    bool display_on = true;
    // The attribute controller's blink enable: bit 7 of a text attribute blinks while it is on
    // (as after every mode set), and is the bright bit of the background while it is off.
    bool blink_enabled = true;
    TextScreen text{};
    GraphicsPixels pixels{};
    Palette palette{};

    void set_text_mode();
    void set_graphics_mode();
    // Like the DAC: the index moves on by itself and wraps after entry 255; only 6 bits count.
    void load_palette(const std::uint8_t* rgb, unsigned first, unsigned count);
};

} // namespace textzine
