// web_keys.h -- keys by their KeyboardEvent.code to PC scan codes, and the keys left to the browser
//
// KeyboardEvent.code names a key by its position (the key right of O is "KeyP" on any layout), as
// the window's SDL scancodes do; both tables give every position the same PC scan code.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "pc/keyboard.h"

namespace textzine {

struct WebKey {
    std::string_view code; // KeyboardEvent.code
    ScanCode pc;
};

// Every key of the PC keyboard by position. The keypad's digits and point give the codes of the
// grey keys that share their labels, so Num Lock never matters.
std::span<const WebKey> web_keys();

// The PC scan code of the key at this position; none for modifier and lock keys and for keys the
// PC keyboard does not have.
std::optional<ScanCode> web_scan_code(std::string_view code);

// Keys the page never takes, so that the browser keeps them: reload (F5), fullscreen (F11) and
// its developer tools (F12). Keys held with Ctrl, Alt or Meta go to the browser as well.
bool left_to_browser(std::string_view code);

} // namespace textzine
