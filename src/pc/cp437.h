// cp437.h -- code page 437 to Unicode and back, and the UTF-8 steps both directions need
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace textzine {

// The code point whose glyph the PC font draws for this code (0x00 gives U+0000).
char32_t cp437_to_unicode(std::uint8_t code);

// Whether the PC font draws this code as an empty cell: the space, 0x00, and 0xFF (the no-break
// space).
constexpr bool draws_blank(std::uint8_t code) {
    return code == 0x20 || code == 0x00 || code == 0xFF;
}

// What a terminal should print for this code: as above, but every code that draws blank is a
// plain space.
char32_t cp437_display_char(std::uint8_t code);

// The code that draws this code point, if any. Control characters map to nothing.
std::optional<std::uint8_t> unicode_to_cp437(char32_t code_point);

void append_utf8(std::string& out, char32_t code_point);

struct Utf8Step {
    char32_t code_point; // valid only when ok
    std::size_t length;  // bytes consumed; 1 for an invalid byte
    bool ok;
};

// Decodes one UTF-8 sequence at pos (pos < text.size()); rejects overlong forms and surrogates.
Utf8Step decode_utf8(std::string_view text, std::size_t pos);

} // namespace textzine
