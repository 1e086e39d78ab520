// export_process_test.cpp -- P in the real reader, in a real terminal (tmux) and a real window
// (Xvfb), where the export cannot be written: nothing is lost, the reader goes on answering keys,
// and it says so outside the magazine's screen: the terminal's bell, the window's title, and one
// line for each such export on stderr at the end
//
// The scenario tests of the logic cover each rule on the scripted back end; these run the whole
// program, with its own file service, terminal, window and process, and a second process racing
// it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/process.h"
#include "platform/terminal/terminal_sequences.h"
#include "process_support.h"
#include "text/printable.h"

namespace textzine::reliability {
namespace {

const std::string READER = TEXTZINE_FIXTURE_READER;
const std::string OLD = "the previous export\n";

bool shows(const std::string& screen, const std::string& text) {
    return screen.find(text) != std::string::npos;
}

// The reader in a tmux pane, in the folder, run through the wrapper (as another user, with a
// limit) when there is one, with its stderr going to a file.
std::vector<std::string> reader_command(const std::vector<std::string>& wrapper,
                                        const std::string& reader, const fs::path& stderr_file) {
    std::vector<std::string> command = {
        "/bin/sh", "-c", "exec \"$@\" 2>" + shell_quoted(stderr_file.string()), "sh"};
    command.insert(command.end(), wrapper.begin(), wrapper.end());
    command.push_back("/usr/bin/env");
    command.push_back("-i");
    for (const std::string& setting : clean_env({"TERM=screen", "TEXTZINE_DISPLAY=terminal"})) {
        command.push_back(setting);
    }
    command.push_back(reader);
    command.push_back("skip");
    return command;
}

// The line a failed export of article 1-1 leaves on stderr.
std::string not_written(const std::string& reason) {
    return "textzine: article.1_1 was not written: " + reason;
}

// How a run of the reader in the pane went.
struct PaneRun {
    int status = -1;   // the exit status, or -1 when the reader stopped answering or never ended
    bool rang = false; // tmux saw the bell
    bool screen_kept = false;       // the pane showed the same after the first P as before it
    std::vector<std::string> lines; // what the reader wrote to stderr, line by line
};

bool bell_flag(const TmuxPane& pane) {
    return pane.format("#{window_bell_flag}") == "1";
}

// Opens article 1-1 (100 lines), presses P, then PgDn, which must still move the page, then P
// `exports` times more, then Esc twice.
PaneRun export_and_go_on(const fs::path& dir, const std::vector<std::string>& wrapper,
                         int exports = 1, const std::string& reader = READER) {
    PaneRun result;
    const TempFolder streams;
    const fs::path stderr_file = streams / "stderr";
    TmuxPane pane(reader_command(wrapper, reader, stderr_file), dir);
    if (!pane.started()) {
        ADD_FAILURE() << "tmux did not start";
        return result;
    }
    if (!pane.wait_for_text("ONE")) {
        ADD_FAILURE() << "no menu:\n" << pane.text();
        return result;
    }
    pane.keys({"Enter"});
    if (!pane.wait_for_text("1-1 line 001")) {
        ADD_FAILURE() << "no article:\n" << pane.text();
        return result;
    }
    const std::string article = pane.text();
    pane.keys({"p"});
    // The bell, where the export fails, comes with the next frame, which has no cell to change.
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (!bell_flag(pane) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    result.screen_kept = pane.text() == article;
    pane.keys({"PageDown"});
    if (!pane.wait_for_text("1-1 line 022")) {
        ADD_FAILURE() << "the reader stopped answering after the export:\n" << pane.text();
        return result;
    }
    for (int i = 0; i < exports; ++i) {
        pane.keys({"p"});
    }
    pane.keys({"Escape"});
    if (!pane.wait_for_text([](const std::string& s) { return !shows(s, "1-1 line"); })) {
        ADD_FAILURE() << "Esc did not leave the viewer:\n" << pane.text();
        return result;
    }
    pane.keys({"Escape"});
    const std::optional<int> status = pane.exit_status();
    if (!status) {
        ADD_FAILURE() << "the reader did not end:\n" << pane.text();
        return result;
    }
    result.status = *status;
    result.rang = bell_flag(pane);
    std::istringstream written(read_file(stderr_file));
    for (std::string line; std::getline(written, line);) {
        result.lines.push_back(line);
    }
    return result;
}

// The same line, once for each of the export's n tries.
std::vector<std::string> times(std::size_t n, const std::string& line) {
    return std::vector<std::string>(n, line);
}

class ExportInTheTerminal : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!find_tool("tmux")) {
            GTEST_SKIP() << "needs tmux";
        }
    }
    TempFolder dir_;
};

