// cli_test.cpp -- textzine-press run as a real process: its output and exit codes
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "press_test_support.h"

namespace textzine::press::test {
namespace {

namespace fs = std::filesystem;

struct PressRun {
    int exit_code;
    std::string out; // standard output
    std::string err; // standard error
};

// Runs the press with the arguments (each quoted for the shell) in the working directory.
PressRun press(const std::vector<std::string>& args, const fs::path& directory) {
    const TempFolder capture;
    std::string command = "cd '" + directory.string() + "' && '" TEXTZINE_PRESS "'";
    for (const std::string& arg : args) {
        command += " '" + arg + "'";
    }
    command += " >'" + (capture.path() / "out").string() + "' 2>'" +
               (capture.path() / "err").string() + "'";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
            testing::read_file(capture.path() / "out"), testing::read_file(capture.path() / "err")};
}

TEST(PressCommand, CheckPrintsOnlyTheBreaches) {
    const FixtureCopy issue;
    const fs::path parent = issue.path().parent_path();
    const PressRun valid = press({"check", "issue"}, parent);
    EXPECT_EQ(valid.exit_code, 0);
    EXPECT_EQ(valid.out, "");
    EXPECT_EQ(valid.err, "");

    issue.write("articles/1-2.txt", "fine\n\tnot fine\n");
    const PressRun broken = press({"check", "issue/"}, parent);
    EXPECT_EQ(broken.exit_code, 1);
    EXPECT_EQ(broken.out, "issue/articles/1-2.txt:2:1: tab character: expand tabs to spaces\n");
    EXPECT_EQ(broken.err, "");
}

TEST(PressCommand, BuildWritesTheSourceOnlyFromAValidFolder) {
    const FixtureCopy issue;
    const fs::path parent = issue.path().parent_path();
    const PressRun built =
        press({"build", "issue", "--output", "out.cpp", "--symbol", "fixture"}, parent);
    EXPECT_EQ(built.exit_code, 0) << built.err;
    const std::string source = testing::read_file(parent / "out.cpp");
    EXPECT_NE(source.find("const IssueAssets fixture = {"), std::string::npos);

    // A broken folder fails the build with its breaches and leaves the old output alone.
    issue.write("issue.ini", "hidden_sequence = Q,W,E\nhidden_screen_xor = 1\n");
    const PressRun failed =
        press({"build", "issue", "--symbol", "fixture", "--output", "out.cpp"}, parent);
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_EQ(failed.err, "issue/issue.ini:1:19: hidden_sequence needs four keys, e.g. Q,W,E,R; "
                          "it has 3\n");
    EXPECT_EQ(testing::read_file(parent / "out.cpp"), source);
    const PressRun fresh =
        press({"build", "issue", "--output", "new.cpp", "--symbol", "x"}, parent);
    EXPECT_EQ(fresh.exit_code, 1);
    EXPECT_FALSE(fs::exists(parent / "new.cpp"));
    for (const auto& entry : fs::directory_iterator(parent)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("new.cpp")) << entry.path();
    }
}

TEST(PressCommand, SummaryListsTheIssue) {
    const PressRun run = press({"summary", FIXTURE_FOLDER}, fs::current_path());
    EXPECT_EQ(run.exit_code, 0) << run.err;
    for (const char* expected :
         {"name:    textzine-fixture\n", "title:   Fixture\n", "version: 0.1\n",
          "hidden sequence: Q,W,E,R\n", "  1-1             100     8000\n",
          "  4-7               3      240\n", "  1                      256      160\n"}) {
        EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
    }
}

TEST(PressCommand, HelpAndVersion) {
    const PressRun help = press({"--help"}, fs::current_path());
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_TRUE(help.out.starts_with("usage: textzine-press build")) << help.out;
    const PressRun version = press({"--version"}, fs::current_path());
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out, "textzine-press " TEXTZINE_VERSION "\n");
}

TEST(PressCommand, UsageErrorsExitWithTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"print", FIXTURE_FOLDER},
        {"check"},
        {"check", FIXTURE_FOLDER, FIXTURE_FOLDER},
        {"check", FIXTURE_FOLDER, "--output", "x.cpp"},
        {"check", "--verbose", FIXTURE_FOLDER},
        {"build", FIXTURE_FOLDER, "--output", "x.cpp"},
        {"build", FIXTURE_FOLDER, "--output", "x.cpp", "--symbol", "not-an-identifier"},
        {"build", FIXTURE_FOLDER, "--output"},
        {"check", "/nonexistent/textzine-issue"},
    };
    const TempFolder directory;
    for (const auto& args : cases) {
        const PressRun run = press(args, directory.path());
        std::string joined;
        for (const std::string& arg : args) {
            joined += arg + " ";
        }
        EXPECT_EQ(run.exit_code, 2) << joined;
        EXPECT_EQ(run.out, "") << joined;
        EXPECT_TRUE(run.err.starts_with("textzine-press: ")) << joined << run.err;
        EXPECT_FALSE(fs::exists(directory.path() / "x.cpp")) << joined;
    }
}

} // namespace
} // namespace textzine::press::test
