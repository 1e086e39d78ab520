// shell_test.cpp -- the real reader under a real shell in tmux: job control, and every signal
// that ends it
//
// The terminal is the shell's first and last: the reader may change it only while its job is in
// the foreground, must wait (stopped, as job control stops any job) while it is not, and must
// give it back on every way out. Each case compares the terminal's settings before and after
// with `stty -g`, and asks tmux whether the pane is on its main screen with the cursor shown.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.h"
#include "support/tmux_pane.h"

namespace textzine::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string READER = std::string("TEXTZINE_DISPLAY=terminal ") + TEXTZINE_FIXTURE_READER;
const std::string TIMEOUT_2 =
    std::string("TEXTZINE_DISPLAY=terminal timeout 2 ") + TEXTZINE_FIXTURE_READER;

// One letter of /proc/<pid>/stat: R, S, T (stopped)...; empty once the process is gone.
std::string process_state(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t after_name = line.rfind(") ");
    return after_name == std::string::npos ? "" : line.substr(after_name + 2, 1);
}

// The state "" also stands for a process that has ended but that bash has not reaped yet (Z).
bool wait_for_state(pid_t pid, const std::string& state, std::chrono::milliseconds timeout = 10s) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (process_state(pid) != state && !(state.empty() && process_state(pid) == "Z")) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

pid_t read_pid(const fs::path& file, std::chrono::milliseconds timeout = 10s) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::istringstream in(read_file(file));
        pid_t pid = -1;
        if (in >> pid) {
            return pid;
        }
        if (std::chrono::steady_clock::now() > until) {
            return -1;
        }
        std::this_thread::sleep_for(20ms);
    }
}

// The one child of a process; -1 when it has none.
pid_t child_of(pid_t parent) {
    const std::string id = std::to_string(parent);
    std::istringstream children(read_file("/proc/" + id + "/task/" + id + "/children"));
    pid_t pid = -1;
    children >> pid;
    return pid;
}

// A pane at 100x30 with an interactive bash, with job control, whose terminal settings are saved
// for comparison.
class ShellPane {
  public:
    ShellPane() {
        ready_ = pane_.started() && pane_.wait_for_shell();
        // No core files from the crash signals' default action.
        pane_.type_line("ulimit -c 0; stty -g > settings.before");
    }

    bool ready() const { return ready_; }
    const TmuxPane& tmux() const { return pane_; }
    fs::path file(const std::string& name) const { return folder_ / name; }
    // What bash runs in the foreground now.
    pid_t foreground_job() const { return child_of(pane_.command_pid()); }

    // Everything the reader changed is as the shell had it: the settings, the main screen, the
    // cursor, autowrap.
    void expect_terminal_given_back() const {
        // The answer is not in what was typed, so only cmp's success can show it.
        pane_.type_line("stty -g > settings.after; cmp settings.before settings.after && "
                        "echo settings-unchanged-$((6 * 7))");
        EXPECT_TRUE(pane_.wait_for_text("settings-unchanged-42", 10s)) << pane_.text();
        EXPECT_EQ(pane_.format("#{alternate_on}"), "0");
        EXPECT_EQ(pane_.format("#{cursor_flag}"), "1");
        EXPECT_EQ(pane_.format("#{wrap_flag}"), "1");
    }

  private:
    TempFolder folder_{"textzine-shell"};
    TmuxPane pane_{{"/bin/bash", "--norc", "--noprofile", "-i"}, folder_.path(), 100, 30};
    bool ready_ = false;
};

