// installed_reader_test.cpp -- `cmake --install` into a staging folder, and the installed reader
// run there in a real terminal under tmux
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "content/issue.h"
#include "install_support.h"
#include "issue_files/icon.h"
#include "menu/startup.h"
#include "platform/scripted/scripted_platform.h"
#include "support/tmux_pane.h"
#include "support/xvfb_server.h"

namespace textzine::issues {
// Installs the build into a fresh staging folder for each test, then checks the files, the manual
// pages, the desktop entry under a virtual X server and the reader inside tmux. SetUp has to read
// the issue's name from the press first, because the paths of the reader and its own files are
// built from it. The built-in issue declared here supplies the menu that the terminal test expects
// to see. Tests that need an outside tool skip when it is not installed.
extern const IssueAssets builtin;
}

namespace textzine::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The build installed under /usr in a staging folder, as a packager's DESTDIR install does it.
class InstalledReader : public ::testing::Test {
  protected:
    void SetUp() override {
        stage_ = std::make_unique<TempFolder>("textzine-stage");
        const ShellRun installed = run_shell("DESTDIR=" + shell_quoted(stage_->path().string()) +
                                             " " + shell_quoted(TEXTZINE_CMAKE) + " --install " +
                                             shell_quoted(TEXTZINE_BUILD_DIR) + " --prefix /usr");
        // A fatal failure in SetUp keeps the test body from running, so no test looks into a
        // half-filled stage.
        ASSERT_EQ(installed.exit_code, 0) << installed.output;
        fields_ = issue_fields(TEXTZINE_PRESS, TEXTZINE_ISSUE_FOLDER);
        // With an empty name reader() would point at the bin folder itself.
        ASSERT_FALSE(fields_.name.empty());
    }

    // The path must be relative: joining an absolute one with / would drop the stage and look at
    // the real system.
    fs::path staged(const std::string& path) const { return stage_->path() / "usr" / path; }
    fs::path reader() const { return staged("bin/" + fields_.name); }

    std::unique_ptr<TempFolder> stage_;
    IssueFields fields_;
};

TEST_F(InstalledReader, EveryFileIsThereUnderTheIssuesName) {
    const std::string& name = fields_.name;
    std::vector<std::string> files = {
        "bin/" + name,
        "bin/textzine-press",
        "share/man/man1/" + name + ".1.gz",
        "share/man/man1/textzine.1.gz",
        "share/man/man1/textzine-press.1.gz",
        "share/applications/" + name + ".desktop",
        "share/doc/" + name + "/copyright",
        "share/doc/" + name + "/changelog.gz",
    };
    // The sizes come from the list the packaging code uses, so a size added there is expected here
    // too.
    for (const unsigned size : packaging::ICON_SIZES) {
        const std::string side = std::to_string(size);
        files.push_back("share/icons/hicolor/" + side + "x" + side + "/apps/" + name + ".png");
    }
    for (const std::string& file : files) {
        // EXPECT rather than ASSERT, so one run names every file that is absent.
        EXPECT_TRUE(fs::is_regular_file(staged(file))) << file;
    }
    // The same binary, so it behaves exactly as the built one.
    EXPECT_EQ(read_file(reader()), read_file(TEXTZINE_BUILT_READER));
    // The reader must be executable for users other than its owner and group.
    EXPECT_NE(fs::status(reader()).permissions() & fs::perms::others_exec, fs::perms::none);

    const ShellRun version =
        run_shell(shell_quoted(staged("bin/textzine-press").string()) + " --version");
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.output, "textzine-press " TEXTZINE_VERSION "\n");
    const std::string licences = read_file(staged("share/doc/" + name + "/copyright"));
    EXPECT_NE(licences.find("MIT License"), std::string::npos);
    EXPECT_NE(licences.find("Px IBM VGA9, from The Ultimate Oldschool PC Font Pack by VileR"),
              std::string::npos);
    EXPECT_NE(licences.find("Attribution-ShareAlike 4.0 International"), std::string::npos);
}

TEST_F(InstalledReader, TheManualPagesRenderWithoutWarnings) {
    if (!find_tool("man")) {
        GTEST_SKIP() << "man is not installed";
    }
    struct Page {
        std::string file;
        std::string name_line;
    };
    const std::vector<Page> pages = {
        {fields_.name + ".1.gz", fields_.name + " - " + fields_.title},
        {"textzine.1.gz", "textzine - read one issue of a text-mode electronic magazine"},
        {"textzine-press.1.gz", "textzine-press - check a text-mode magazine's issue folder"},
    };
    for (const Page& page : pages) {
        const ShellRun shown = render_manual(staged("share/man/man1/" + page.file));
        EXPECT_EQ(shown.exit_code, 0) << page.file;
        EXPECT_EQ(shown.output.find("warning"), std::string::npos) << shown.output;
        // render_manual leaves one blank of the indent, so a line break and one blank mark the
        // start of the NAME text.
        EXPECT_NE(shown.output.find("\n " + page.name_line), std::string::npos)
            << page.file << "\n"
            << shown.output.substr(0, 300);
    }
}

