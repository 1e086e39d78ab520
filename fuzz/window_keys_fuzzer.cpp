// window_keys_fuzzer.cpp -- any SDL key events through the window's key mapping
//
// The input is key events of six bytes each: an SDL scancode (any 32-bit value, as a damaged or
// future SDL might report) and the modifier state. The mapping needs SDL's headers only: no
// display, and no SDL library at run time.
//
// What must hold: a key gives a PC scan code of the PC keyboard or nothing; the modifiers, the
// lock keys and scancodes outside SDL's table give nothing; the window keeps only F11, Alt with
// either Enter, and Ctrl+F5 for itself, each only with its modifier held.
#include <SDL_keyboard.h>
#include <SDL_scancode.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_check.h"
#include "pc/keyboard.h"
#include "platform/window/keys.h"

using namespace textzine;
using namespace textzine::fuzzing;

namespace {

constexpr std::size_t EVENT_BYTES = 6;

// The keys that only change or lock what other keys do.
bool is_modifier_or_lock(int scancode) {
    return (scancode >= SDL_SCANCODE_LCTRL && scancode <= SDL_SCANCODE_RGUI) ||
           scancode == SDL_SCANCODE_CAPSLOCK || scancode == SDL_SCANCODE_NUMLOCKCLEAR ||
           scancode == SDL_SCANCODE_SCROLLLOCK || scancode == SDL_SCANCODE_MODE;
}

// Every scan code the PC keyboard's keys give.
bool is_pc_key(ScanCode code) {
    if (std::any_of(US_LAYOUT.begin(), US_LAYOUT.end(),
                    [code](const KeyCharacters& key) { return key.code == code; })) {
        return true;
    }
    constexpr ScanCode OTHERS[] = {
        scan::ESC,       scan::ENTER,       scan::UP,          scan::DOWN,  scan::LEFT,
        scan::RIGHT,     scan::HOME,        scan::END,         scan::PGUP,  scan::PGDN,
        scan::BACKSPACE, scan::TAB,         scan::KEYPAD_STAR, scan::SPACE, scan::KEYPAD_MINUS,
        scan::KEYPAD_5,  scan::KEYPAD_PLUS, scan::INS,         scan::DEL,   scan::EXTRA_BACKSLASH,
        scan::F11,       scan::F12,
    };
    return std::find(std::begin(OTHERS), std::end(OTHERS), code) != std::end(OTHERS) ||
           (code >= function_key(1) && code <= function_key(10));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (std::size_t at = 0; at + EVENT_BYTES <= size; at += EVENT_BYTES) {
        std::int32_t scancode = 0;
        std::uint16_t mod = 0;
        std::memcpy(&scancode, data + at, sizeof scancode);
        std::memcpy(&mod, data + at + sizeof scancode, sizeof mod);

        if (const auto code = pc_scan_code(scancode)) {
            require(scancode >= 0 && scancode < SDL_NUM_SCANCODES,
                    "a code for a scancode outside SDL's table");
            require(is_pc_key(*code), "a code that no key of the PC keyboard gives");
            require(!is_modifier_or_lock(scancode), "a code for a modifier or lock key");
        }

        const HeldModifiers held{(mod & KMOD_CTRL) != 0, (mod & KMOD_ALT) != 0};
        const bool enter = scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER;
        switch (window_hotkey(scancode, held)) {
        case Hotkey::toggle_fullscreen:
            require(scancode == SDL_SCANCODE_F11 || (enter && held.alt),
                    "fullscreen on a key that is not F11 or Alt+Enter");
            break;
        case Hotkey::save_screenshot:
            require(scancode == SDL_SCANCODE_F5 && held.ctrl, "a screenshot on a key not Ctrl+F5");
            break;
        case Hotkey::none:
            require(scancode != SDL_SCANCODE_F11 && !(enter && held.alt) &&
                        !(scancode == SDL_SCANCODE_F5 && held.ctrl),
                    "a hotkey that the window does not keep");
            break;
        }
    }
    return 0;
}
