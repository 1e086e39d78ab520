// messages.cpp -- formatting and ordering of the press's messages
#include "press/messages.h"

#include <algorithm>
#include <tuple>

#include "pc/cp437.h"

namespace textzine::press {

namespace {

// Messages quote what the file holds; printed as they are, its control characters or broken
// UTF-8 could garble the line or drive the terminal. Those bytes are written as \xNN instead.
std::string printable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Step step = decode_utf8(text, at);
        const bool control = step.code_point < 0x20 || step.code_point == 0x7F ||
                             (step.code_point >= 0x80 && step.code_point < 0xA0);
        if (step.ok && !control) {
            out.append(text, at, step.length);
        } else {
            for (std::size_t i = 0; i < step.length; ++i) {
                constexpr char HEX[] = "0123456789ABCDEF";
                const auto byte = static_cast<unsigned char>(text[at + i]);
                out += "\\x";
                out += HEX[byte >> 4];
                out += HEX[byte & 0x0F];
            }
        }
        at += step.length;
    }
    return out;
}

} // namespace

std::string Message::format() const {
    return file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + text;
}

std::vector<Message> Report::sorted() const {
    std::vector<Message> out = messages_;
    std::stable_sort(out.begin(), out.end(), [](const Message& a, const Message& b) {
        return std::tie(a.file, a.line, a.column) < std::tie(b.file, b.line, b.column);
    });
    return out;
}

void FileReport::error(std::size_t line, std::size_t column, const std::string& text) {
    ++count_;
    if (count_ < MAX_MESSAGES_PER_FILE) {
        report_.add({file_, line, column, printable(text)});
    } else if (count_ == MAX_MESSAGES_PER_FILE) {
        report_.add({file_, line, column, "too many errors in this file; the rest are not listed"});
    }
}

} // namespace textzine::press
