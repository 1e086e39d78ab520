// web_keys.cpp -- the table from KeyboardEvent.code to PC scan codes
#include "platform/web/web_keys.h"

#include <array>

namespace textzine {

namespace {

// Pairs key position names with PC scan codes and answers lookups on them from constant tables,
// with no state between calls. open_web_platform walks the whole table through web_keys and
// defines for the page each entry that left_to_browser does not hold back. web_scan_code searches
// the same table for a single name. Names must be unique, since the search stops at the first
// match, but scan codes may repeat: "Home" and "Numpad7" both give scan::HOME.
constexpr WebKey WEB_KEYS[] = {
    {"Escape", scan::ESC},
    {"Digit1", key_typing('1')},
    {"Digit2", key_typing('2')},
    {"Digit3", key_typing('3')},
    {"Digit4", key_typing('4')},
    {"Digit5", key_typing('5')},
    {"Digit6", key_typing('6')},
    {"Digit7", key_typing('7')},
    {"Digit8", key_typing('8')},
    {"Digit9", key_typing('9')},
    {"Digit0", key_typing('0')},
    {"Minus", key_typing('-')},
    {"Equal", key_typing('=')},
    {"Backspace", scan::BACKSPACE},
    {"Tab", scan::TAB},
    {"KeyQ", key_typing('q')},
    {"KeyW", key_typing('w')},
    {"KeyE", key_typing('e')},
    {"KeyR", key_typing('r')},
    {"KeyT", key_typing('t')},
    {"KeyY", key_typing('y')},
    {"KeyU", key_typing('u')},
    {"KeyI", key_typing('i')},
    {"KeyO", key_typing('o')},
    {"KeyP", key_typing('p')},
    {"BracketLeft", key_typing('[')},
    {"BracketRight", key_typing(']')},
    {"Enter", scan::ENTER},
    {"NumpadEnter", scan::ENTER},
    {"KeyA", key_typing('a')},
    {"KeyS", key_typing('s')},
    {"KeyD", key_typing('d')},
    {"KeyF", key_typing('f')},
    {"KeyG", key_typing('g')},
    {"KeyH", key_typing('h')},
    {"KeyJ", key_typing('j')},
    {"KeyK", key_typing('k')},
    {"KeyL", key_typing('l')},
    {"Semicolon", key_typing(';')},
    {"Quote", key_typing('\'')},
    {"Backquote", key_typing('`')},
    {"Backslash", key_typing('\\')}, // also the ISO keyboard's key left of Enter
    {"KeyZ", key_typing('z')},
    {"KeyX", key_typing('x')},
    {"KeyC", key_typing('c')},
    {"KeyV", key_typing('v')},
    {"KeyB", key_typing('b')},
    {"KeyN", key_typing('n')},
    {"KeyM", key_typing('m')},
    {"Comma", key_typing(',')},
    {"Period", key_typing('.')},
    {"Slash", key_typing('/')},
    {"NumpadDivide", key_typing('/')},
    {"NumpadMultiply", scan::KEYPAD_STAR},
    {"Space", scan::SPACE},
    {"F1", function_key(1)},
    {"F2", function_key(2)},
    {"F3", function_key(3)},
    {"F4", function_key(4)},
    {"F5", function_key(5)},
    {"F6", function_key(6)},
    {"F7", function_key(7)},
    {"F8", function_key(8)},
    {"F9", function_key(9)},
    {"F10", function_key(10)},
    {"Home", scan::HOME},
    {"Numpad7", scan::HOME},
    {"ArrowUp", scan::UP},
    {"Numpad8", scan::UP},
    {"PageUp", scan::PGUP},
    {"Numpad9", scan::PGUP},
    {"NumpadSubtract", scan::KEYPAD_MINUS},
    {"ArrowLeft", scan::LEFT},
    {"Numpad4", scan::LEFT},
    {"Numpad5", scan::KEYPAD_5},
    {"ArrowRight", scan::RIGHT},
    {"Numpad6", scan::RIGHT},
    {"NumpadAdd", scan::KEYPAD_PLUS},
    {"End", scan::END},
    {"Numpad1", scan::END},
    {"ArrowDown", scan::DOWN},
    {"Numpad2", scan::DOWN},
    {"PageDown", scan::PGDN},
    {"Numpad3", scan::PGDN},
    {"Insert", scan::INS},
    {"Numpad0", scan::INS},
    {"Delete", scan::DEL},
    {"NumpadDecimal", scan::DEL},
    {"IntlBackslash", scan::EXTRA_BACKSLASH}, // the extra key left of Z on an ISO keyboard
    {"F11", scan::F11},
    {"F12", scan::F12},
};

// These names also stand in WEB_KEYS, so web_scan_code("F5") still gives function_key(5); a caller
// that must spare the browser's keys has to ask left_to_browser too. Keep the array size equal to
// the number of names: a spare element would be an empty view, which matches an empty code.
constexpr std::array<std::string_view, 3> BROWSER_KEYS = {"F5", "F11", "F12"};

} // namespace

// The span views the static table without copying it, so it stays valid for the whole run.
std::span<const WebKey> web_keys() {
    return WEB_KEYS;
}

// Compares whole names, case included: "Numpad7" runs down the table to scan::HOME, while
// "numpad7" finds nothing.
std::optional<ScanCode> web_scan_code(std::string_view code) {
    for (const WebKey& key : WEB_KEYS) {
        if (key.code == code) {
            return key.pc;
        }
    }
    return std::nullopt;
}

// Judges by the name alone, so a chord such as Ctrl with "KeyR" gives false here and its modifiers
// must be checked by the caller.
bool left_to_browser(std::string_view code) {
    for (const std::string_view key : BROWSER_KEYS) {
        if (key == code) {
            return true;
        }
    }
    return false;
}

} // namespace textzine
