// press_checks.h -- what every press parser owes any input: a result, or clear messages
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "pc/cp437.h"
#include "press/messages.h"
#include "text/printable.h"

namespace textzine::fuzzing {

inline constexpr const char* FUZZ_FILE = "fuzzed";

// Why the text cannot stand as one line of a message printed to a terminal, or null when it
// can: it must be printable UTF-8, with no control character and no bidirectional control.
inline const char* line_fault(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Step step = decode_utf8(text, at);
        if (!step.ok) {
            return "a message is not valid UTF-8";
        }
        const char32_t c = step.code_point;
        if (is_control_character(c)) {
            return "a message holds a control character";
        }
        if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) {
            return "a message holds a bidirectional control";
        }
        at += step.length;
    }
    return nullptr;
}

// Each message names the file, a line and column from 1 (the notice that the list was cut short
// has none), and says what is wrong in one line of printable UTF-8 with no bidirectional
// control, whatever bytes the input held; the file's own count agrees with the report.
inline void check_messages(const press::Report& report, const press::FileReport& file) {
    constexpr std::size_t CAP = press::FileReport::MAX_MESSAGES_PER_FILE;
    std::size_t breaches = 0;
    std::size_t notices = 0;
    for (const press::Message& m : report.messages()) {
        breaches += m.kind == press::MessageKind::breach ? 1 : 0;
        notices += m.kind == press::MessageKind::cut_short ? 1 : 0;
    }
    require(breaches == std::min(file.errors(), CAP),
            "the report and the file's error count disagree");
    require(notices == (file.errors() > CAP ? 1 : 0), "a long list without its one notice");
    for (const press::Message& m : report.messages()) {
        if (m.kind == press::MessageKind::cut_short) {
            continue;
        }
        const auto check = [&m](bool holds, const char* what) {
            if (!holds) {
                std::fprintf(stderr, "in the message: %s\n", m.format().c_str());
            }
            require(holds, what);
        };
        check(m.file == FUZZ_FILE, "a message names another file");
        check(m.line >= 1 && m.column >= 1, "a message has line or column 0");
        check(!m.text.empty(), "a message says nothing");
        const char* fault = line_fault(m.text);
        check(fault == nullptr, fault);
    }
}

// A result comes exactly when nothing is wrong.
inline void check_outcome(bool has_result, const press::FileReport& file) {
    require(has_result == (file.errors() == 0),
            has_result ? "a result came with errors" : "no result, yet no error either");
}

} // namespace textzine::fuzzing
