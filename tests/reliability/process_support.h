// process_support.h -- the real reader and press as whole processes: chosen standard streams, a
// pseudo-terminal of their own or a tmux pane, and what they leave behind (exit, stderr, memory)
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace textzine::reliability {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Long enough for a loaded machine running the suite under the sanitizers; only a process that
// hangs ever reaches it.
inline constexpr std::chrono::milliseconds PROCESS_TIMEOUT = 60s;

using testing::folder_entries;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;

// What exporting the fixture's article of this section and entry writes: its text with CR in
// column 79 of every line and LF in column 0 of every line but the first.
std::string fixture_export(std::size_t section, std::size_t entry);

// How the process ended.
struct Outcome {
    bool ended = false; // false: it still ran at the timeout and was killed
    int exit_code = -1; // when it exited
    int signal = 0;     // when a signal ended it
    std::string out;    // what it wrote to stdout, where that was a pipe
    std::string err;    // what it wrote to stderr, where that was a pipe
    long peak_rss_kib = 0;
};

// What each standard stream of the process is.
enum class Stream { dev_null, pipe, closed, terminal };

struct Launch {
    std::vector<std::string> argv;
    std::vector<std::string> env; // the whole environment, "NAME=value"
    fs::path dir = ".";
    Stream in = Stream::dev_null;
    Stream out = Stream::pipe;
    Stream err = Stream::pipe;
    std::function<void()> in_child = nullptr; // runs in the child just before exec
};

// Runs the program to its end (or the timeout), with no terminal unless a stream asks for one.
Outcome run(const Launch& launch, std::chrono::milliseconds timeout = PROCESS_TIMEOUT);

// The environment a test starts the reader with: a PATH, no display, and the settings given.
std::vector<std::string> reader_env(const std::vector<std::string>& extra = {});

// A process started in the background, in a session of its own. Each standard stream that the
// launch gives as Stream::terminal is a pseudo-terminal, which is then its controlling terminal;
// the test holds the other end.
class PtyProcess {
  public:
    explicit PtyProcess(const Launch& launch);
    ~PtyProcess();
    PtyProcess(const PtyProcess&) = delete;
    PtyProcess& operator=(const PtyProcess&) = delete;

    pid_t pid() const { return pid_; }
    int terminal() const { return master_; }
    // Everything the process wrote to the terminal so far.
    const std::string& output() const { return output_; }
    // Reads what is there until the predicate holds on the whole output; false at the timeout.
    bool wait_for_output(const std::function<bool(const std::string&)>& done,
                         std::chrono::milliseconds timeout = PROCESS_TIMEOUT);
    void type(const std::string& bytes);
    // Waits for the end, reading the terminal meanwhile so that the process never blocks on it.
    Outcome wait(std::chrono::milliseconds timeout = PROCESS_TIMEOUT);

  private:
    void drain(std::chrono::milliseconds for_at_most);

    pid_t pid_ = -1;
    int master_ = -1;
    bool terminal_at_end_ = false;
    int out_pipe_ = -1;
    int err_pipe_ = -1;
    std::string output_;
    std::string out_;
    std::string err_;
    std::optional<Outcome> outcome_;
};

// A private tmux server with one 80x25 pane that runs the command. A shell around the command
// writes its exit status to a file: tmux itself does not always reap a pane's process.
class TmuxPane {
  public:
    TmuxPane(const std::vector<std::string>& command, const fs::path& dir);
    ~TmuxPane();
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    bool started() const { return started_; }
    // The pane's text, 25 lines.
    std::string screen() const;
    bool wait_for_screen(const std::function<bool(const std::string&)>& done,
                         std::chrono::milliseconds timeout = PROCESS_TIMEOUT) const;
    // tmux key names: Enter, Escape, PageDown, Right, p ...
    void keys(const std::vector<std::string>& names) const;
    // Bytes typed into the pane as they are, however many.
    void paste(const std::string& bytes) const;
    // The command's process.
    pid_t command_pid() const;
    // The command's exit status once it has ended, or nothing at the timeout.
    std::optional<int> exit_status(std::chrono::milliseconds timeout = PROCESS_TIMEOUT) const;

  private:
    std::string tmux(const std::vector<std::string>& arguments) const;

    TempFolder home_{"textzine-tmux"};
    fs::path socket_;
    fs::path status_;
    bool started_ = false;
};

// A private Xvfb server on a display number of its own; stopped when destroyed.
class XvfbServer {
  public:
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool started() const { return !display_.empty(); }
    // ":N", for DISPLAY.
    const std::string& display() const { return display_; }
    // Ends the server at once, as a crash of the X server would.
    void kill();
    // xdotool with DISPLAY set to this server; yields its output.
    std::string xdotool(const std::vector<std::string>& arguments,
                        std::chrono::milliseconds timeout = 20s) const;
    // The id of the first window that the process maps, or empty at the timeout.
    std::string wait_for_window(pid_t pid, std::chrono::milliseconds timeout = 20s) const;

  private:
    pid_t pid_ = -1;
    std::string display_;
};

// The highest resident set size the process has had, from /proc; 0 when it is gone.
long peak_rss_kib(pid_t pid);

// Whether a test program is on the PATH.
bool have_tool(const std::string& name);

} // namespace textzine::reliability