TEST_F(InstalledReader, TheMenuEntryOpensTheInstalledReaderInItsWindowWithItsIcon) {
    std::istringstream entry(read_file(staged("share/applications/" + fields_.name + ".desktop")));
    std::map<std::string, std::string> keys;
    std::string line;
    while (std::getline(entry, line)) {
        // Group headers and blank lines have no equals sign and are passed over. Only the first
        // sign splits the line, so a value may contain more of them.
        if (const std::size_t equals = line.find('='); equals != std::string::npos) {
            keys[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    // The reference stays valid while later lookups add keys, because std::map does not move its
    // elements.
    const std::string& exec = keys["Exec"];
    EXPECT_EQ(exec, fields_.name) << "no argument, so the intro plays";
    ASSERT_TRUE(fs::is_regular_file(staged("bin/" + exec))) << exec;
    for (const unsigned size : packaging::ICON_SIZES) {
        const std::string side = std::to_string(size);
        EXPECT_TRUE(fs::is_regular_file(
            staged("share/icons/hicolor/" + side + "x" + side + "/apps/" + keys["Icon"] + ".png")))
            << keys["Icon"] << " at " << side;
    }

    // The file checks above come first so that they still run on a machine without the X tools.
    if (const auto missing = missing_x_tool()) {
        GTEST_SKIP() << *missing << " is not installed";
    }
    const XvfbServer server;
    ASSERT_TRUE(server.started());
    TempFolder work("textzine-menu-entry");
    // As a desktop starts it: a graphical display, no terminal, and no setting of the reader's
    // own.
    Launch launch;
    launch.argv = {staged("bin/" + exec).string()};
    launch.env = clean_env({"DISPLAY=" + server.display()});
    launch.dir = work.path();
    launch.out = launch.err = Stream::inherited;
    // Hides the fixture's reader() from here on. It is declared after the server, so it is
    // destroyed while the display still exists.
    Process reader(launch);
    // The desktop tells the entry's windows by their class.
    const std::string window =
        server.wait_for_window({"--class", "^" + keys["StartupWMClass"] + "$"});
    ASSERT_FALSE(window.empty()) << "no window of class " << keys["StartupWMClass"];
    server.request_close(window);
    // Closing the window has to end the reader normally, with status 0 and within ten seconds.
    EXPECT_EQ(reader.wait(10s).status(), 0);
}

// The menu that the built-in issue shows on the scripted back end, started with an argument.
TextScreen expected_menu() {
    // No keys are typed ahead, so start-up is expected to leave by KeysExhausted when it asks for
    // one; the text screen at that moment is the result, which is why the handler is empty.
    ScriptedPlatform platform(ScriptedPlatform::typed_ahead({}), 1);
    try {
        start_up(platform, issues::builtin);
    } catch (const KeysExhausted&) {
    }
    return platform.video().text;
}

TEST_F(InstalledReader, RunsInATerminalAsTheBuiltOneDoesAndEscEndsIt) {
    // The reader itself is asked whether it has the terminal back end; the answer is read from its
    // message, not from its exit status.
    const ShellRun probe =
        run_shell("TEXTZINE_DISPLAY=terminal " + shell_quoted(reader().string()) + " - </dev/null");
    if (probe.output.find("without the terminal back end") != std::string::npos) {
        GTEST_SKIP() << "this reader has no terminal back end";
    }
    if (!find_tool("tmux")) {
        GTEST_SKIP() << "tmux is not installed";
    }
    TempFolder work("textzine-installed-tmux");
    const TmuxPane tmux({"/bin/sh"}, work.path());
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.wait_for_shell());
    // The shell prints the status only after the reader has ended. The typed command shows "$?"
    // and not a number, so its echo on the screen cannot satisfy the wait for "exit status 0"
    // below.
    tmux.type_line("TEXTZINE_DISPLAY=terminal COLORTERM=truecolor " +
                   shell_quoted(reader().string()) + " skip-intro; echo \"exit status $?\"");

    // An empty string means the screen matched; Escape is sent only after that, when the menu is
    // known to be up.
    ASSERT_EQ(tmux.wait_for_screen(expected_menu()), "") << "the menu";

    tmux.keys({"Escape"});
    EXPECT_TRUE(tmux.wait_for_text("exit status 0")) << tmux.text();
}

} // namespace
} // namespace textzine::testing
