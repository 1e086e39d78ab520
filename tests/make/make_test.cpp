// make_test.cpp -- the top-level Makefile: its list of targets, and the end of a build that the
// issue folder fails
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_folder.h"

namespace textzine::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The target that a line of the Makefile starts a rule for, "name:" but not "name :=".
std::string rule_target(const std::string& line) {
    std::size_t end = 0;
    while (end < line.size() &&
           ((line[end] >= 'a' && line[end] <= 'z') || (end > 0 && line[end] == '-'))) {
        ++end;
    }
    const bool rule = end > 0 && end < line.size() && line[end] == ':' &&
                      (end + 1 == line.size() || line[end + 1] != '=');
    return rule ? line.substr(0, end) : std::string();
}

// make, run in the folder with the arguments, its output and its errors in one stream, in the
// order they came.
Outcome make(const fs::path& folder, const std::string& arguments,
             std::chrono::milliseconds timeout = PROCESS_TIMEOUT) {
    Launch launch;
    launch.argv = {"/bin/bash", "-c", "exec make --no-print-directory " + arguments + " 2>&1"};
    launch.dir = folder;
    return run(launch, timeout);
}

// Every rule of the Makefile is listed by `make help`, once, in the Makefile's order, with what
// it does; every phony target has a rule.
TEST(Makefile, HelpListsEveryTarget) {
    const std::string makefile = read_file(fs::path(TEXTZINE_SOURCE_DIR) / "Makefile");
    std::vector<std::string> rules;
    std::string phony;
    bool in_phony = false;
    for (const std::string& line : lines_of(makefile)) {
        if (in_phony || line.starts_with(".PHONY:")) {
            phony += ' ';
            phony += line.substr(in_phony ? 0 : 7);
            in_phony = line.ends_with("\\");
        } else if (const std::string target = rule_target(line); !target.empty()) {
            rules.push_back(target);
        }
    }
    ASSERT_GE(rules.size(), 10u);
    std::istringstream phony_names(phony);
    for (std::string name; phony_names >> name;) {
        if (name != "\\") {
            EXPECT_NE(std::find(rules.begin(), rules.end(), name), rules.end()) << name;
        }
    }

    const Outcome help = make(TEXTZINE_SOURCE_DIR, "-s help");
    ASSERT_EQ(help.exit_code, 0) << help.out;
    std::vector<std::string> listed;
    for (const std::string& line : lines_of(help.out)) {
        // "  name   what it does"
        ASSERT_TRUE(line.starts_with("  ")) << line;
        const std::size_t end = line.find(' ', 2);
        ASSERT_NE(end, std::string::npos) << line;
        const std::size_t about = line.find_first_not_of(' ', end);
        EXPECT_NE(about, std::string::npos) << "no description: " << line;
        listed.push_back(line.substr(2, end - 2));
    }
    EXPECT_EQ(listed, rules) << help.out;
    for (const char* target :
         {"press", "help", "build", "run", "test", "web", "web-run", "bench", "package"}) {
        EXPECT_NE(std::find(listed.begin(), listed.end(), target), listed.end()) << target;
    }
}

// A copy of the source tree without its build trees, to build in.
void copy_sources(const fs::path& to) {
    for (const fs::directory_entry& entry : fs::directory_iterator(TEXTZINE_SOURCE_DIR)) {
        const std::string name = entry.path().filename().string();
        if (name == ".git" || name.starts_with("build")) {
            continue;
        }
        fs::copy(entry.path(), to / name,
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
}

// When the folder breaks a rule, `make build` and `make run` stop with the press's messages:
// they are the last lines of the build, and only make's own line, which says which target
// failed, follows them. The press is built in the copy for this, and the reader never is. The
// folder's path holds what the shell and make would take for their own: quotes, '$', a
// backslash, '#', a comma and blanks.
TEST(Makefile, ABuildThatTheFolderFailsEndsWithThePressMessages) {
    const TempFolder temp("textzine-make-test");
    const fs::path source = temp.path() / "source";
    fs::create_directory(source);
    copy_sources(source);
    const fs::path issue = temp.path() / "it's \"$HOME\" $(x) `y` #z, a\\b" / "issue";
    fs::create_directories(issue.parent_path());
    fs::copy(FIXTURE_FOLDER, issue, fs::copy_options::recursive);
    write_file(issue / "articles/2-3.txt", "a — b\n\tc\n");
    fs::remove(issue / "pictures/2.png");

    Launch check;
    check.argv = {TEXTZINE_PRESS, "check", issue.string()};
    const Outcome checked = run(check);
    ASSERT_EQ(checked.exit_code, 1);
    const std::vector<std::string> messages = lines_of(checked.out);
    ASSERT_EQ(messages.size(), 3u) << checked.out;

    for (const char* target : {"build", "run"}) {
        SCOPED_TRACE(target);
        const Outcome built =
            make(source, std::string(target) + " JOBS=4 " + shell_quoted("ISSUE=" + issue.string()),
                 std::chrono::minutes(14));
        ASSERT_TRUE(built.ended);
        EXPECT_NE(built.exit_code, 0);
        const std::vector<std::string> lines = lines_of(built.out);
        ASSERT_GT(lines.size(), messages.size()) << built.out;
        const std::vector<std::string> last(lines.end() - static_cast<long>(messages.size()) - 1,
                                            lines.end() - 1);
        EXPECT_EQ(last, messages) << built.out;
        // make's own line: "make: *** [Makefile:NN: build] Error 1".
        EXPECT_TRUE(lines.back().starts_with("make: *** [Makefile:") &&
                    lines.back().ends_with(": " + std::string(target) + "] Error 1"))
            << lines.back();
        EXPECT_TRUE(fs::exists(source / "build/textzine-press"));
        EXPECT_FALSE(fs::exists(source / "build/textzine"));
    }
}

} // namespace
} // namespace textzine::testing