TEST_F(ExportInTheTerminal, AReadOnlyFileADirectoryOrALinkOutsideAreLeftAsTheyWere) {
    const TempFolder outside;
    const fs::path target = outside.path() / "target";
    write_file(target, "outside file");
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> prepare;
        std::function<void(const fs::path&)> check;
        const char* reason;
    };
    const Case cases[] = {
        {"a read-only file",
         [](const fs::path& at) {
             write_file(at, OLD);
             fs::permissions(at, fs::perms::owner_read | fs::perms::group_read);
         },
         [](const fs::path& at) { EXPECT_EQ(read_file(at), OLD); }, "the file is read-only"},
        {"a directory",
         [](const fs::path& at) {
             fs::create_directory(at);
             write_file(at / "inside", OLD);
         },
         [](const fs::path& at) {
             EXPECT_TRUE(fs::is_directory(at));
             EXPECT_EQ(folder_entries(at), std::vector<std::string>{"inside"});
         },
         "a folder of that name is in the way"},
        {"a symbolic link to a file outside",
         [&target](const fs::path& at) { fs::create_symlink(target, at); },
         [&target](const fs::path& at) {
             EXPECT_EQ(fs::read_symlink(at), target);
             EXPECT_EQ(read_file(target), "outside file");
         },
         "a link of that name is in the way"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TempFolder dir;
        const fs::path name = dir.path() / "article.1_1";
        c.prepare(name);
        const PaneRun run = export_and_go_on(dir.path(), {});
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.rang);
        EXPECT_TRUE(run.screen_kept);
        EXPECT_EQ(run.lines, times(2, not_written(c.reason)));
        c.check(name);
        EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"article.1_1"});
    }
}

// An unprivileged user writes what `printf > article.1_1` would write and nothing else: in a
// folder it cannot write, another user's 666 file in place, but no new file; in a folder anyone
// may write, not another user's 644 file, although a rename could replace it.
TEST_F(ExportInTheTerminal, AnUnprivilegedUserWritesWhatItCouldWriteInPlace) {
    if (geteuid() != 0 || !find_tool("setpriv")) {
        GTEST_SKIP() << "needs root, to run the reader as an unprivileged user, and setpriv";
    }
    const fs::perms read_and_enter = fs::perms(0555);
    // The build tree may lie where the unprivileged user cannot reach; a copy of the reader
    // stands in a folder of its own that anyone may enter.
    const TempFolder bin;
    const fs::path reader = bin.path() / "textzine-fixture";
    fs::copy_file(READER, reader);
    fs::permissions(reader, read_and_enter);
    fs::permissions(bin.path(), read_and_enter);
    struct Case {
        const char* what;
        mode_t folder_mode;
        mode_t file_mode;   // root's article.1_1; 0: none
        const char* reason; // nullptr: written
    };
    const Case cases[] = {
        {"no file, in a folder the user cannot write", 0555, 0, "the folder is read-only"},
        {"another's 666 file, in a folder the user cannot write", 0555, 0666, nullptr},
        {"another's 644 file, in a folder anyone may write", 0777, 0644,
         "the file belongs to another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TempFolder dir;
        const fs::path name = dir.path() / "article.1_1";
        if (c.file_mode != 0) {
            write_file(name, OLD);
            fs::permissions(name, fs::perms(c.file_mode));
        }
        fs::permissions(dir.path(), fs::perms(c.folder_mode));
        const PaneRun run = export_and_go_on(
            dir.path(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}, 1,
            reader.string());
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.screen_kept);
        if (c.reason == nullptr) {
            EXPECT_FALSE(run.rang);
            EXPECT_TRUE(run.lines.empty());
            EXPECT_EQ(read_file(name), fixture_export(1, 1));
        } else {
            EXPECT_TRUE(run.rang);
            EXPECT_EQ(run.lines, times(2, not_written(c.reason)));
            EXPECT_EQ(read_file(name), c.file_mode != 0 ? OLD : "");
        }
        EXPECT_EQ(folder_entries(dir.path()), c.file_mode != 0
                                                  ? std::vector<std::string>{"article.1_1"}
                                                  : std::vector<std::string>{});
    }
}

