// web_keys_test.cpp -- the page's key table gives every position the window's PC scan code
#include "platform/web/web_keys.h"

#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/window/keys.h"

namespace textzine {
namespace {

// Holds the page's key table, reached through web_scan_code and web_keys(), against the window's
// pc_scan_code. One list pairs a browser key code with the SDL scancode of the same position. The
// first test compares the two lookups pair by pair; the second walks each table and demands that
// the list knows its entries, so a key added to one side alone fails. The last two pin what the
// page must refuse and which mapped keys stay with the browser. No scan code number is written
// here: agreement is what counts, and tests/window/keys_test.cpp holds the window's numbers
// against literals.
struct SamePosition {
    const char* code;  // KeyboardEvent.code
    SDL_Scancode host; // the window's name of the same key (its USB usage)
};

// The two naming schemes side by side, for every position that either table maps.
const SamePosition POSITIONS[] = {
    {"Escape", SDL_SCANCODE_ESCAPE},
    {"Digit1", SDL_SCANCODE_1},
    {"Digit2", SDL_SCANCODE_2},
    {"Digit3", SDL_SCANCODE_3},
    {"Digit4", SDL_SCANCODE_4},
    {"Digit5", SDL_SCANCODE_5},
    {"Digit6", SDL_SCANCODE_6},
    {"Digit7", SDL_SCANCODE_7},
    {"Digit8", SDL_SCANCODE_8},
    {"Digit9", SDL_SCANCODE_9},
    {"Digit0", SDL_SCANCODE_0},
    {"Minus", SDL_SCANCODE_MINUS},
    {"Equal", SDL_SCANCODE_EQUALS},
    {"Backspace", SDL_SCANCODE_BACKSPACE},
    {"Tab", SDL_SCANCODE_TAB},
    {"KeyQ", SDL_SCANCODE_Q},
    {"KeyW", SDL_SCANCODE_W},
    {"KeyE", SDL_SCANCODE_E},
    {"KeyR", SDL_SCANCODE_R},
    {"KeyT", SDL_SCANCODE_T},
    {"KeyY", SDL_SCANCODE_Y},
    {"KeyU", SDL_SCANCODE_U},
    {"KeyI", SDL_SCANCODE_I},
    {"KeyO", SDL_SCANCODE_O},
    {"KeyP", SDL_SCANCODE_P},
    {"BracketLeft", SDL_SCANCODE_LEFTBRACKET},
    {"BracketRight", SDL_SCANCODE_RIGHTBRACKET},
    {"Enter", SDL_SCANCODE_RETURN},
    {"NumpadEnter", SDL_SCANCODE_KP_ENTER},
    {"KeyA", SDL_SCANCODE_A},
    {"KeyS", SDL_SCANCODE_S},
    {"KeyD", SDL_SCANCODE_D},
    {"KeyF", SDL_SCANCODE_F},
    {"KeyG", SDL_SCANCODE_G},
    {"KeyH", SDL_SCANCODE_H},
    {"KeyJ", SDL_SCANCODE_J},
    {"KeyK", SDL_SCANCODE_K},
    {"KeyL", SDL_SCANCODE_L},
    {"Semicolon", SDL_SCANCODE_SEMICOLON},
    {"Quote", SDL_SCANCODE_APOSTROPHE},
    {"Backquote", SDL_SCANCODE_GRAVE},
    {"Backslash", SDL_SCANCODE_BACKSLASH},
    {"Backslash", SDL_SCANCODE_NONUSHASH}, // browsers name the ISO key left of Enter so
    {"KeyZ", SDL_SCANCODE_Z},
    {"KeyX", SDL_SCANCODE_X},
    {"KeyC", SDL_SCANCODE_C},
    {"KeyV", SDL_SCANCODE_V},
    {"KeyB", SDL_SCANCODE_B},
    {"KeyN", SDL_SCANCODE_N},
    {"KeyM", SDL_SCANCODE_M},
    {"Comma", SDL_SCANCODE_COMMA},
    {"Period", SDL_SCANCODE_PERIOD},
    {"Slash", SDL_SCANCODE_SLASH},
    {"NumpadDivide", SDL_SCANCODE_KP_DIVIDE},
    {"NumpadMultiply", SDL_SCANCODE_KP_MULTIPLY},
    {"Space", SDL_SCANCODE_SPACE},
    {"F1", SDL_SCANCODE_F1},
    {"F2", SDL_SCANCODE_F2},
    {"F3", SDL_SCANCODE_F3},
    {"F4", SDL_SCANCODE_F4},
    {"F5", SDL_SCANCODE_F5},
    {"F6", SDL_SCANCODE_F6},
    {"F7", SDL_SCANCODE_F7},
    {"F8", SDL_SCANCODE_F8},
    {"F9", SDL_SCANCODE_F9},
    {"F10", SDL_SCANCODE_F10},
    {"F11", SDL_SCANCODE_F11},
    {"F12", SDL_SCANCODE_F12},
    {"Home", SDL_SCANCODE_HOME},
    {"Numpad7", SDL_SCANCODE_KP_7},
    {"ArrowUp", SDL_SCANCODE_UP},
    {"Numpad8", SDL_SCANCODE_KP_8},
    {"PageUp", SDL_SCANCODE_PAGEUP},
    {"Numpad9", SDL_SCANCODE_KP_9},
    {"NumpadSubtract", SDL_SCANCODE_KP_MINUS},
    {"ArrowLeft", SDL_SCANCODE_LEFT},
    {"Numpad4", SDL_SCANCODE_KP_4},
    {"Numpad5", SDL_SCANCODE_KP_5},
    {"ArrowRight", SDL_SCANCODE_RIGHT},
    {"Numpad6", SDL_SCANCODE_KP_6},
    {"NumpadAdd", SDL_SCANCODE_KP_PLUS},
    {"End", SDL_SCANCODE_END},
    {"Numpad1", SDL_SCANCODE_KP_1},
    {"ArrowDown", SDL_SCANCODE_DOWN},
    {"Numpad2", SDL_SCANCODE_KP_2},
    {"PageDown", SDL_SCANCODE_PAGEDOWN},
    {"Numpad3", SDL_SCANCODE_KP_3},
    {"Insert", SDL_SCANCODE_INSERT},
    {"Numpad0", SDL_SCANCODE_KP_0},
    {"Delete", SDL_SCANCODE_DELETE},
    {"NumpadDecimal", SDL_SCANCODE_KP_PERIOD},
    {"IntlBackslash", SDL_SCANCODE_NONUSBACKSLASH},
};

TEST(WebKeys, EveryPositionGivesTheWindowsCode) {
    for (const SamePosition& key : POSITIONS) {
        EXPECT_EQ(web_scan_code(key.code), pc_scan_code(key.host)) << key.code;
        // Needed beside the comparison above: two empty optionals are equal, so a position that
        // neither table maps would pass it.
        EXPECT_TRUE(web_scan_code(key.code).has_value()) << key.code;
    }
}

TEST(WebKeys, BothTablesMapTheSamePositions) {
    // Holds std::string rather than the list's char pointers, so that count compares characters
    // and not addresses. Being a set, it also takes the two Backslash rows as one code, while
    // their two SDL scancodes stay apart in hosts.
    std::set<std::string> codes;
    std::set<int> hosts;
    for (const SamePosition& key : POSITIONS) {
        codes.insert(key.code);
        hosts.insert(key.host);
    }
    // From the page's table to the list: the first test only visits positions the list names, so
    // an extra row in web_keys() would go unseen without this loop.
    for (const WebKey& key : web_keys()) {
        EXPECT_EQ(codes.count(std::string(key.code)), 1u) << key.code << " has no window twin";
    }
    // From the window's table to the list. pc_scan_code is asked for each SDL scancode in turn,
    // and those it does not map give an empty optional and are passed over.
    for (int host = 0; host < SDL_NUM_SCANCODES; ++host) {
        if (pc_scan_code(host)) {
            EXPECT_EQ(hosts.count(host), 1u) << "the window's key " << host << " has no page twin";
        }
    }
}

TEST(WebKeys, ModifiersLocksAndUnknownKeysGiveNoKey) {
    // Names must match exactly, case included: KeyA is in the list of positions, keya must give
    // nothing.
    for (const char* code : {"ShiftLeft", "ShiftRight", "ControlLeft", "ControlRight", "AltLeft",
                             "AltRight", "MetaLeft", "MetaRight", "CapsLock", "NumLock",
                             "ScrollLock", "ContextMenu", "F13", "", "keya"}) {
        EXPECT_EQ(web_scan_code(code), std::nullopt) << code;
    }
}

TEST(WebKeys, OnlyReloadFullscreenAndDeveloperToolsAreLeftToTheBrowser) {
    std::set<std::string> left;
    // Asks only about codes the page maps, so the result says nothing about left_to_browser for
    // other codes.
    for (const WebKey& key : web_keys()) {
        if (left_to_browser(key.code)) {
            left.insert(std::string(key.code));
        }
    }
    // Comparing whole sets checks both directions: a fourth key left to the browser fails, and so
    // does the page taking one of these three.
    EXPECT_EQ(left, (std::set<std::string>{"F5", "F11", "F12"}));
}

} // namespace
} // namespace textzine
