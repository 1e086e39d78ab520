// install_support.h -- manual pages and the issue's fields, for the tests of the installed reader
// and its package
#pragma once

#include <filesystem>
#include <string>

#include "support/process.h"
#include "support/temp_folder.h"

namespace textzine::testing {

// A manual page as man shows it, at a width that keeps each paragraph on one line, with the
// blanks that justification adds squeezed to one; the exit status of man.
ShellRun render_manual(const std::filesystem::path& page);

// The issue's package fields, as `textzine-press summary` lists them.
struct IssueFields {
    std::string name;
    std::string title;
    std::string version;
};
IssueFields issue_fields(const std::string& press, const std::string& folder);

} // namespace textzine::testing
