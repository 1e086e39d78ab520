// keys.h -- host keys by physical position to PC scan codes, and the window's own hotkeys
//
// Host keys are named by their SDL scancode (the USB usage of the key's position), passed as a
// plain int so that no SDL header leaves the back end.
#pragma once

#include <optional>

#include "platform/platform.h"

namespace textzine {

// The PC scan code of the key at this position, whatever the layout, Num Lock or the modifiers
// held; none for modifier and lock keys and for keys the PC keyboard does not have.
std::optional<ScanCode> pc_scan_code(int host_scancode);

struct HeldModifiers {
    bool ctrl = false;
    bool alt = false;
};

// The keys that the window keeps for itself; the magazine never sees them.
enum class Hotkey { none, toggle_fullscreen, save_screenshot };

Hotkey window_hotkey(int host_scancode, HeldModifiers held);

} // namespace textzine
