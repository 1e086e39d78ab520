// process.cpp -- child processes, their standard streams and pseudo-terminals
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace textzine::testing {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The longest one turn of a waiting loop blocks for output before it looks at the process and the
// deadline again.
constexpr std::chrono::milliseconds POLL_STEP = 10ms;
// After the end: how long the pipes may stay open (a program's own children may hold them).
constexpr std::chrono::milliseconds DRAIN_AFTER_END = 1s;
// This and NO_FOLDER reach the test as ordinary exit codes, so a program that itself exits with
// 127 or 126 looks the same.
constexpr int NO_EXEC = 127;
constexpr int NO_FOLDER = 126;
constexpr int HIGHEST_FD = 1023;

// What the stand-in shell reports once its job has ended.
struct JobEnd {
    // The raw status from wait4, which outcome_of decodes; it is not an exit code. The struct
    // crosses the pipe as plain bytes, which works because both ends are forks of one program.
    int status = 0;
    long peak_rss_kib = 0;
};

// The pointers lead into the given strings, so the vector must outlive the result and stay
// unchanged. The const_cast only satisfies execve's signature.
std::vector<char*> c_strings(const std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (const std::string& s : strings) {
        out.push_back(const_cast<char*>(s.c_str()));
    }
    // execve finds the end of the list by this null pointer.
    out.push_back(nullptr);
    return out;
}

// An exit with 3 gives exit_code 3 and signal 0; a death by SIGKILL gives signal 9 and leaves
// exit_code at -1.
Outcome outcome_of(int status, long peak_rss_kib) {
    Outcome outcome;
    outcome.ended = true;
    outcome.peak_rss_kib = peak_rss_kib;
    if (WIFEXITED(status)) {
        outcome.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
    }
    return outcome;
}

// The default keep of -1 matches no descriptor, so the whole range is closed. Closing a number
// that is not open merely fails, and that is ignored.
void close_fds_from(int first, int keep = -1) {
    for (int fd = first; fd <= HIGHEST_FD; ++fd) {
        if (fd != keep) {
            ::close(fd);
        }
    }
}

// In the child: the standard stream becomes what was asked for.
void set_stream(int fd, Stream stream, int pipe_end, int terminal) {
    switch (stream) {
    case Stream::pipe:
        if (fd != STDIN_FILENO) {
            ::dup2(pipe_end, fd);
            break;
        }
        [[fallthrough]]; // nothing writes to a process's input here
    case Stream::dev_null: {
        const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        // open takes the lowest free number, which can be fd itself if that stream was already
        // closed. Closing it then would undo the redirection.
        if (null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
        break;
    }
    case Stream::closed:
        ::close(fd);
        break;
    case Stream::terminal:
        ::dup2(terminal, fd);
        break;
    case Stream::inherited:
        break;
    }
}

// An end stays -1 where no stream asks for it.
struct ChildEnds {
    int out_pipe = -1; // the child's ends
    int err_pipe = -1;
    int terminal = -1;
};

// In the child, once it is what it will be: the streams, the limits, then the program or body.
[[noreturn]] void become(const Launch& launch, const ChildEnds& ends) {
    set_stream(STDIN_FILENO, launch.in, -1, ends.terminal);
    set_stream(STDOUT_FILENO, launch.out, ends.out_pipe, ends.terminal);
    set_stream(STDERR_FILENO, launch.err, ends.err_pipe, ends.terminal);
    // This must follow the three set_stream calls, which duplicate from the descriptors closed
    // here. A leftover copy of a pipe's write end would keep the test from seeing the pipe end
    // when the program closes its stream.
    close_fds_from(STDERR_FILENO + 1);
    // A crash signal's default action would leave a core file in the working folder.
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    if (::chdir(launch.dir.c_str()) != 0) {
        ::_exit(NO_FOLDER);
    }
    // The hook runs with the streams, limits and folder already in place, and after the sweep, so
    // a descriptor it opens can last into the program.
    if (launch.in_child) {
        launch.in_child();
    }
    if (launch.argv.empty()) {
        if (launch.body) {
            launch.body();
        }
        // _exit does not flush stdio, so the body's buffered output would be lost without this.
        // _exit is used because exit would also run the exit handlers and static destructors
        // inherited from the test process.
        std::fflush(nullptr);
        ::_exit(0);
    }
    // execve does not search the PATH, so argv[0] must be a path; a relative one is resolved from
    // launch.dir, because the chdir came first.
    std::vector<char*> argv = c_strings(launch.argv);
    std::vector<char*> env = c_strings(launch.env);
    ::execve(argv[0], argv.data(), env.data());
    ::_exit(NO_EXEC);
}

// The stand-in shell: leads the session with the terminal as its controlling terminal, runs the
// job in a process group of its own that has the terminal, waits for it and reports its end.
[[noreturn]] void lead_session(const Launch& launch, const ChildEnds& ends, int report) {
    ::setsid();
    ::ioctl(ends.terminal, TIOCSCTTY, 0);
    ::signal(SIGHUP, SIG_IGN); // the hang-up is the job's business
    // Parent and child both call setpgid, so the job's group exists whichever of them runs first.
    const pid_t job = ::fork();
    if (job == 0) {
        ::close(report);
        ::setpgid(0, 0);
        // The job's new group is not yet in the foreground, and tcsetpgrp from a background group
        // raises SIGTTOU, which would stop the job. It is blocked for that one call and unblocked
        // afterwards because the signal mask survives execve.
        sigset_t ttou;
        sigemptyset(&ttou);
        sigaddset(&ttou, SIGTTOU);
        ::sigprocmask(SIG_BLOCK, &ttou, nullptr);
        ::tcsetpgrp(ends.terminal, ::getpid());
        ::sigprocmask(SIG_UNBLOCK, &ttou, nullptr);
        ::signal(SIGHUP, SIG_DFL);
        become(launch, ends);
    }
    ::setpgid(job, job);
    // The shell gives up its copies of the pipes and the terminal; otherwise the test's pipes
    // would stay open as long as the shell lives, not just the job.
    close_fds_from(STDIN_FILENO, report);
    // Sent before the wait, since the constructor blocks until the pid arrives.
    [[maybe_unused]] ssize_t written = ::write(report, &job, sizeof job);
    JobEnd end;
    rusage usage{};
    // Without WUNTRACED a stopped job does not end this wait, so the shell stays until the job
    // exits or is killed.
    while (::wait4(job, &end.status, 0, &usage) < 0 && errno == EINTR) {
    }
    // Linux gives ru_maxrss in KiB, so no conversion is needed.
    end.peak_rss_kib = usage.ru_maxrss;
    written = ::write(report, &end, sizeof end);
    ::_exit(0);
}

// Reads what each readable descriptor has; a descriptor at its end is taken out of the list.
void read_available(std::vector<std::pair<int*, std::string*>>& sources,
                    std::chrono::milliseconds wait) {
    std::vector<pollfd> fds;
    for (const auto& source : sources) {
        fds.push_back({*source.first, POLLIN, 0});
    }
    // With nothing to poll, the sleep keeps the callers' loops from spinning.
    if (fds.empty()) {
        std::this_thread::sleep_for(wait);
        return;
    }
    // A timeout and an interrupted poll both leave the list as it was, so the caller simply tries
    // again.
    if (::poll(fds.data(), fds.size(), static_cast<int>(wait.count())) <= 0) {
        return;
    }
    std::vector<std::pair<int*, std::string*>> still_open;
    for (std::size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].revents == 0) {
            still_open.push_back(sources[i]);
            continue;
        }
        // One call takes at most 64 KiB from each descriptor; anything beyond that waits for the
        // next call.
        std::array<char, 65536> buffer{};
        const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
        if (n > 0) {
            sources[i].second->append(buffer.data(), static_cast<std::size_t>(n));
            still_open.push_back(sources[i]);
        } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            still_open.push_back(sources[i]);
        }
    }
    // A source is missing here after a read of 0, the end of a pipe, or after an error other than
    // EINTR or EAGAIN. The descriptor itself is not closed; drain does that for the pipes.
    sources = still_open;
}

} // namespace

