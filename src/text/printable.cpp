// printable.cpp -- escaping what a terminal would act on rather than show
#include "text/printable.h"

#include <cstdio>

#include "pc/cp437.h"

namespace textzine {

namespace {

// Decodes the text one UTF-8 step at a time and either copies the step through or writes an ASCII
// escape for it; this predicate picks the valid code points that need one. The range from U+2028
// takes in the two separators along with the bidirectional controls.
bool needs_escape(char32_t c) {
    return is_control_character(c) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Step step = decode_utf8(text, at);
        char escape[16];
        if (!step.ok) {
            // Without the cast a signed char such as 0xFF would be widened and print as ffffffff.
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(text[at]));
            out += escape;
        } else if (step.code_point == '\n') {
            out += "\\n";
        } else if (step.code_point == '\r') {
            out += "\\r";
        } else if (step.code_point == '\t') {
            out += "\\t";
        } else if (!needs_escape(step.code_point)) {
            out.append(text, at, step.length);
        } else if (step.code_point < 0x80) {
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(step.code_point));
            out += escape;
        } else {
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(step.code_point));
            out += escape;
        }
        // A failed step must have length 1: with 0 the loop would not end, and with more, bytes
        // would be lost, since only text[at] is written.
        at += step.length;
    }
    return out;
}

} // namespace textzine
