// messages.cpp -- formatting and ordering of the press's messages
#include "press/messages.h"

#include <algorithm>
#include <tuple>

#include "text/printable.h"

namespace textzine::press {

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

FileReport::FileReport(Report& report, const std::string& file)
    : report_(report), file_(printable(file)) {}

void FileReport::error(std::size_t line, std::size_t column, const std::string& text) {
    ++count_;
    if (count_ < MAX_MESSAGES_PER_FILE) {
        report_.add({file_, line, column, printable(text)});
    } else if (count_ == MAX_MESSAGES_PER_FILE) {
        report_.add({file_, line, column, "too many errors in this file; the rest are not listed"});
    }
}

} // namespace textzine::press