// The extra settings are appended, not merged by name as own_env does.
std::vector<std::string> clean_env(const std::vector<std::string>& extra) {
    std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8",
                                    "HOME=" + fs::temp_directory_path().string()};
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

std::vector<std::string> own_env(const std::vector<std::string>& extra) {
    const auto name_of = [](std::string_view setting) {
        return setting.substr(0, setting.find('='));
    };
    std::vector<std::string> env;
    for (char** setting = environ; *setting != nullptr; ++setting) {
        // Whole names are compared, not prefixes: an extra "LANG=C" drops the inherited LANG but
        // keeps LANGUAGE.
        const bool replaced = std::any_of(extra.begin(), extra.end(), [&](const std::string& e) {
            return name_of(e) == name_of(*setting);
        });
        if (!replaced) {
            env.emplace_back(*setting);
        }
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// argv stays empty, which is what makes become call the body.
Launch on_terminal(std::function<void()> body, unsigned short columns, unsigned short rows) {
    Launch launch;
    launch.in = launch.out = launch.err = Stream::terminal;
    launch.body = std::move(body);
    launch.columns = columns;
    launch.rows = rows;
    return launch;
}

int Outcome::status() const {
    if (!ended) {
        return -1;
    }
    // Death by SIGKILL, signal 9, gives 137. The signal is looked at first because exit_code is
    // still -1 in that case.
    return signal != 0 ? 128 + signal : exit_code;
}

Process::Process(const Launch& launch) {
    const bool with_terminal = launch.in == Stream::terminal || launch.out == Stream::terminal ||
                               launch.err == Stream::terminal;
    ChildEnds ends;
    // The size is set as the terminal is created, so the program's first query already sees it.
    // The settings are saved before the fork, ahead of any change by the program, and the far end
    // is made non-blocking so that type and drain cannot get stuck on it.
    if (with_terminal) {
        winsize size{};
        size.ws_col = launch.columns;
        size.ws_row = launch.rows;
        if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
            throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
        }
        ::tcgetattr(slave_, &before_);
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        ends.terminal = slave_;
    }
    std::array<int, 2> out_pipe{-1, -1};
    std::array<int, 2> err_pipe{-1, -1};
    std::array<int, 2> report{-1, -1};
    if ((launch.out == Stream::pipe && ::pipe(out_pipe.data()) != 0) ||
        (launch.err == Stream::pipe && ::pipe(err_pipe.data()) != 0) ||
        (with_terminal && ::pipe(report.data()) != 0)) {
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    ends.out_pipe = out_pipe[1];
    ends.err_pipe = err_pipe[1];
    std::fflush(nullptr); // so that the child does not write what this process has buffered
    child_ = ::fork();
    if (child_ < 0) {
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    }
    if (child_ == 0) {
        if (with_terminal) {
            lead_session(launch, ends, report[1]);
        }
        ::setsid();
        become(launch, ends);
    }
    // The test must drop its own write ends. While it held one, out_pipe_ or err_pipe_ would never
    // reach its end, and the read of the job's pid below would hang if the shell died before
    // writing it.
    for (const int fd : {out_pipe[1], err_pipe[1], report[1]}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    out_pipe_ = out_pipe[0];
    err_pipe_ = err_pipe[0];
    report_ = report[0];
    pid_ = child_;
    if (with_terminal) {
        pid_t job = -1;
        // Blocks until the shell has forked the job. A short read means the shell ended first, and
        // pid_ becomes -1, which kill_now checks for.
        if (::read(report_, &job, sizeof job) != static_cast<ssize_t>(sizeof job)) {
            job = -1;
        }
        pid_ = job;
    }
}

Process::~Process() {
    // Killing also waits for the child, so no zombie is left behind.
    if (!outcome_ && child_ > 0) {
        kill_now();
    }
    for (const int fd : {master_, slave_, report_, out_pipe_, err_pipe_}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

// Checks for the end without blocking. The first success stores the outcome, and later calls
// return it without another wait4, as the pid may by then belong to another process.
bool Process::reap() {
    if (outcome_) {
        return true;
    }
    int status = 0;
    rusage usage{};
    if (::wait4(child_, &status, WNOHANG, &usage) != child_) {
        return false;
    }
    if (report_ < 0) {
        outcome_ = outcome_of(status, usage.ru_maxrss);
        return true;
    }
    // The shell has exited, so its record is already in the pipe or the pipe is at its end; this
    // read does not wait.
    JobEnd end;
    if (::read(report_, &end, sizeof end) == static_cast<ssize_t>(sizeof end)) {
        outcome_ = outcome_of(end.status, end.peak_rss_kib);
    } else {
        outcome_ = Outcome{}; // the stand-in shell itself was killed
    }
    return true;
}

void Process::kill_now() {
    // The job is killed separately because killing the shell would not end it. The test for a
    // positive pid matters: kill with -1 signals every process the caller may signal.
    if (pid_ > 0 && pid_ != child_) {
        ::kill(pid_, SIGKILL);
    }
    ::kill(child_, SIGKILL);
    while (::waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
    }
    // The default Outcome has ended false, which is how a caller recognises a process that was
    // killed here.
    outcome_ = Outcome{};
}

void Process::kill() {
    // Reaping first keeps the true outcome of a process that has already ended.
    if (!reap()) {
        kill_now();
    }
}

bool Process::running() {
    return !reap();
}

void Process::drain(std::chrono::milliseconds for_at_most) {
    std::vector<std::pair<int*, std::string*>> sources;
    // The map holds pointers to the members, so the bytes read go straight into the object's
    // strings and a closed pipe can be marked with -1. A descriptor already at -1 is left out.
    for (const auto& [fd, text] : {std::pair{&master_, &output_}, std::pair{&out_pipe_, &out_},
                                   std::pair{&err_pipe_, &err_}}) {
        if (*fd >= 0) {
            sources.emplace_back(fd, text);
        }
    }
    read_available(sources, for_at_most);
    // A pipe at its end is closed, so that it is not polled again. The terminal never ends: the
    // test holds its near end too.
    for (int* fd : {&out_pipe_, &err_pipe_}) {
        const bool open = std::any_of(sources.begin(), sources.end(),
                                      [fd](const auto& source) { return source.first == fd; });
        if (*fd >= 0 && !open) {
            ::close(*fd);
            *fd = -1;
        }
    }
}

bool Process::wait_for_output(const std::function<bool(const std::string&)>& done,
                              std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!done(output())) {
        if (!running()) {
            // Output written just before the end may still be unread. wait collects it, and the
            // predicate gets one last look.
            wait();
            return done(output());
        }
        // The process is left running at the timeout; the caller may go on with it or kill it.
        if (Clock::now() > deadline) {
            return false;
        }
        drain(POLL_STEP);
    }
    return true;
}

// A test can note output().size() before it types and pass it as from, so that text shown earlier
// does not count as the answer.
bool Process::wait_for_output(std::string_view text, std::size_t from,
                              std::chrono::milliseconds timeout) {
    return wait_for_output(
        [text, from](const std::string& output) {
            return output.size() >= from && output.find(text, from) != std::string::npos;
        },
        timeout);
}

bool Process::type(std::string_view bytes, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    std::size_t done = 0;
    // After hang_up there is no far end to write to, so the loop is skipped and the result is true
    // only for an empty text.
    while (done < bytes.size() && master_ >= 0) {
        if (Clock::now() > deadline) {
            return false;
        }
        pollfd writable{master_, POLLOUT, 0};
        if (::poll(&writable, 1, static_cast<int>(POLL_STEP.count())) > 0) {
            const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
            // The terminal may take only part: if 4 of 10 bytes go in, done becomes 4 and the next
            // turn offers the other 6.
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
                return false;
            }
        }
        drain(0ms); // the process may be writing too
    }
    return done == bytes.size();
}

void Process::resize(unsigned short columns, unsigned short rows) {
    // Setting the size on the far end makes the kernel send SIGWINCH to the terminal's foreground
    // group, which is the job's.
    winsize size{};
    size.ws_col = columns;
    size.ws_row = rows;
    ::ioctl(master_, TIOCSWINSZ, &size);
}

void Process::hang_up() {
    if (master_ >= 0) {
        ::close(master_);
        // With -1 here drain and type leave the terminal alone, while output() still returns the
        // terminal's text because slave_ remains open. The shell ignores the resulting SIGHUP and
        // so can still report how the job ended.
        master_ = -1;
    }
}

termios Process::settings() const {
    termios now{};
    ::tcgetattr(slave_, &now);
    return now;
}

bool Process::wait_until_stopped(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline && running()) {
        // The line begins like "4242 (reader) T", so the third word is the state, and T means
        // stopped by a signal. If the file cannot be read, state stays empty and does not match.
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string pid, name, state;
        stat >> pid >> name >> state; // the names of the programs here hold no blank
        if (state == "T") {
            return true;
        }
        drain(POLL_STEP);
    }
    return false;
}

Outcome Process::wait(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!reap()) {
        if (Clock::now() > deadline) {
            // This sets outcome_ too, so it holds a value on both ways out of the loop. What was
            // read before the timeout is still returned.
            kill_now();
            break;
        }
        drain(POLL_STEP);
    }
    // What the process wrote before its end: the pipes until they close, unless something it
    // started still holds them, and the terminal until it has nothing more.
    const auto drained_by = Clock::now() + DRAIN_AFTER_END;
    // The loop ends after a step that brought nothing, once both pipes are closed. A terminal
    // gives no end mark, so one quiet step of 10 ms stands for it; the deadline covers pipes that
    // something else holds open.
    for (;;) {
        const std::size_t before = output_.size() + out_.size() + err_.size();
        drain(POLL_STEP);
        const bool more = output_.size() + out_.size() + err_.size() > before;
        if ((!more && out_pipe_ < 0 && err_pipe_ < 0) || Clock::now() > drained_by) {
            break;
        }
    }
    // The texts go into a copy, so a later wait returns the same end with whatever output has been
    // collected by then.
    Outcome result = *outcome_;
    result.out = out_;
    result.err = err_;
    return result;
}

Outcome run(const Launch& launch, std::chrono::milliseconds timeout) {
    Process process(launch);
    return process.wait(timeout);
}

ShellRun run_shell(const std::string& command, std::chrono::milliseconds timeout) {
    Launch launch;
    // The redirection applies to the shell itself, so both streams of each command that follows
    // share one pipe and keep the order in which they were written.
    launch.argv = {"/bin/sh", "-c", "exec 2>&1\n" + command};
    launch.env = own_env();
    launch.err = Stream::inherited; // the command sends it to its output
    const Outcome outcome = run(launch, timeout);
    return {outcome.status(), outcome.out};
}

std::string shell_quoted(std::string_view word) {
    std::string out = "'";
    for (const char c : word) {
        // A single quote cannot stand inside single quotes, so the quoting is closed, an escaped
        // quote added and the quoting reopened: it's becomes 'it'\''s'. An empty word becomes '',
        // still one argument.
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

std::optional<fs::path> find_tool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr && *path != '\0' ? path : "/usr/local/bin:/usr/bin:/bin";
    // For "/a:/b", of size 5, start goes 0, 3, 6: the last folder has no colon after it, so min
    // turns npos into 5 and the next start passes the end.
    for (std::size_t start = 0; start <= folders.size();) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const fs::path candidate = fs::path(folders.substr(start, end - start)) / name;
        std::error_code ignored;
        // Folders commonly have the execute bit too, so access alone would accept them. The
        // error_code form keeps an unreadable folder from throwing.
        if (fs::is_regular_file(candidate, ignored) && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

long peak_rss_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) {
            // The 6 skips "VmHWM:"; atol then passes over the blanks and stops at the unit, so
            // "VmHWM:   5120 kB" gives 5120.
            return std::atol(line.c_str() + 6);
        }
    }
    return 0;
}

// Comparing field by field, not the whole struct as bytes, keeps padding from making equal
// settings look different.
bool same_settings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           ::cfgetispeed(&a) == ::cfgetispeed(&b) && ::cfgetospeed(&a) == ::cfgetospeed(&b);
}

} // namespace textzine::testing
