// issue_build_test.cpp -- cmake/Issue.cmake in real CMake builds, with each generator the project
// supports: every folder that check accepts builds, and only what the press read decides whether
// it runs again
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "press/generate.h"
#include "press/layout.h"
#include "press_test_support.h"
#include "support/process.h"

namespace textzine::press::test {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

using testing::shell_quoted;
using CommandRun = testing::ShellRun; // stdout and stderr together

// A build of its own may take a while on a loaded machine.
constexpr std::chrono::minutes COMMAND_TIMEOUT{10};

// Runs the command in the folder.
CommandRun run_command(const std::vector<std::string>& args, const fs::path& folder) {
    std::string command = "cd " + shell_quoted(folder.string()) + " &&";
    for (const std::string& arg : args) {
        command.push_back(' ');
        command.append(shell_quoted(arg));
    }
    return testing::run_shell(command, COMMAND_TIMEOUT);
}

// The end of a long build log, which is where the reason stands.
std::string tail(const std::string& log) {
    constexpr std::size_t KEEP = 1500;
    return log.size() <= KEEP ? log : "..." + log.substr(log.size() - KEEP);
}

std::vector<std::string> generators() {
    std::vector<std::string> found = {"Unix Makefiles"};
    if (run_command({"ninja", "--version"}, fs::current_path()).exit_code == 0) {
        found.emplace_back("Ninja");
    }
    return found;
}

// A CMake project of its own that includes cmake/Issue.cmake and builds one issue library per
// folder, issue_0, issue_1 ..., with the press of this build. Each folder's path reaches CMake
// through a file, byte for byte, whatever it holds.
class IssueProject {
  public:
    IssueProject(const std::vector<fs::path>& folders, const std::string& generator)
        : generator_(generator) {
        write_file(temp_.path() / "press", TEXTZINE_PRESS);
        write_file(temp_.path() / "sources", TEXTZINE_SOURCE_DIR);
        std::string lists = "cmake_minimum_required(VERSION 3.25)\n"
                            "project(issue_build LANGUAGES CXX)\n"
                            "set(CMAKE_CXX_STANDARD 20)\n"
                            "file(READ \"${CMAKE_CURRENT_SOURCE_DIR}/press\" press)\n"
                            "file(READ \"${CMAKE_CURRENT_SOURCE_DIR}/sources\" sources)\n"
                            "add_executable(textzine-press IMPORTED)\n"
                            "set_target_properties(textzine-press PROPERTIES IMPORTED_LOCATION "
                            "\"${press}\")\n"
                            "add_library(textzine_content INTERFACE)\n"
                            "target_include_directories(textzine_content INTERFACE "
                            "\"${sources}/src\")\n"
                            "include(\"${sources}/cmake/Issue.cmake\")\n";
        for (std::size_t n = 0; n < folders.size(); ++n) {
            const std::string name = "issue_" + std::to_string(n);
            write_file(temp_.path() / ("folder_" + std::to_string(n)), folders[n].string());
            lists += "file(READ \"${CMAKE_CURRENT_SOURCE_DIR}/folder_" + std::to_string(n) +
                     "\" folder)\ntextzine_issue_library(" + name + " \"${folder}\" " + name +
                     ")\n";
        }
        write_file(temp_.path() / "CMakeLists.txt", lists);
    }

    CommandRun configure() const {
        return run_command({CMAKE_COMMAND, "-S", ".", "-B", "build", "-G", generator_},
                           temp_.path());
    }
    CommandRun build() const {
        return run_command({CMAKE_COMMAND, "--build", "build", "-j", "4"}, temp_.path());
    }
    fs::path source(std::size_t n) const {
        return temp_.path() / "build" / ("issue_" + std::to_string(n) + ".cpp");
    }

