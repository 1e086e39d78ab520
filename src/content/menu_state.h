// menu_state.h -- the menu's state for the whole run, and the values it starts from
#pragma once

#include <array>
#include <cstdint>

namespace textzine {

struct MenuState {
    std::uint8_t current_section;              // 1-5
    std::array<std::uint8_t, 5> selected_item; // 1-7, one per section
    std::uint8_t sequence_state;               // 0-3, progress through the hidden sequence
};

inline constexpr MenuState INITIAL_MENU_STATE = {1, {1, 1, 1, 1, 1}, 0};

} // namespace textzine
