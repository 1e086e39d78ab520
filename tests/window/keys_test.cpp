// keys_test.cpp -- every host key by position to its PC scan code, and the window's own hotkeys
#include "platform/window/keys.h"

#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include <set>

namespace textzine {
namespace {

// Holds pc_scan_code against literal PC scan codes, and window_hotkey against keys with and
// without modifiers. Keys are written by SDL's names, and scancode() turns a name into the host
// number both functions take. PC_KEYS lists keys with their codes, TWINS further keys that must
// repeat one of those codes, and a sweep over the host numbers then demands that no other code
// turns up, apart from one ISO key.
struct NamedKey {
    const char* name; // SDL's name of the key position
    ScanCode code;
};

// The keys of the PC keyboard, named by position as SDL names them.
const NamedKey PC_KEYS[] = {
    {"Escape", 0x01},   {"1", 0x02},        {"2", 0x03},        {"3", 0x04},         {"4", 0x05},
    {"5", 0x06},        {"6", 0x07},        {"7", 0x08},        {"8", 0x09},         {"9", 0x0A},
    {"0", 0x0B},        {"-", 0x0C},        {"=", 0x0D},        {"Backspace", 0x0E}, {"Tab", 0x0F},
    {"Q", 0x10},        {"W", 0x11},        {"E", 0x12},        {"R", 0x13},         {"T", 0x14},
    {"Y", 0x15},        {"U", 0x16},        {"I", 0x17},        {"O", 0x18},         {"P", 0x19},
    {"[", 0x1A},        {"]", 0x1B},        {"Return", 0x1C},   {"A", 0x1E},         {"S", 0x1F},
    {"D", 0x20},        {"F", 0x21},        {"G", 0x22},        {"H", 0x23},         {"J", 0x24},
    {"K", 0x25},        {"L", 0x26},        {";", 0x27},        {"'", 0x28},         {"`", 0x29},
    {"\\", 0x2B},       {"Z", 0x2C},        {"X", 0x2D},        {"C", 0x2E},         {"V", 0x2F},
    {"B", 0x30},        {"N", 0x31},        {"M", 0x32},        {",", 0x33},         {".", 0x34},
    {"/", 0x35},        {"Keypad *", 0x37}, {"Space", 0x39},    {"F1", 0x3B},        {"F2", 0x3C},
    {"F3", 0x3D},       {"F4", 0x3E},       {"F5", 0x3F},       {"F6", 0x40},        {"F7", 0x41},
    {"F8", 0x42},       {"F9", 0x43},       {"F10", 0x44},      {"F11", 0x57},       {"F12", 0x58},
    {"Home", 0x47},     {"Up", 0x48},       {"PageUp", 0x49},   {"Keypad -", 0x4A},  {"Left", 0x4B},
    {"Keypad 5", 0x4C}, {"Right", 0x4D},    {"Keypad +", 0x4E}, {"End", 0x4F},       {"Down", 0x50},
    {"PageDown", 0x51}, {"Insert", 0x52},   {"Delete", 0x53},
};

// The second key of a pair gives the first one's code.
const NamedKey TWINS[] = {
    {"Keypad Enter", 0x1C}, {"Keypad 7", 0x47}, {"Keypad 8", 0x48}, {"Keypad 9", 0x49},
    {"Keypad 4", 0x4B},     {"Keypad 6", 0x4D}, {"Keypad 1", 0x4F}, {"Keypad 2", 0x50},
    {"Keypad 3", 0x51},     {"Keypad 0", 0x52}, {"Keypad .", 0x53},
};

// The host scancode of a key by SDL's own name for it, from the SDL library itself.
int scancode(const char* name) {
    const SDL_Scancode host = SDL_GetScancodeFromName(name);
    // EXPECT, because gtest's ASSERT macros only compile in functions that return void. The caller
    // therefore carries on with the -1 below. In the modifier test, where "no key" is the right
    // answer, this failure is all that betrays a misspelt name.
    EXPECT_NE(host, SDL_SCANCODE_UNKNOWN) << "SDL knows no key named \"" << name << "\"";
    // -1 is a number that pc_scan_code must answer with no key, as a test below checks, so an
    // unknown name cannot pass for a real key.
    return host == SDL_SCANCODE_UNKNOWN ? -1 : host;
}

TEST(PcScanCode, EveryPcKeyGivesItsCodeByPosition) {
    for (const NamedKey& key : PC_KEYS) {
        // An empty optional never equals a plain code, so an unmapped key fails here without a
        // has_value check.
        EXPECT_EQ(pc_scan_code(scancode(key.name)), key.code) << key.name;
    }
}

TEST(PcScanCode, KeypadKeysAndTheSecondEnterGiveTheirTwinsCodes) {
    // Each code here also stands in PC_KEYS: Home and Keypad 7 both give 0x47, so whoever reads
    // the code cannot tell the two apart.
    for (const NamedKey& key : TWINS) {
        EXPECT_EQ(pc_scan_code(scancode(key.name)), key.code) << key.name;
    }
}

TEST(PcScanCode, ModifierAndLockKeysAloneGiveNoKey) {
    for (const char* name :
         {"Left Shift", "Right Shift", "Left Ctrl", "Right Ctrl", "Left Alt", "Right Alt",
          "Left GUI", "Right GUI", "CapsLock", "Numlock", "ScrollLock"}) {
        EXPECT_EQ(pc_scan_code(scancode(name)), std::nullopt) << name;
    }
    // Numbers outside SDL's range, one below zero and one far past the end: the lookup has to turn
    // them away rather than index with them.
    EXPECT_EQ(pc_scan_code(-1), std::nullopt);
    EXPECT_EQ(pc_scan_code(100000), std::nullopt);
}

TEST(PcScanCode, NoHostKeyGivesACodeOutsideThePcKeyboard) {
    std::set<ScanCode> known;
    // TWINS need not be added, since its codes repeat those of PC_KEYS.
    for (const NamedKey& key : PC_KEYS) {
        known.insert(key.code);
    }
    // PC_KEYS has no row for this key, so its code is let in by hand; otherwise the sweep would
    // report it.
    known.insert(0x56); // the extra key of an ISO keyboard, left of Z
    // Also reaches mapped keys that neither list names, such as the keypad's divide key. For those
    // the test asks only that the code is a known one, not which.
    for (int host = 0; host < 512; ++host) {
        if (const std::optional<ScanCode> code = pc_scan_code(host)) {
            EXPECT_TRUE(known.count(*code) == 1) << "host key " << host << " gives " << *code;
        }
    }
}

TEST(WindowHotkey, TakesFullscreenAndScreenshotKeysAndLeavesTheRest) {
    struct Case {
        const char* name;
        HeldModifiers held;
        Hotkey expected;
    };
    // Each hotkey stands beside its near misses. F11 works with no modifier and with both; Return
    // and F5 each need one particular modifier, and are also tried bare and with the other one.
    // Escape with both held shows that modifiers alone do not make a hotkey.
    const Case cases[] = {
        {"F11", {}, Hotkey::toggle_fullscreen},
        {"F11", {true, true}, Hotkey::toggle_fullscreen},
        {"Return", {false, true}, Hotkey::toggle_fullscreen},
        {"Keypad Enter", {false, true}, Hotkey::toggle_fullscreen},
        {"F5", {true, false}, Hotkey::save_screenshot},
        {"Return", {}, Hotkey::none},
        {"Return", {true, false}, Hotkey::none},
        {"F5", {}, Hotkey::none},
        {"F5", {false, true}, Hotkey::none},
        {"F12", {}, Hotkey::none},
        {"Escape", {true, true}, Hotkey::none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(window_hotkey(scancode(c.name), c.held), c.expected)
            << c.name << (c.held.ctrl ? " with Ctrl" : "") << (c.held.alt ? " with Alt" : "");
    }
}

} // namespace
} // namespace textzine