  private:
    TempFolder temp_;
    std::string generator_;
};

// A chain of folders whose path is longer than any path the system can name at once.
void make_deep_folders(const fs::path& under, std::size_t depth) {
    fs::create_directories(under);
    int fd = ::open(under.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (std::size_t i = 0; i < depth; ++i) {
        ASSERT_EQ(::mkdirat(fd, "deeper", 0755), 0);
        const int next = ::openat(fd, "deeper", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    const int file = ::openat(fd, "sketch.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ::close(file);
    ::close(fd);
}

TEST(Depfile, NamesEachPathAsMakeAndNinjaReadIt) {
    std::string error;
    const auto text =
        depfile_text("out dir/x.cpp", {"/a b/#c", "/$d/e:f", "/g\\ h", "/i\\\\#j", "/k\\l"}, error);
    ASSERT_TRUE(text) << error;
    EXPECT_EQ(*text, "out\\ dir/x.cpp: \\\n"
                     "  /a\\ b/\\#c \\\n"
                     "  /$$d/e:f \\\n"
                     "  /g\\\\\\ h \\\n"
                     "  /i\\\\\\\\\\#j \\\n"
                     "  /k\\l\n");
    // Make's syntax has no escape for a line end.
    EXPECT_FALSE(depfile_text("x.cpp", {"/a\nb"}, error));
    EXPECT_EQ(error, "/a\nb: a depfile cannot name a path with a line end in it");
}

// The files it read, and the three folders whose listings picked the forms: nothing else.
TEST(Depfile, ListsWhatThePressRead) {
    const FixtureCopy issue;
    issue.write("words/extra.txt", "word\n");
    issue.write("notes.md", "notes\n");
    const fs::path parent = issue.path().parent_path();
    const CommandRun built = run_command({TEXTZINE_PRESS, "build", "issue", "--output", "x.cpp",
                                          "--symbol", "x", "--depfile", "x.d"},
                                         parent);
    ASSERT_EQ(built.exit_code, 0) << built.output;
    std::vector<std::string> expected = {"x.cpp: \\",
                                         "  issue/screens \\",
                                         "  issue/articles \\",
                                         "  issue/pictures \\",
                                         "  issue/screens/main.screen \\",
                                         "  issue/screens/footer.screen \\",
                                         "  issue/screens/boxes.screen \\",
                                         "  issue/screens/hidden.screen \\",
                                         "  issue/issue.ini \\"};
    for (std::size_t n = 0; n < ARTICLES; ++n) {
        expected.push_back("  issue/articles/" + std::to_string(n / 7 + 1) + "-" +
                           std::to_string(n % 7 + 1) + ".txt \\");
    }
    expected.emplace_back("  issue/pictures/1.png \\");
    expected.emplace_back("  issue/pictures/2.png");
    std::vector<std::string> lines;
    std::istringstream depfile(read_file(parent / "x.d"));
    for (std::string line; std::getline(depfile, line);) {
        lines.push_back(line);
    }
    EXPECT_EQ(lines, expected);
}

struct StrayCase {
    const char* what;
    std::string parent; // the folder that holds the issue folder
    std::function<void(const fs::path& issue)> make;
};

TEST(IssueBuild, EveryFolderThatCheckAcceptsBuilds) {
    const TempFolder temp;
    const StrayCase cases[] = {
        {"the fixture as it is", "plain", [](const fs::path&) {}},
        {"a word list whose name holds ';'", "semicolon",
         [](const fs::path& issue) { write_file(issue / "words/notes;draft.txt", "word\n"); }},
        {"names with a line end in them", "newline",
         [](const fs::path& issue) {
             write_file(issue / "notes\nfor later.txt", "notes\n");
             write_file(issue / "words/a\nb.txt", "word\n");
         }},
        {"folders deeper than a path can name", "deep",
         [](const fs::path& issue) { make_deep_folders(issue / "sketches", 700); }},
        {"the issue folder's own path holds ';'", "is;sue", [](const fs::path&) {}},
        {"the issue folder's own path holds blanks, '#', '$', ':', quotes and a backslash",
         "a b #c $d: e\\ f 'g' \"h\" %i", [](const fs::path&) {}},
        {"the issue folder's own path holds a line end", "new\nline", [](const fs::path&) {}},
    };
    std::vector<fs::path> folders;
    for (const StrayCase& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path issue = temp.path() / c.parent / "issue";
        fs::create_directories(issue.parent_path());
        fs::copy(FIXTURE_FOLDER, issue, fs::copy_options::recursive);
        c.make(issue);
        const CommandRun check =
            run_command({TEXTZINE_PRESS, "check", issue.string()}, temp.path());
        ASSERT_EQ(check.exit_code, 0) << check.output;
        folders.push_back(issue);
    }
    for (const std::string& generator : generators()) {
        SCOPED_TRACE(generator);
        const IssueProject project(folders, generator);
        const CommandRun configured = project.configure();
        ASSERT_EQ(configured.exit_code, 0) << tail(configured.output);
        const CommandRun built = project.build();
        EXPECT_EQ(built.exit_code, 0) << tail(built.output);
        for (std::size_t n = 0; n < folders.size(); ++n) {
            SCOPED_TRACE(cases[n].what);
            EXPECT_NE(read_file(project.source(n))
                          .find("const IssueAssets issue_" + std::to_string(n) + " = {"),
                      std::string::npos);
        }
    }
}

// The generated source's inode: the press writes a new file and renames it into place, so a new
// inode means that the press ran. A second link to the file keeps its inode in use, so that the
// file system cannot give the same number to the press's next file.
ino_t inode(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return 0;
    }
    const fs::path kept = path.parent_path() / ("kept-" + std::to_string(info.st_ino));
    std::error_code ignored;
    fs::create_hard_link(path, kept, ignored);
    return info.st_ino;
}

// Both where the press is run on the folder itself and where it is run through a link in the
// build tree, for a path that the generators cannot carry.
TEST(IssueBuild, OnlyWhatThePressReadDecidesWhetherItRunsAgain) {
    const TempFolder temp;
    for (const std::string& generator : generators()) {
        for (const char* parent : {"plain", "is;sue: #1"}) {
            SCOPED_TRACE(generator + ", " + parent);
            const fs::path issue = temp.path() / generator / parent / "issue";
            fs::create_directories(issue.parent_path());
            fs::copy(FIXTURE_FOLDER, issue, fs::copy_options::recursive);
            const IssueProject project({issue}, generator);
            ASSERT_EQ(project.configure().exit_code, 0);
            CommandRun built = project.build();
            ASSERT_EQ(built.exit_code, 0) << tail(built.output);
            ino_t before = inode(project.source(0));
            ASSERT_NE(before, 0u);

            // Nothing changed; then only files and folders that the press never reads.
            ASSERT_EQ(project.build().exit_code, 0);
            EXPECT_EQ(inode(project.source(0)), before) << "the press ran with nothing changed";
            fs::create_directories(issue / "sketches");
            write_file(issue / "words/more.txt", "word\n");
            write_file(issue / "notes.md", "notes\n");
            write_file(issue / "sketches/main.screen", "a sketch\n");
            ASSERT_EQ(project.build().exit_code, 0);
            EXPECT_EQ(inode(project.source(0)), before)
                << "a file the press does not read mattered";

            // A file that the press reads.
            write_file(issue / "articles/1-1.txt", "A changed article\n");
            built = project.build();
            ASSERT_EQ(built.exit_code, 0) << tail(built.output);
            EXPECT_NE(inode(project.source(0)), before) << "a changed article did not matter";
            before = inode(project.source(0));

            // A new file in a folder whose listing picks a form: the screen is now given twice.
            write_file(issue / "screens/main.bin", std::string(4000, ' '));
            built = project.build();
            EXPECT_NE(built.exit_code, 0);
            EXPECT_NE(built.output.find("the main screen is given in more than one form"),
                      std::string::npos)
                << tail(built.output);
            fs::remove(issue / "screens/main.bin");

            // An article given in its other form.
            const std::string text = read_file(issue / "articles/2-3.txt");
            fs::remove(issue / "articles/2-3.txt");
            write_file(issue / "articles/2-3.asc", text);
            built = project.build();
            ASSERT_EQ(built.exit_code, 0) << tail(built.output);
            EXPECT_NE(inode(project.source(0)), before) << "a new form did not matter";
            before = inode(project.source(0));

            // The file it no longer reads does not matter any more.
            ASSERT_EQ(project.build().exit_code, 0);
            EXPECT_EQ(inode(project.source(0)), before) << "a file read before still mattered";
        }
    }
}

bool mentions(const std::string& log, const std::string& text) {
    return log.find(text) != std::string::npos;
}

// The project's own build, configured as `make build ISSUE=<folder>` configures it (the tests on,
// the benchmarks off to save time), with a folder that check accepts but whose names and path a
// build could trip on: every target that takes something from the issue folder builds, the reader,
// the package files and the install tests that name the folder, and the fuzz seeds, which come from
// the repository's own folders alone. The test's own target is never built, so nothing recurses.
TEST(IssueBuild, TheProjectBuildsWithSuchAFolder) {
    const TempFolder temp;
    const fs::path issue = temp.path() / "a b;c 'd' \"e\" #f $g" / "iss";
    fs::create_directories(issue.parent_path());
    fs::copy(FIXTURE_FOLDER, issue, fs::copy_options::recursive);
    write_file(issue / "words/notes;draft.txt", "word\n");
    write_file(issue / "notes\nfor later.txt", "notes\n");
    make_deep_folders(issue / "sketches", 700);
    const CommandRun check = run_command({TEXTZINE_PRESS, "check", issue.string()}, temp.path());
    ASSERT_EQ(check.exit_code, 0) << check.output;

    const std::vector<std::string> targets = {"textzine", "reader_package_files",
                                              "textzine_install_tests",
                                              "textzine_replay_issue_seeds"};
    for (const std::string& generator : generators()) {
        SCOPED_TRACE(generator);
        const fs::path build = temp.path() / ("build " + generator);
        const CommandRun configured =
            run_command({CMAKE_COMMAND, "-S", TEXTZINE_SOURCE_DIR, "-B", build.string(), "-G",
                         generator, "-DTEXTZINE_ISSUE=" + issue.string(), "-DTEXTZINE_BENCH=OFF"},
                        temp.path());
        ASSERT_EQ(configured.exit_code, 0) << tail(configured.output);
        std::vector<std::string> command = {CMAKE_COMMAND, "--build", build.string(),
                                            "-j",          "4",       "--target"};
        command.insert(command.end(), targets.begin(), targets.end());
        CommandRun built = run_command(command, temp.path());
        ASSERT_EQ(built.exit_code, 0) << tail(built.output);
        EXPECT_TRUE(fs::is_regular_file(build / "textzine"));
        EXPECT_EQ(testing::folder_entries(build / "tests/reliability/seeds/issue"),
                  (std::vector<std::string>{"fixture", "issue"}));
        const ino_t before = inode(build / "textzine_builtin_issue.cpp");

        // A new note and a new word list run nothing, CMake included.
        write_file(issue / "notes.md", "notes\n");
        write_file(issue / "words/more;words.txt", "word\n");
        built = run_command(command, temp.path());
        ASSERT_EQ(built.exit_code, 0) << tail(built.output);
        for (const char* ran : {"Configuring", "Pressing", "Packing", "Making the package"}) {
            EXPECT_FALSE(mentions(built.output, ran)) << ran << ":\n" << tail(built.output);
        }
        EXPECT_EQ(inode(build / "textzine_builtin_issue.cpp"), before);

        // An article given in its other form presses the issue again, once.
        const std::string text = read_file(issue / "articles/2-3.txt");
        fs::rename(issue / "articles/2-3.txt", issue / "articles/2-3.asc");
        built = run_command(command, temp.path());
        ASSERT_EQ(built.exit_code, 0) << tail(built.output);
        EXPECT_TRUE(mentions(built.output, "Pressing the issue textzine_builtin_issue"))
            << tail(built.output);
        built = run_command(command, temp.path());
        ASSERT_EQ(built.exit_code, 0) << tail(built.output);
        EXPECT_FALSE(mentions(built.output, "Pressing")) << tail(built.output);
        fs::rename(issue / "articles/2-3.asc", issue / "articles/2-3.txt");
        fs::remove(issue / "notes.md");
        fs::remove(issue / "words/more;words.txt");
    }
}

} // namespace
} // namespace textzine::press::test