TEST(JobControl, StartedInTheBackgroundTheReaderWaitsAndKillEndsIt) {
    const ShellPane pane;
    ASSERT_TRUE(pane.ready());
    pane.tmux().type_line(READER + " skip & echo $! > reader.pid");
    const pid_t reader = read_pid(pane.file("reader.pid"));
    ASSERT_GT(reader, 0);
    EXPECT_TRUE(wait_for_state(reader, "T")) << "the job did not stop to wait for the terminal";
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(pane.tmux().format("#{alternate_on}"), "0") << "the reader took the terminal";
    EXPECT_EQ(pane.tmux().text().find("ONE"), std::string::npos) << "the menu showed";

    pane.tmux().type_line("kill %1");
    EXPECT_TRUE(wait_for_state(reader, "")) << "the reader is still there";
    // Asked once bash has seen the end: until it has looked at its children again, bash may hold
    // the job as stopped still, and its wait then gives the stop's status (150) at once.
    pane.tmux().type_line("for i in $(seq 100); do jobs >/dev/null; wait $!; s=$?; "
                          "[ $s != 150 ] && break; sleep 0.1; done; echo \"exit status $s\"");
    EXPECT_TRUE(pane.tmux().wait_for_text("exit status 143", 10s)) << pane.tmux().text();
    // The first jobs reports the end; the second lists what is left.
    pane.tmux().type_line("jobs >/dev/null; jobs > jobs.txt; echo jobs-listed-$((6 * 7))");
    ASSERT_TRUE(pane.tmux().wait_for_text("jobs-listed-42"));
    EXPECT_EQ(read_file(pane.file("jobs.txt")), "");
    pane.expect_terminal_given_back();
}

TEST(JobControl, StartedInTheBackgroundTheReaderTakesOverWhenBroughtToTheForeground) {
    const ShellPane pane;
    ASSERT_TRUE(pane.ready());
    pane.tmux().type_line(READER + " skip & echo $! > reader.pid");
    const pid_t reader = read_pid(pane.file("reader.pid"));
    ASSERT_GT(reader, 0);
    ASSERT_TRUE(wait_for_state(reader, "T"));

    pane.tmux().type_line("fg; echo \"exit status $?\"");
    ASSERT_TRUE(pane.tmux().wait_for_text("ONE", 10s)) << "no menu after fg";
    EXPECT_EQ(pane.tmux().format("#{alternate_on}"), "1");
    EXPECT_EQ(pane.tmux().format("#{cursor_flag}"), "0");
    pane.tmux().keys({"Right", "Enter"});
    ASSERT_TRUE(pane.tmux().wait_for_text("2-1 line 001")) << "the keys did not reach the reader";
    pane.tmux().keys({"Escape"});
    ASSERT_TRUE(pane.tmux().wait_for_text("ONE"));
    pane.tmux().keys({"Escape"});
    EXPECT_TRUE(pane.tmux().wait_for_text("exit status 0")) << pane.tmux().text();
    pane.expect_terminal_given_back();
}

// timeout(1) runs the reader in a process group of its own. From an interactive shell that group
// is the foreground; from a shell without job control it is not, and the reader waits.
TEST(JobControl, TimeoutEndsTheReaderInTheForegroundAndOutOfIt) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"typed at the prompt", TIMEOUT_2 + " skip; echo \"exit status $?\""},
        {"from a script", "sh -c '" + TIMEOUT_2 + " skip'; echo \"exit status $?\""},
    };
    for (const auto& [what, line] : cases) {
        SCOPED_TRACE(what);
        const ShellPane pane;
        ASSERT_TRUE(pane.ready());
        pane.tmux().type_line(line);
        EXPECT_TRUE(pane.tmux().wait_for_text("exit status 124", 15s)) << pane.tmux().text();
        pane.expect_terminal_given_back();
    }
}

