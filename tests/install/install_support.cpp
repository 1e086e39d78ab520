// install_support.cpp -- shell commands and the issue's fields
#include "install_support.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace textzine::testing {

namespace fs = std::filesystem;

Ran run(const std::string& command) {
    std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("cannot run " + command);
    }
    Ran ran;
    std::array<char, 4096> buffer{};
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        ran.output.append(buffer.data(), got);
    }
    const int status = ::pclose(pipe);
    ran.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

Ran render_manual(const fs::path& page) {
    Ran shown = run("MANWIDTH=1000 LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l " +
                    quoted(page.string()) + " | col -b");
    std::string squeezed;
    for (const char c : shown.output) {
        if (c != ' ' || squeezed.empty() || squeezed.back() != ' ') {
            squeezed += c;
        }
    }
    shown.output = squeezed;
    return shown;
}

bool have_program(const std::string& name) {
    return run("command -v " + quoted(name)).exit_code == 0;
}

IssueFields issue_fields(const std::string& press, const std::string& folder) {
    const Ran summary = run(quoted(press) + " summary " + quoted(folder));
    if (summary.exit_code != 0) {
        throw std::runtime_error("textzine-press summary failed: " + summary.output);
    }
    IssueFields fields;
    std::istringstream lines(summary.output);
    std::string line;
    // "name:    blink-bit": the field, a colon, blanks, the value.
    const auto value = [&line](const std::string& field) {
        const std::size_t start = line.find_first_not_of(' ', field.size() + 1);
        return start == std::string::npos ? std::string() : line.substr(start);
    };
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
