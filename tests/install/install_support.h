// install_support.h -- temporary folders, shell commands and the issue's fields, for the tests of
// the installed reader and its package
#pragma once

#include <filesystem>
#include <string>

namespace textzine::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
  public:
    explicit TempFolder(const std::string& name);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

  private:
    std::filesystem::path path_;
};

// What a shell command printed (standard output and error together) and its exit status.
struct Ran {
    int exit_code = -1; // -1 when it did not end by itself
    std::string output;
};
Ran run(const std::string& command);

// A word quoted for the shell.
std::string quoted(const std::string& text);

std::string read_file(const std::filesystem::path& path);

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