// A write past the file size limit is signalled as SIGXFSZ from the writer to itself. For the
// export that is a full disk: the write fails and the reader goes on. The same signal sent by
// another process still ends it (the table below).
TEST(FileSizeLimit, AnExportPastItFailsAndTheReaderGoesOn) {
    const ShellPane pane;
    ASSERT_TRUE(pane.ready());
    pane.tmux().type_line(std::string("TEXTZINE_DISPLAY=terminal prlimit --fsize=1000:1000 -- ") +
                          TEXTZINE_FIXTURE_READER + " skip; echo \"exit status $?\"");
    ASSERT_TRUE(pane.tmux().wait_for_text("ONE")) << "the menu never showed";
    pane.tmux().keys({"Enter"});
    ASSERT_TRUE(pane.tmux().wait_for_text("1-1 line 001"));
    pane.tmux().keys({"p", "Escape", "Right", "Enter"});
    EXPECT_TRUE(pane.tmux().wait_for_text("2-1 line 001")) << "the reader did not go on";
    pane.tmux().keys({"Escape", "Escape"});
    EXPECT_TRUE(pane.tmux().wait_for_text("exit status 0")) << pane.tmux().text();
    EXPECT_FALSE(fs::exists(pane.file("article.1_1")));
    pane.expect_terminal_given_back();
}

// A signal ignored from the start, as nohup and trap '' leave it, stays ignored: it neither
// ends the reader nor changes the terminal.
TEST(IgnoredSignal, ASignalIgnoredFromTheStartStaysIgnored) {
    const ShellPane pane;
    ASSERT_TRUE(pane.ready());
    pane.tmux().type_line("trap '' HUP USR1; " + READER + " skip; echo \"exit status $?\"");
    ASSERT_TRUE(pane.tmux().wait_for_text("ONE")) << "the menu never showed";
    const pid_t reader = pane.foreground_job();
    ASSERT_GT(reader, 0);
    for (const int signal : {SIGHUP, SIGUSR1}) {
        ASSERT_EQ(::kill(reader, signal), 0);
    }
    std::this_thread::sleep_for(300ms);
    EXPECT_NE(process_state(reader), "") << "an ignored signal ended the reader";
    pane.tmux().keys({"Right", "Enter"});
    EXPECT_TRUE(pane.tmux().wait_for_text("2-1 line 001")) << "the reader did not go on";
    pane.tmux().keys({"Escape", "Escape"});
    EXPECT_TRUE(pane.tmux().wait_for_text("exit status 0")) << pane.tmux().text();
    pane.expect_terminal_given_back();
}

// Every signal whose default action ends the process: the terminal comes back first, and the
// reader then dies of the signal, so the shell sees 128 + its number.
class EndSignal : public ::testing::TestWithParam<int> {};

TEST_P(EndSignal, GivesTheTerminalBackAndEndsWithTheSignalsStatus) {
    const int signal = GetParam();
    const ShellPane pane;
    ASSERT_TRUE(pane.ready());
    pane.tmux().type_line(READER + " skip");
    ASSERT_TRUE(pane.tmux().wait_for_text("ONE")) << "the menu never showed";
    const pid_t reader = pane.foreground_job();
    ASSERT_GT(reader, 0);

    ASSERT_EQ(::kill(reader, signal), 0);
    ASSERT_TRUE(wait_for_state(reader, "")) << "the reader did not end";
    // Asked only now: after a job's death by SIGINT, bash drops the rest of the line it was on.
    pane.tmux().type_line("echo \"exit status $?\"");
    EXPECT_TRUE(pane.tmux().wait_for_text("exit status " + std::to_string(128 + signal)))
        << pane.tmux().text();
    pane.expect_terminal_given_back();
}

std::vector<int> end_signals() {
    return {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
            SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
            SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS,  SIGRTMIN,  SIGRTMAX};
}

std::string signal_name(const ::testing::TestParamInfo<int>& info) {
    if (info.param == SIGRTMIN) {
        return "RTMIN";
    }
    if (info.param == SIGRTMAX) {
        return "RTMAX";
    }
    return sigabbrev_np(info.param);
}

INSTANTIATE_TEST_SUITE_P(Reader, EndSignal, ::testing::ValuesIn(end_signals()), signal_name);

} // namespace
} // namespace textzine::testing