// A full file system where one can be made (a tiny tmpfs, as root); elsewhere a file size limit
// stands in for it, which the kernel enforces the same way: the write fails part way.
TEST_F(ExportInTheTerminal, AFullDiskKeepsThePreviousExportWhole) {
    const fs::path disk = dir_.path() / "disk";
    fs::create_directory(disk);
    const bool mounted = ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=16k") == 0;
    std::vector<std::string> wrapper;
    write_file(disk / "article.1_1", OLD);
    if (mounted) {
        // Fill the rest: the article's 8,000 bytes can no longer be written.
        const int fill = ::open((disk / "fill").c_str(), O_WRONLY | O_CREAT, 0644);
        const std::string block(4096, 'f');
        while (::write(fill, block.data(), block.size()) > 0) {
        }
        ::close(fill);
    } else if (find_tool("prlimit")) {
        wrapper = {"/usr/bin/prlimit", "--fsize=1000:1000", "--"};
    } else {
        GTEST_SKIP() << "no way to make a full disk here";
    }
    RecordProperty("full disk",
                   mounted ? "a full 16 KiB tmpfs" : "a file size limit of 1000 bytes");
    const PaneRun run = export_and_go_on(disk, wrapper);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.rang);
    EXPECT_EQ(run.lines,
              times(2, not_written(mounted ? "the disk is full"
                                           : "the file would be larger than the file size limit "
                                             "allows")));
    EXPECT_EQ(read_file(disk / "article.1_1"), OLD);
    std::vector<std::string> expected = {"article.1_1"};
    if (mounted) {
        expected.push_back("fill");
    }
    EXPECT_EQ(folder_entries(disk), expected);
    if (mounted) {
        ::umount(disk.c_str());
    }
}

// Another program writes the same name again and again, in place, while the reader exports it
// 40 times. Each of them leaves a whole file: the reader's complete export or the other's
// complete bytes, never a mixture, and no temporary file.
TEST_F(ExportInTheTerminal, ARacingWriterNeverMixesItsBytesWithTheExport) {
    const fs::path name = dir_.path() / "article.1_1";
    const std::string theirs(3000, 'z');
    Launch racing;
    racing.body = [&name, &theirs] {
        for (;;) {
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                for (std::size_t at = 0; at < theirs.size(); at += 500) {
                    if (::write(fd, theirs.data() + at, 500) < 0) {
                        break;
                    }
                }
                ::close(fd);
            }
        }
    };
    Process racer(racing);
    const PaneRun run = export_and_go_on(dir_.path(), {}, 40);
    racer.kill();
    EXPECT_EQ(run.status, 0);
    EXPECT_FALSE(run.rang);
    EXPECT_TRUE(run.lines.empty());
    // The racer was killed somewhere in its loop: it alone may have left its own file short.
    const std::string last = read_file(name);
    EXPECT_TRUE(last == fixture_export(1, 1) || last.find_first_not_of('z') == std::string::npos)
        << "a file of " << last.size() << " bytes that is neither";
    EXPECT_EQ(folder_entries(dir_.path()), std::vector<std::string>{"article.1_1"});
}

