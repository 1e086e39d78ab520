// process.h -- programs and functions run as processes of their own: chosen standard streams, a
// pseudo-terminal where a stream asks for one, and what they leave behind (exit, output, memory)
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace textzine::testing {

using namespace std::chrono_literals;

// Long enough for a loaded machine running the suite under the sanitizers; only a process that
// hangs ever reaches it.
inline constexpr std::chrono::milliseconds PROCESS_TIMEOUT = 60s;

// What a standard stream of the process is.
enum class Stream {
    dev_null,
    pipe,      // read by the test: Outcome::out and Outcome::err
    closed,    // not open at all, so the process's first file takes its number
    terminal,  // the pseudo-terminal, which is then the process's controlling terminal
    inherited, // the test's own
};

// The environment a test starts a program with: a PATH, a UTF-8 locale, a HOME in the temporary
// folder, no display, and the settings given ("NAME=value").
std::vector<std::string> clean_env(const std::vector<std::string>& extra = {});

// This process's own environment, with the settings given in place of any of the same name.
std::vector<std::string> own_env(const std::vector<std::string>& extra = {});

struct Launch {
    std::vector<std::string> argv; // the program's path, then its arguments; empty: `body` runs
    std::vector<std::string> env = clean_env(); // the whole environment
    std::filesystem::path dir = ".";
    Stream in = Stream::dev_null;
    Stream out = Stream::pipe;
    Stream err = Stream::pipe;
    std::function<void()> in_child = nullptr; // runs in the child just before the program starts
    std::function<void()> body = nullptr;     // what the child runs instead of a program; it ends
                                              // with exit 0, its output flushed, if this returns
    unsigned short columns = 80;              // the terminal's size, where there is a terminal
    unsigned short rows = 25;
};

// A function run on a terminal of its own, all three standard streams on it.
Launch on_terminal(std::function<void()> body, unsigned short columns = 80,
                   unsigned short rows = 25);

// How the process ended.
struct Outcome {
    bool ended = false; // false: it still ran at the timeout and was killed
    int exit_code = -1; // when it exited
    int signal = 0;     // when a signal ended it
    std::string out;    // what it wrote to stdout, where that was a pipe
    std::string err;    // what it wrote to stderr, where that was a pipe
    long peak_rss_kib = 0;

    // As a shell gives it in $?: the exit code, or 128 + the signal; -1 when it did not end.
    int status() const;
};

// A process started in the background, in a session of its own; killed at the end if it still
// runs. Where a standard stream is the terminal, the process runs as a shell runs a job: a
// stand-in shell leads the session and waits for it, and the job's process group has the
// terminal, so that stopping the job with SIGTSTP really stops it. The test holds the terminal's
// far end.
class Process {
  public:
    explicit Process(const Launch& launch);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // The program's own process (the job, where there is a stand-in shell).
    pid_t pid() const { return pid_; }
    bool running();

    // Everything the process wrote to its terminal so far; where it has no terminal, to its
    // stdout pipe.
    const std::string& output() const { return master_ >= 0 || slave_ >= 0 ? output_ : out_; }
    // Reads until the predicate holds on the whole output; false when the process ended or the
    // timeout came first.
    bool wait_for_output(const std::function<bool(const std::string&)>& done,
                         std::chrono::milliseconds timeout = PROCESS_TIMEOUT);
    // Reads until `text` appears at or after byte `from` of the output.
    bool wait_for_output(std::string_view text, std::size_t from = 0,
                         std::chrono::milliseconds timeout = PROCESS_TIMEOUT);
    // Types the bytes into the terminal, however long the process takes to read them.
    bool type(std::string_view bytes, std::chrono::milliseconds timeout = PROCESS_TIMEOUT);
    // Tells the process of a new terminal size, as a terminal window does when it is resized.
    void resize(unsigned short columns, unsigned short rows);
    // Closes the far end: the terminal hangs up.
    void hang_up();
    // The terminal's settings now, and as they were before the process started.
    termios settings() const;
    const termios& settings_before() const { return before_; }

    // Waits until the job has stopped; false at the timeout.
    bool wait_until_stopped(std::chrono::milliseconds timeout = PROCESS_TIMEOUT);
    // Waits for the end, reading the terminal and the pipes meanwhile so that the process never
    // blocks on them; kills it at the timeout.
    Outcome wait(std::chrono::milliseconds timeout = PROCESS_TIMEOUT);
    // Ends it at once with SIGKILL, if it still runs.
    void kill();

  private:
    bool reap();
    void drain(std::chrono::milliseconds for_at_most);
    void kill_now();

    pid_t child_ = -1; // the stand-in shell, or the program itself where there is none
    pid_t pid_ = -1;
    int master_ = -1;
    int slave_ = -1;  // kept open, so that the settings can be read after the end
    int report_ = -1; // from the stand-in shell: the job's pid, then how it ended
    int out_pipe_ = -1;
    int err_pipe_ = -1;
    termios before_{};
    std::string output_;
    std::string out_;
    std::string err_;
    std::optional<Outcome> outcome_;
};

// Whether the output holds the text anywhere, e.g. in a wait_for_output condition.
inline bool contains(const std::string& output, const std::string& text) {
    return output.find(text) != std::string::npos;
}

// Runs the launch to its end, or to the timeout.
Outcome run(const Launch& launch, std::chrono::milliseconds timeout = PROCESS_TIMEOUT);

// A shell command's output, standard output and error together, and its status.
struct ShellRun {
    int exit_code = -1; // as the shell gives it in $?; -1 when it did not end
    std::string output;
};
// Runs the command with /bin/sh in the test's own environment.
ShellRun run_shell(const std::string& command, std::chrono::milliseconds timeout = PROCESS_TIMEOUT);
// The word quoted for the shell.
std::string shell_quoted(std::string_view word);

// Where a program is on the PATH, or nothing.
std::optional<std::filesystem::path> find_tool(const std::string& name);

// The highest resident set size the process has had, from /proc; 0 when it is gone.
long peak_rss_kib(pid_t pid);

// Whether two terminal settings are the same in every field a program can change.
bool same_settings(const termios& a, const termios& b);

} // namespace textzine::testing
