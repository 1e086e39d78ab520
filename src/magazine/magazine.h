// magazine.h -- what every part of the program shares for the whole run
#pragma once

#include <array>
#include <cstdint>

#include "content/issue.h"
#include "platform/platform.h"

namespace textzine {

// The menu's state for the whole run: kept while an article is open, so that Esc returns to the
// same section and entry.
struct MenuState {
    std::uint8_t current_section;                     // 1-5
    std::array<std::uint8_t, SECTIONS> selected_item; // 1-7, one per section
    std::uint8_t sequence_state;                      // 0-3, progress through the hidden sequence
};

inline constexpr MenuState INITIAL_MENU_STATE = {1, {1, 1, 1, 1, 1}, 0};

struct Magazine {
    Platform& platform;
    const IssueAssets& issue;
    MenuState menu = INITIAL_MENU_STATE;

    TextScreen& screen() { return platform.text_screen(); }
};

} // namespace textzine
