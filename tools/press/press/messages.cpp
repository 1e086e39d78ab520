// messages.cpp -- formatting and ordering of the press's messages
#include "press/messages.h"

#include <algorithm>
#include <tuple>

#include "text/printable.h"

namespace textzine::press {

std::string Message::format() const {
    if (kind == MessageKind::cut_short) {
        return file + ": " + text;
    }
    return file + ":" + std::to_string(line) + ":" + std::to_string(column) +
           (kind == MessageKind::note ? ": note: " : ": ") + text;
}

std::size_t Report::add(Message message) {
    // has_breaches() rests on this count alone, so notes and the cut-short notice must stay out of
    // it.
    if (message.kind == MessageKind::breach) {
        ++breaches_;
    }
    messages_.push_back(std::move(message));
    return messages_.size() - 1;
}

std::vector<Message> Report::sorted() const {
    // Sorting works on a copy: the indices that add() gave out must go on pointing at the same
    // messages for rewrite().
    std::vector<Message> out = messages_;
    std::stable_sort(out.begin(), out.end(), [](const Message& a, const Message& b) {
        const bool a_last = a.kind == MessageKind::cut_short;
        const bool b_last = b.kind == MessageKind::cut_short;
        return std::tie(a.file, a_last, a.line, a.column) <
               std::tie(b.file, b_last, b.line, b.column);
    });
    return out;
}

FileReport::FileReport(Report& report, const std::string& file)
    : report_(report), file_(printable(file)) {}

void FileReport::error(std::size_t line, std::size_t column, const std::string& text) {
    // Counting goes on past the limit, since errors() and the notice both need the full number.
    ++count_;
    if (count_ <= MAX_MESSAGES_PER_FILE) {
        report_.add({file_, line, column, printable(text)});
        return;
    }
    const std::size_t unlisted = count_ - MAX_MESSAGES_PER_FILE;
    std::string notice = std::to_string(unlisted) +
                         (unlisted == 1 ? " more breach" : " more breaches") + " in this file " +
                         (unlisted == 1 ? "is" : "are") + " not listed (the list stops at " +
                         std::to_string(MAX_MESSAGES_PER_FILE) + ")";
    if (unlisted == 1) {
        // Breach 201 adds the notice and keeps its index; breach 202 and later ones only rewrite
        // it, so a file has at most one.
        notice_ = report_.add({file_, 0, 0, std::move(notice), MessageKind::cut_short});
    } else {
        report_.rewrite(notice_, std::move(notice));
    }
}

void FileReport::note(std::size_t line, std::size_t column, const std::string& text) {
    report_.add({file_, line, column, printable(text), MessageKind::note});
}

} // namespace textzine::press