// The terminal's bell, byte by byte on a pseudo-terminal: one for each export that was not
// written, outside the synchronized frames, and nothing else for the P: the screen stays. The
// lines come on stderr, the same terminal, one for each, once the terminal is given back.
TEST(ExportNotice, TheTerminalRingsOutsideTheFramesAndStderrGetsALineForEachAtTheEnd) {
    const TempFolder dir;
    write_file(dir / "article.1_1", OLD);
    fs::permissions(dir / "article.1_1", fs::perms(0444));
    Process reader(Launch{{READER, "skip"},
                          clean_env({"TERM=xterm-256color", "TEXTZINE_DISPLAY=terminal"}),
                          dir.path(),
                          Stream::terminal,
                          Stream::terminal,
                          Stream::terminal});
    ASSERT_TRUE(reader.wait_for_output("ONE"));
    reader.type("\r");
    ASSERT_TRUE(reader.wait_for_output("1-1 line 001"));
    // The page's frame may still be arriving: what follows P is counted from its end.
    ASSERT_TRUE(reader.wait_for_output(terminal::END_FRAME, reader.output().find("1-1 line 001")));
    for (int export_number = 1; export_number <= 2; ++export_number) {
        const std::size_t from = reader.output().size();
        reader.type("p");
        ASSERT_TRUE(reader.wait_for_output(terminal::BELL, from));
        reader.type("\x1b[6~"); // PgDn: the next frame comes straight after the bell
        ASSERT_TRUE(reader.wait_for_output(terminal::END_FRAME, from));
        const std::string after = reader.output().substr(from);
        EXPECT_TRUE(
            after.starts_with(std::string(terminal::BELL) + std::string(terminal::BEGIN_FRAME)))
            << "after P: " << printable(after.substr(0, 40));
    }
    const std::string& out = reader.output();
    std::size_t bells = 0;
    for (std::size_t at = out.find(terminal::BELL); at != std::string::npos;
         at = out.find(terminal::BELL, at + 1)) {
        ++bells;
        const std::string before = out.substr(0, at);
        std::size_t begun = 0;
        std::size_t ended = 0;
        for (std::size_t i = before.find(terminal::BEGIN_FRAME); i != std::string::npos;
             i = before.find(terminal::BEGIN_FRAME, i + 1)) {
            ++begun;
        }
        for (std::size_t i = before.find(terminal::END_FRAME); i != std::string::npos;
             i = before.find(terminal::END_FRAME, i + 1)) {
            ++ended;
        }
        EXPECT_EQ(begun, ended) << "a bell inside a frame, at byte " << at;
    }
    EXPECT_EQ(bells, 2u);
    const std::size_t viewer_end = reader.output().size();
    reader.type("\x1b");
    ASSERT_TRUE(reader.wait_for_output("ONE", viewer_end)); // the menu again
    reader.type("\x1b");
    const Outcome outcome = reader.wait();
    EXPECT_EQ(outcome.status(), 0);
    const std::string line = not_written("the file is read-only") + "\r\n";
    EXPECT_TRUE(reader.output().ends_with(std::string(terminal::RESTORE_SEQUENCE) + line + line))
        << printable(reader.output().substr(reader.output().size() - 200));
    EXPECT_EQ(read_file(dir / "article.1_1"), OLD);
}

// A signal that ends the reader is an end too: the terminal is given back, then the lines come,
// once, and the reader dies of the signal, as a shell expects.
TEST(ExportNotice, AnEndingSignalInTheTerminalWritesTheLinesToo) {
    const TempFolder dir;
    write_file(dir / "article.1_1", OLD);
    fs::permissions(dir / "article.1_1", fs::perms(0444));
    Process reader(Launch{{READER, "skip"},
                          clean_env({"TERM=xterm-256color", "TEXTZINE_DISPLAY=terminal"}),
                          dir.path(),
                          Stream::terminal,
                          Stream::terminal,
                          Stream::terminal});
    ASSERT_TRUE(reader.wait_for_output("ONE"));
    reader.type("\r");
    ASSERT_TRUE(reader.wait_for_output("1-1 line 001"));
    const std::size_t from = reader.output().size();
    reader.type("p");
    ASSERT_TRUE(reader.wait_for_output(terminal::BELL, from));
    ASSERT_EQ(::kill(reader.pid(), SIGTERM), 0);
    const Outcome outcome = reader.wait();
    ASSERT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.signal, SIGTERM);
    EXPECT_EQ(outcome.status(), 128 + SIGTERM);
    const std::string line = not_written("the file is read-only") + "\r\n";
    EXPECT_TRUE(reader.output().ends_with(std::string(terminal::RESTORE_SEQUENCE) + line))
        << printable(reader.output().substr(reader.output().size() - 120));
    EXPECT_EQ(read_file(dir / "article.1_1"), OLD);
}

