// install_support.h -- shell commands and the issue's fields, for the tests of the installed
// reader and its package
#pragma once

#include <filesystem>
#include <string>

#include "support/temp_folder.h"

namespace textzine::testing {

// What a shell command printed (standard output and error together) and its exit status.
struct Ran {
    int exit_code = -1; // -1 when it did not end by itself
    std::string output;
};
Ran run(const std::string& command);

// A word quoted for the shell.
std::string quoted(const std::string& text);

// A manual page as man shows it, at a width that keeps each paragraph on one line, with the
// blanks that justification adds squeezed to one; the exit status of man.
Ran render_manual(const std::filesystem::path& page);

// Whether a program is on the PATH.
bool have_program(const std::string& name);

// The issue's package fields, as `textzine-press summary` lists them.
struct IssueFields {
    std::string name;
    std::string title;
    std::string version;
};
IssueFields issue_fields(const std::string& press, const std::string& folder);

} // namespace textzine::testing
