// install_support.cpp -- manual pages and the issue's fields
#include "install_support.h"

#include <sstream>
#include <stdexcept>

namespace textzine::testing {

namespace fs = std::filesystem;

// Runs man and the press through the shell and reduces their output to what the tests compare: a
// page with single blanks, and three fields picked out of the summary lines.
ShellRun render_manual(const fs::path& page) {
    ShellRun shown = run_shell("MANWIDTH=1000 LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l " +
                               shell_quoted(page.string()) + " | col -b");
    std::string squeezed;
    for (const char c : shown.output) {
        // Only spaces are squeezed, so line breaks stay and an indent of any depth becomes one
        // blank.
        if (c != ' ' || squeezed.empty() || squeezed.back() != ' ') {
            squeezed += c;
        }
    }
    shown.output = squeezed;
    return shown;
}

IssueFields issue_fields(const std::string& press, const std::string& folder) {
    const ShellRun summary = run_shell(shell_quoted(press) + " summary " + shell_quoted(folder));
    if (summary.exit_code != 0) {
        // A failed summary must not pass for an issue with empty fields.
        throw std::runtime_error("textzine-press summary failed: " + summary.output);
    }
    IssueFields fields;
    std::istringstream lines(summary.output);
    std::string line;
    // "name:    blink-bit": the field, a colon, blanks, the value.
    const auto value = [&line](const std::string& field) {
        // The search starts after the colon: in "name:    blink-bit" it starts at 5 and finds the
        // value at 9. A field with nothing but blanks gives an empty string.
        const std::size_t start = line.find_first_not_of(' ', field.size() + 1);
        return start == std::string::npos ? std::string() : line.substr(start);
    };
    // The lambda holds line by reference, so it reads the line just fetched.
    while (std::getline(lines, line)) {
        if (line.starts_with("name:")) {
            fields.name = value("name");
        } else if (line.starts_with("title:")) {
            fields.title = value("title");
        } else if (line.starts_with("version:")) {
            fields.version = value("version");
        }
    }
    return fields;
}

} // namespace textzine::testing
