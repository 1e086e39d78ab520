// keyboard.h -- the PC keyboard's scan codes, and the characters of the US layout on its keys
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace textzine {

using ScanCode = std::uint8_t;

// Every key the magazine tests, as the PC keyboard service reports it.
namespace scan {
inline constexpr ScanCode ESC = 0x01;
inline constexpr ScanCode ENTER = 0x1C;
inline constexpr ScanCode UP = 0x48;
inline constexpr ScanCode DOWN = 0x50;
inline constexpr ScanCode LEFT = 0x4B;
inline constexpr ScanCode RIGHT = 0x4D;
inline constexpr ScanCode HOME = 0x47;
inline constexpr ScanCode END = 0x4F;
inline constexpr ScanCode PGUP = 0x49;
inline constexpr ScanCode PGDN = 0x51;
inline constexpr ScanCode P = 0x19;

// Keys that the magazine never tests, but that the host back ends report.
inline constexpr ScanCode BACKSPACE = 0x0E;
inline constexpr ScanCode TAB = 0x0F;
inline constexpr ScanCode KEYPAD_STAR = 0x37;
inline constexpr ScanCode SPACE = 0x39;
inline constexpr ScanCode F1 = 0x3B; // F1-F10 are consecutive
inline constexpr ScanCode KEYPAD_MINUS = 0x4A;
inline constexpr ScanCode KEYPAD_5 = 0x4C;
inline constexpr ScanCode KEYPAD_PLUS = 0x4E;
inline constexpr ScanCode INS = 0x52;
inline constexpr ScanCode DEL = 0x53;
inline constexpr ScanCode EXTRA_BACKSLASH = 0x56; // the extra key left of Z on ISO keyboards
inline constexpr ScanCode F11 = 0x57;
inline constexpr ScanCode F12 = 0x58;
} // namespace scan

// F1-F12 by number.
constexpr ScanCode function_key(unsigned n) {
    return n <= 10 ? static_cast<ScanCode>(scan::F1 + n - 1) : (n == 11 ? scan::F11 : scan::F12);
}

// The US layout: each key with the characters it types, unshifted and shifted. Letters go by
// the key, so both cases give one code.
struct KeyCharacters {
    ScanCode code;
    std::string_view characters;
};
inline constexpr std::array<KeyCharacters, 47> US_LAYOUT = {{
    {0x02, "1!"},  {0x03, "2@"}, {0x04, "3#"}, {0x05, "4$"}, {0x06, "5%"},  {0x07, "6^"},
    {0x08, "7&"},  {0x09, "8*"}, {0x0A, "9("}, {0x0B, "0)"}, {0x0C, "-_"},  {0x0D, "=+"},
    {0x10, "qQ"},  {0x11, "wW"}, {0x12, "eE"}, {0x13, "rR"}, {0x14, "tT"},  {0x15, "yY"},
    {0x16, "uU"},  {0x17, "iI"}, {0x18, "oO"}, {0x19, "pP"}, {0x1A, "[{"},  {0x1B, "]}"},
    {0x1E, "aA"},  {0x1F, "sS"}, {0x20, "dD"}, {0x21, "fF"}, {0x22, "gG"},  {0x23, "hH"},
    {0x24, "jJ"},  {0x25, "kK"}, {0x26, "lL"}, {0x27, ";:"}, {0x28, "'\""}, {0x29, "`~"},
    {0x2B, "\\|"}, {0x2C, "zZ"}, {0x2D, "xX"}, {0x2E, "cC"}, {0x2F, "vV"},  {0x30, "bB"},
    {0x31, "nN"},  {0x32, "mM"}, {0x33, ",<"}, {0x34, ".>"}, {0x35, "/?"},
}};

// The key that types this character, shifted or not; a character no key types does not compile.
consteval ScanCode key_typing(char character) {
    for (const KeyCharacters& key : US_LAYOUT) {
        if (key.characters.find(character) != std::string_view::npos) {
            return key.code;
        }
    }
    throw "no key of the US layout types this character";
}

// The key of a letter A-Z in either case, if the character is a letter.
constexpr std::optional<ScanCode> letter_key(char letter) {
    if (!((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z'))) {
        return std::nullopt;
    }
    for (const KeyCharacters& key : US_LAYOUT) {
        if (key.characters.find(letter) != std::string_view::npos) {
            return key.code;
        }
    }
    return std::nullopt;
}

} // namespace textzine
