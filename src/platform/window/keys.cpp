// keys.cpp -- the one table from key positions to PC scan codes
#include "platform/window/keys.h"

#include <SDL_scancode.h>

#include <array>

namespace textzine {

namespace {

// Translates host key positions into PC scan codes and picks out the key combinations that the
// window acts on itself. A list of pairs, easy to read and extend, is spread at compile time into
// an array indexed by host scancode, so a lookup is one range check and one read. The hotkeys sit
// in a separate short list that is searched in order. The two lookups share no state and do not
// consult each other: Ctrl+F5 yields a hotkey from one and the plain F5 code from the other, so a
// caller has to ask for the hotkey first.
struct KeyCode {
    SDL_Scancode host;
    ScanCode pc;
};

// Every key of the PC keyboard by position. The keypad's digits and point give the codes of the
// grey keys that share their arrows and paging labels, so Num Lock never matters.
constexpr KeyCode KEY_CODES[] = {
    {SDL_SCANCODE_ESCAPE, scan::ESC},
    {SDL_SCANCODE_1, key_typing('1')},
    {SDL_SCANCODE_2, key_typing('2')},
    {SDL_SCANCODE_3, key_typing('3')},
    {SDL_SCANCODE_4, key_typing('4')},
    {SDL_SCANCODE_5, key_typing('5')},
    {SDL_SCANCODE_6, key_typing('6')},
    {SDL_SCANCODE_7, key_typing('7')},
    {SDL_SCANCODE_8, key_typing('8')},
    {SDL_SCANCODE_9, key_typing('9')},
    {SDL_SCANCODE_0, key_typing('0')},
    {SDL_SCANCODE_MINUS, key_typing('-')},
    {SDL_SCANCODE_EQUALS, key_typing('=')},
    {SDL_SCANCODE_BACKSPACE, scan::BACKSPACE},
    {SDL_SCANCODE_TAB, scan::TAB},
    {SDL_SCANCODE_Q, key_typing('q')},
    {SDL_SCANCODE_W, key_typing('w')},
    {SDL_SCANCODE_E, key_typing('e')},
    {SDL_SCANCODE_R, key_typing('r')},
    {SDL_SCANCODE_T, key_typing('t')},
    {SDL_SCANCODE_Y, key_typing('y')},
    {SDL_SCANCODE_U, key_typing('u')},
    {SDL_SCANCODE_I, key_typing('i')},
    {SDL_SCANCODE_O, key_typing('o')},
    {SDL_SCANCODE_P, key_typing('p')},
    {SDL_SCANCODE_LEFTBRACKET, key_typing('[')},
    {SDL_SCANCODE_RIGHTBRACKET, key_typing(']')},
    {SDL_SCANCODE_RETURN, scan::ENTER},
    {SDL_SCANCODE_KP_ENTER, scan::ENTER},
    {SDL_SCANCODE_A, key_typing('a')},
    {SDL_SCANCODE_S, key_typing('s')},
    {SDL_SCANCODE_D, key_typing('d')},
    {SDL_SCANCODE_F, key_typing('f')},
    {SDL_SCANCODE_G, key_typing('g')},
    {SDL_SCANCODE_H, key_typing('h')},
    {SDL_SCANCODE_J, key_typing('j')},
    {SDL_SCANCODE_K, key_typing('k')},
    {SDL_SCANCODE_L, key_typing('l')},
    {SDL_SCANCODE_SEMICOLON, key_typing(';')},
    {SDL_SCANCODE_APOSTROPHE, key_typing('\'')},
    {SDL_SCANCODE_GRAVE, key_typing('`')},
    {SDL_SCANCODE_BACKSLASH, key_typing('\\')},
    {SDL_SCANCODE_NONUSHASH, key_typing('\\')}, // the same position on an ISO keyboard
    {SDL_SCANCODE_Z, key_typing('z')},
    {SDL_SCANCODE_X, key_typing('x')},
    {SDL_SCANCODE_C, key_typing('c')},
    {SDL_SCANCODE_V, key_typing('v')},
    {SDL_SCANCODE_B, key_typing('b')},
    {SDL_SCANCODE_N, key_typing('n')},
    {SDL_SCANCODE_M, key_typing('m')},
    {SDL_SCANCODE_COMMA, key_typing(',')},
    {SDL_SCANCODE_PERIOD, key_typing('.')},
    {SDL_SCANCODE_SLASH, key_typing('/')},
    {SDL_SCANCODE_KP_DIVIDE, key_typing('/')},
    {SDL_SCANCODE_KP_MULTIPLY, scan::KEYPAD_STAR},
    {SDL_SCANCODE_SPACE, scan::SPACE},
    {SDL_SCANCODE_F1, function_key(1)},
    {SDL_SCANCODE_F2, function_key(2)},
    {SDL_SCANCODE_F3, function_key(3)},
    {SDL_SCANCODE_F4, function_key(4)},
    {SDL_SCANCODE_F5, function_key(5)},
    {SDL_SCANCODE_F6, function_key(6)},
    {SDL_SCANCODE_F7, function_key(7)},
    {SDL_SCANCODE_F8, function_key(8)},
    {SDL_SCANCODE_F9, function_key(9)},
    {SDL_SCANCODE_F10, function_key(10)},
    {SDL_SCANCODE_HOME, scan::HOME},
    {SDL_SCANCODE_KP_7, scan::HOME},
    {SDL_SCANCODE_UP, scan::UP},
    {SDL_SCANCODE_KP_8, scan::UP},
    {SDL_SCANCODE_PAGEUP, scan::PGUP},
    {SDL_SCANCODE_KP_9, scan::PGUP},
    {SDL_SCANCODE_KP_MINUS, scan::KEYPAD_MINUS},
    {SDL_SCANCODE_LEFT, scan::LEFT},
    {SDL_SCANCODE_KP_4, scan::LEFT},
    {SDL_SCANCODE_KP_5, scan::KEYPAD_5},
    {SDL_SCANCODE_RIGHT, scan::RIGHT},
    {SDL_SCANCODE_KP_6, scan::RIGHT},
    {SDL_SCANCODE_KP_PLUS, scan::KEYPAD_PLUS},
    {SDL_SCANCODE_END, scan::END},
    {SDL_SCANCODE_KP_1, scan::END},
    {SDL_SCANCODE_DOWN, scan::DOWN},
    {SDL_SCANCODE_KP_2, scan::DOWN},
    {SDL_SCANCODE_PAGEDOWN, scan::PGDN},
    {SDL_SCANCODE_KP_3, scan::PGDN},
    {SDL_SCANCODE_INSERT, scan::INS},
    {SDL_SCANCODE_KP_0, scan::INS},
    {SDL_SCANCODE_DELETE, scan::DEL},
    {SDL_SCANCODE_KP_PERIOD, scan::DEL},
    {SDL_SCANCODE_NONUSBACKSLASH,
     scan::EXTRA_BACKSLASH}, // the extra key left of Z on an ISO keyboard
    {SDL_SCANCODE_F11, scan::F11},
    {SDL_SCANCODE_F12, scan::F12},
};

// Has to stay zero, because by_position leaves zero in each slot that KEY_CODES does not name.
// With another value, unlisted positions would pass for real keys.
constexpr ScanCode NO_KEY = 0x00;

// Turns the pair list into a direct index. Several hosts may share one PC code, as Return and
// keypad Enter do, but a host listed twice would silently keep its last entry.
constexpr std::array<ScanCode, SDL_NUM_SCANCODES> by_position() {
    // The braces zero every slot, which marks it as NO_KEY until the loop fills it.
    std::array<ScanCode, SDL_NUM_SCANCODES> codes{};
    for (const KeyCode& key : KEY_CODES) {
        codes[key.host] = key.pc;
    }
    return codes;
}
// Being constexpr, the array is built by the compiler, so an entry whose host lies outside it
// fails the build.
constexpr std::array<ScanCode, SDL_NUM_SCANCODES> PC_CODE_BY_POSITION = by_position();

// The needs_ fields are minimums, not exact matches: a modifier that is held but not needed does
// not prevent the match.
struct HotkeyBinding {
    SDL_Scancode host;
    bool needs_ctrl;
    bool needs_alt;
    Hotkey hotkey;
};

// F11 needs no modifier, so it matches whatever is held. Both Enter keys are listed because each
// has its own host position.
constexpr HotkeyBinding HOTKEYS[] = {
    {SDL_SCANCODE_F11, false, false, Hotkey::toggle_fullscreen},
    {SDL_SCANCODE_RETURN, false, true, Hotkey::toggle_fullscreen},
    {SDL_SCANCODE_KP_ENTER, false, true, Hotkey::toggle_fullscreen},
    {SDL_SCANCODE_F5, true, false, Hotkey::save_screenshot},
};

} // namespace

// Takes any int: values outside the array and positions without a PC key both give nullopt, so
// NO_KEY never reaches the caller.
std::optional<ScanCode> pc_scan_code(int host_scancode) {
    // SDL_NUM_SCANCODES is the array's size, one past the last valid index, hence >=. The negative
    // test must come before the cast below, which would turn -1 into a huge index.
    if (host_scancode < 0 || host_scancode >= SDL_NUM_SCANCODES) {
        return std::nullopt;
    }
    const ScanCode code = PC_CODE_BY_POSITION[static_cast<std::size_t>(host_scancode)];
    if (code == NO_KEY) {
        return std::nullopt;
    }
    return code;
}

// The first binding that fits wins. Ctrl+Alt+Enter still toggles fullscreen, as the extra Ctrl is
// ignored, while F5 without Ctrl falls through to none.
Hotkey window_hotkey(int host_scancode, HeldModifiers held) {
    for (const HotkeyBinding& binding : HOTKEYS) {
        if (binding.host == host_scancode && (!binding.needs_ctrl || held.ctrl) &&
            (!binding.needs_alt || held.alt)) {
            return binding.hotkey;
        }
    }
    return Hotkey::none;
}

} // namespace textzine