// The window's title says so for a few seconds, then the window is idle again: no timer, no
// wake-up, until the next event.
TEST(ExportNotice, TheWindowSaysSoInItsTitleForAFewSecondsThenSleeps) {
    if (!find_tool("Xvfb") || !find_tool("xdotool")) {
        GTEST_SKIP() << "needs Xvfb and xdotool";
    }
    const XvfbServer server;
    ASSERT_TRUE(server.started()) << "Xvfb did not start";
    const TempFolder dir;
    fs::create_directory(dir / "article.1_1");
    Process reader(Launch{{READER, "skip"},
                          clean_env({"DISPLAY=" + server.display(), "TEXTZINE_DISPLAY=window"}),
                          dir.path(),
                          Stream::dev_null,
                          Stream::pipe,
                          Stream::pipe});
    const std::string window = server.wait_for_window({"--pid", std::to_string(reader.pid())});
    ASSERT_FALSE(window.empty()) << "no window";
    const auto title_becomes = [&](const std::string& title, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const XvfbServer::Title now = server.title(window);
            if (now.wm_name == title && now.net_wm_name == title) {
                return true;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the title is \"" << now.net_wm_name << "\", not \"" << title
                              << "\"";
                return false;
            }
            std::this_thread::sleep_for(20ms);
        }
    };
    ASSERT_TRUE(title_becomes("textzine", 10s));
    server.send_keys(window, {"Return", "p"}, 20ms);
    const std::string notice = not_written("a folder of that name is in the way");
    ASSERT_TRUE(title_becomes(notice, 10s));
    const auto shown = std::chrono::steady_clock::now();
    ASSERT_TRUE(title_becomes("textzine", 20s));
    RecordProperty("notice shown for ms",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - shown)
                                        .count()));
    // Idle: the reader's main thread does not run once the notice is gone.
    const auto switches = [&] {
        const std::string status = read_file("/proc/" + std::to_string(reader.pid()) + "/task/" +
                                             std::to_string(reader.pid()) + "/status");
        std::size_t total = 0;
        std::istringstream lines(status);
        for (std::string line; std::getline(lines, line);) {
            if (line.find("ctxt_switches:") != std::string::npos) {
                total += std::stoul(line.substr(line.find(':') + 1));
            }
        }
        return total;
    };
    std::this_thread::sleep_for(200ms);
    const std::size_t before = switches();
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(switches(), before) << "the window woke up with nothing to do";
    server.send_keys(window, {"Escape"}, 20ms);
    std::this_thread::sleep_for(100ms);
    server.send_keys(window, {"Escape"}, 20ms);
    const Outcome outcome = reader.wait();
    EXPECT_EQ(outcome.status(), 0);
    EXPECT_EQ(outcome.err, notice + "\n");
    EXPECT_TRUE(fs::is_directory(dir / "article.1_1"));
}

// In the window too, a signal that ends the reader writes the lines, once, and the reader dies of
// the signal.
TEST(ExportNotice, AnEndingSignalInTheWindowWritesTheLinesToo) {
    if (!find_tool("Xvfb") || !find_tool("xdotool")) {
        GTEST_SKIP() << "needs Xvfb and xdotool";
    }
    const XvfbServer server;
    ASSERT_TRUE(server.started()) << "Xvfb did not start";
    const TempFolder dir;
    fs::create_directory(dir / "article.1_1");
    Process reader(Launch{{READER, "skip"},
                          clean_env({"DISPLAY=" + server.display(), "TEXTZINE_DISPLAY=window"}),
                          dir.path(),
                          Stream::dev_null,
                          Stream::pipe,
                          Stream::pipe});
    const std::string window = server.wait_for_window({"--pid", std::to_string(reader.pid())});
    ASSERT_FALSE(window.empty()) << "no window";
    server.send_keys(window, {"Return", "p"}, 20ms);
    const std::string notice = not_written("a folder of that name is in the way");
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (server.title(window).net_wm_name != notice &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_EQ(server.title(window).net_wm_name, notice);
    ASSERT_EQ(::kill(reader.pid(), SIGTERM), 0);
    const Outcome outcome = reader.wait();
    ASSERT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.signal, SIGTERM);
    EXPECT_EQ(outcome.err, notice + "\n");
    EXPECT_TRUE(fs::is_directory(dir / "article.1_1"));
}

// The lines at exit go only to the stderr the process was started with: where it was closed,
// whatever file took its number since (the window's X connection, say) gets none of them.
TEST(ExportNotice, WithStderrClosedTheLinesAtExitGoNowhere) {
    const TempFolder dir;
    Launch launch;
    launch.dir = dir.path();
    launch.err = Stream::closed;
    launch.body = [] {
        set_up_process();
        write_exit_message_at_exit();
        const int taken = ::open("taken", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (taken != STDERR_FILENO) {
            std::printf("the file took %d\n", taken);
        }
        add_exit_line(not_written("the file is read-only"));
        std::exit(0);
    };
    const Outcome outcome = run(launch);
    EXPECT_EQ(outcome.status(), 0);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(read_file(dir / "taken"), "");
}

} // namespace
} // namespace textzine::reliability
