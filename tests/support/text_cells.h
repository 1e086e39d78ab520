// text_cells.h -- building text screens cell by cell in tests
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/video_memory.h"

namespace textzine::testing {

// A text screen as text mode leaves it: blanks in light grey on black.
inline TextScreen blank_screen() {
    VideoMemory video;
    video.set_text_mode();
    return video.text;
}

// Sets one cell's character and attribute.
inline void put(TextScreen& screen, std::size_t row, std::size_t column, std::uint8_t character,
                std::uint8_t attribute) {
    screen[cell_offset(row, column)] = character;
    screen[cell_offset(row, column) + 1] = attribute;
}

} // namespace textzine::testing
