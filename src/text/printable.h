// printable.h -- outside text (file names, file contents, the environment) made safe to quote in
// a message
#pragma once

#include <string>
#include <string_view>

namespace textzine {

// Whether the code point is a control character: C0 (U+0000-U+001F), DEL, or C1 (U+0080-U+009F).
constexpr bool is_control_character(char32_t c) {
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0);
}

// The text as a message may quote it: printable UTF-8 stays as it is; what could break the line,
// drive the terminal or reorder the text after it is written out as an escape instead:
//   \n \r \t                  line feed, carriage return, tab
//   \xNN                      other C0 controls, DEL, and every byte that is not UTF-8
//   \uNNNN                    C1 controls, the bidirectional controls (U+061C, U+200E, U+200F,
//                             U+202A-U+202E, U+2066-U+2069), the line and paragraph separators
// Text that is already printable comes back unchanged, so quoting twice does no harm.
std::string printable(std::string_view text);

} // namespace textzine
