// process_support.cpp -- child processes, pseudo-terminals and tmux for the fault tests
#include "process_support.h"

#include "content/articles.h"
#include "content/issue.h"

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
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace textzine::issues {
extern const IssueAssets fixture;
}

namespace textzine::reliability {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds POLL_STEP = 10ms;

std::vector<char*> c_strings(const std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (const std::string& s : strings) {
        out.push_back(const_cast<char*>(s.c_str()));
    }
    out.push_back(nullptr);
    return out;
}

// In the child: the stream becomes what was asked for; pipe_end is the child's end of its pipe.
void set_stream(int fd, Stream stream, int pipe_end) {
    switch (stream) {
    case Stream::dev_null: {
        const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        ::dup2(null, fd);
        ::close(null);
        break;
    }
    case Stream::pipe:
        ::dup2(pipe_end, fd);
        break;
    case Stream::closed:
        ::close(fd);
        break;
    case Stream::terminal:
        break; // set up by the caller
    }
}

[[noreturn]] void exec_child(const Launch& launch) {
    if (::chdir(launch.dir.c_str()) != 0) {
        ::_exit(126);
    }
    if (launch.in_child) {
        launch.in_child();
    }
    std::vector<char*> argv = c_strings(launch.argv);
    std::vector<char*> env = c_strings(launch.env);
    ::execve(argv[0], argv.data(), env.data());
    ::_exit(127);
}

// Reads what each readable descriptor has into its string; false once all are at their end.
bool read_available(std::vector<std::pair<int, std::string*>>& sources,
                    std::chrono::milliseconds wait) {
    std::vector<pollfd> fds;
    for (const auto& source : sources) {
        fds.push_back({source.first, POLLIN, 0});
    }
    if (fds.empty()) {
        std::this_thread::sleep_for(wait);
        return false;
    }
    if (::poll(fds.data(), fds.size(), static_cast<int>(wait.count())) <= 0) {
        return true;
    }
    std::vector<std::pair<int, std::string*>> still_open;
    for (std::size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].revents == 0) {
            still_open.push_back(sources[i]);
            continue;
        }
        std::array<char, 65536> buffer{};
        const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
        if (n > 0) {
            sources[i].second->append(buffer.data(), static_cast<std::size_t>(n));
            still_open.push_back(sources[i]);
        } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            still_open.push_back(sources[i]);
        }
    }
    sources = still_open;
    return !sources.empty();
}

// The outcome once the child has ended, if it has.
std::optional<Outcome> reap(pid_t pid) {
    int status = 0;
    rusage usage{};
    const pid_t got = ::wait4(pid, &status, WNOHANG, &usage);
    if (got != pid) {
        return std::nullopt;
    }
    Outcome outcome;
    outcome.ended = true;
    outcome.peak_rss_kib = usage.ru_maxrss;
    if (WIFEXITED(status)) {
        outcome.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
    }
    return outcome;
}

Outcome kill_and_reap(pid_t pid) {
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return Outcome{};
}

} // namespace

std::string fixture_export(std::size_t section, std::size_t entry) {
    const ArticleRecord record = find_article(issues::fixture, section, entry);
    std::string text(reinterpret_cast<const char*>(record.text()), record.text_length());
    for (std::size_t line = 0; line < text.size(); line += ARTICLE_LINE_BYTES) {
        text[line + ARTICLE_LINE_BYTES - 1] = '\r';
        if (line > 0) {
            text[line] = '\n';
        }
    }
    return text;
}

Outcome run(const Launch& launch, std::chrono::milliseconds timeout) {
    std::array<int, 2> out_pipe{-1, -1};
    std::array<int, 2> err_pipe{-1, -1};
    if ((launch.out == Stream::pipe && ::pipe(out_pipe.data()) != 0) ||
        (launch.err == Stream::pipe && ::pipe(err_pipe.data()) != 0)) {
        return Outcome{};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        set_stream(STDIN_FILENO, launch.in, -1);
        set_stream(STDOUT_FILENO, launch.out, out_pipe[1]);
        set_stream(STDERR_FILENO, launch.err, err_pipe[1]);
        for (const int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
            if (fd > STDERR_FILENO) {
                ::close(fd);
            }
        }
        exec_child(launch);
    }
    std::string out;
    std::string err;
    std::vector<std::pair<int, std::string*>> sources;
    for (const auto& [ends, text] : {std::pair{out_pipe, &out}, std::pair{err_pipe, &err}}) {
        if (ends[0] >= 0) {
            ::close(ends[1]);
            sources.emplace_back(ends[0], text);
        }
    }
    const auto deadline = Clock::now() + timeout;
    std::optional<Outcome> outcome;
    auto open_sources = sources;
    while (!(outcome = reap(pid))) {
        if (Clock::now() > deadline) {
            outcome = kill_and_reap(pid);
            break;
        }
        read_available(open_sources, POLL_STEP);
    }
    // What a finished process left in its pipes, unless something it started still holds them.
    const auto drained_by = Clock::now() + 1s;
    while (!open_sources.empty() && Clock::now() < drained_by) {
        read_available(open_sources, POLL_STEP);
    }
    for (const auto& source : sources) {
        ::close(source.first);
    }
    outcome->out = out;
    outcome->err = err;
    return *outcome;
}

std::vector<std::string> reader_env(const std::vector<std::string>& extra) {
    std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8",
                                    "HOME=" + fs::temp_directory_path().string()};
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

PtyProcess::PtyProcess(const Launch& launch) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int slave = -1;
    if (::openpty(&master_, &slave, nullptr, nullptr, &size) != 0) {
        return;
    }
    std::array<int, 2> out_pipe{-1, -1};
    std::array<int, 2> err_pipe{-1, -1};
    if ((launch.out == Stream::pipe && ::pipe(out_pipe.data()) != 0) ||
        (launch.err == Stream::pipe && ::pipe(err_pipe.data()) != 0)) {
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        const std::array<std::pair<int, Stream>, 3> streams = {
            {{STDIN_FILENO, launch.in}, {STDOUT_FILENO, launch.out}, {STDERR_FILENO, launch.err}}};
        // A session of its own, with the terminal as its controlling terminal where it has the
        // terminal at all: only then do the terminal's signals (SIGHUP when it goes) reach it.
        ::setsid();
        if (std::any_of(streams.begin(), streams.end(),
                        [](const auto& stream) { return stream.second == Stream::terminal; })) {
            ::ioctl(slave, TIOCSCTTY, 0);
        }
        for (const auto& [fd, stream] : streams) {
            if (stream == Stream::terminal) {
                ::dup2(slave, fd);
            } else {
                set_stream(fd, stream, fd == STDOUT_FILENO ? out_pipe[1] : err_pipe[1]);
            }
        }
        for (const int fd : {slave, master_, out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
            if (fd > STDERR_FILENO) {
                ::close(fd);
            }
        }
        exec_child(launch);
    }
    ::close(slave);
    if (out_pipe[0] >= 0) {
        ::close(out_pipe[1]);
        out_pipe_ = out_pipe[0];
    }
    if (err_pipe[0] >= 0) {
        ::close(err_pipe[1]);
        err_pipe_ = err_pipe[0];
    }
}

PtyProcess::~PtyProcess() {
    if (pid_ > 0 && !outcome_) {
        kill_and_reap(pid_);
    }
    for (const int fd : {master_, out_pipe_, err_pipe_}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void PtyProcess::drain(std::chrono::milliseconds for_at_most) {
    std::vector<std::pair<int, std::string*>> sources;
    if (master_ >= 0 && !terminal_at_end_) {
        sources.emplace_back(master_, &output_);
    }
    if (out_pipe_ >= 0) {
        sources.emplace_back(out_pipe_, &out_);
    }
    if (err_pipe_ >= 0) {
        sources.emplace_back(err_pipe_, &err_);
    }
    read_available(sources, for_at_most);
    // A stream at its end is not polled again, which would spin. The pipes are closed; the
    // terminal stays open, so that its settings can still be read (and closing it would hang
    // it up, with SIGHUP for whatever still has it).
    const auto still_open = [&sources](int fd) {
        return std::any_of(sources.begin(), sources.end(),
                           [fd](const auto& source) { return source.first == fd; });
    };
    if (master_ >= 0 && !still_open(master_)) {
        terminal_at_end_ = true;
    }
    for (int* fd : {&out_pipe_, &err_pipe_}) {
        if (*fd >= 0 && !still_open(*fd)) {
            ::close(*fd);
            *fd = -1;
        }
    }
}

bool PtyProcess::wait_for_output(const std::function<bool(const std::string&)>& done,
                                 std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!done(output_)) {
        if (Clock::now() > deadline || outcome_ || (outcome_ = reap(pid_))) {
            drain(0ms);
            return done(output_);
        }
        drain(POLL_STEP);
    }
    return true;
}

void PtyProcess::type(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
            return;
        }
        drain(0ms);
    }
}

Outcome PtyProcess::wait(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!outcome_ && !(outcome_ = reap(pid_))) {
        if (Clock::now() > deadline) {
            outcome_ = kill_and_reap(pid_);
            break;
        }
        drain(POLL_STEP);
    }
    // The terminal keeps what was written before the end.
    for (int i = 0; i < 10; ++i) {
        drain(POLL_STEP);
    }
    Outcome result = *outcome_;
    result.out = out_;
    result.err = err_;
    return result;
}

TmuxPane::TmuxPane(const std::vector<std::string>& command, const fs::path& dir)
    : socket_(home_.path() / "socket"), status_(home_.path() / "status") {
    const fs::path config = home_.path() / "tmux.conf";
    // No status line, so that the pane has all 25 rows.
    write_file(config, "set -g status off\nset -g remain-on-exit on\nset -g history-limit 10\n");
    Launch launch{{"/usr/bin/tmux", "-S", socket_.string(), "-f", config.string(), "new-session",
                   "-d", "-x", "80", "-y", "25", "-c", dir.string(), "--", "/bin/sh", "-c",
                   "\"$@\"; echo $? >\"" + status_.string() + "\"", "sh"},
                  reader_env(),
                  home_.path()};
    launch.argv.insert(launch.argv.end(), command.begin(), command.end());
    started_ = run(launch, 20s).exit_code == 0;
}

TmuxPane::~TmuxPane() {
    tmux({"kill-server"});
}

std::string TmuxPane::tmux(const std::vector<std::string>& arguments) const {
    Launch launch{{"/usr/bin/tmux", "-S", socket_.string()}, reader_env(), home_.path()};
    launch.argv.insert(launch.argv.end(), arguments.begin(), arguments.end());
    return run(launch, 20s).out;
}

std::string TmuxPane::screen() const {
    return tmux({"capture-pane", "-p", "-t", "0"});
}

bool TmuxPane::wait_for_screen(const std::function<bool(const std::string&)>& done,
                               std::chrono::milliseconds timeout) const {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (done(screen())) {
            return true;
        }
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(50ms);
    }
}

void TmuxPane::keys(const std::vector<std::string>& names) const {
    std::vector<std::string> arguments = {"send-keys", "-t", "0"};
    arguments.insert(arguments.end(), names.begin(), names.end());
    tmux(arguments);
}

void TmuxPane::paste(const std::string& bytes) const {
    const fs::path file = home_.path() / "paste";
    write_file(file, bytes);
    tmux({"load-buffer", "-b", "typed", file.string()});
    tmux({"paste-buffer", "-d", "-r", "-b", "typed", "-t", "0"});
}

pid_t TmuxPane::command_pid() const {
    const std::string shell = tmux({"display-message", "-p", "-t", "0", "#{pane_pid}"});
    const std::string id = shell.substr(0, shell.find('\n'));
    // The shell's one child.
    std::istringstream children(read_file("/proc/" + id + "/task/" + id + "/children"));
    pid_t pid = -1;
    children >> pid;
    return pid;
}

std::optional<int> TmuxPane::exit_status(std::chrono::milliseconds timeout) const {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        std::istringstream written(read_file(status_));
        int status = -1;
        if (written >> status) {
            return status;
        }
        if (Clock::now() > deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(50ms);
    }
}

XvfbServer::XvfbServer() {
    std::array<int, 2> number{-1, -1};
    if (!have_tool("Xvfb") || ::pipe(number.data()) != 0) {
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(number[0]);
        const int null = ::open("/dev/null", O_RDWR);
        for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
            ::dup2(null, fd);
        }
        const std::string fd = std::to_string(number[1]);
        ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                "-nolisten", "tcp", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(number[1]);
    // Xvfb writes the display number it took once it is ready for clients.
    std::string written;
    std::vector<std::pair<int, std::string*>> sources = {{number[0], &written}};
    const auto deadline = Clock::now() + 20s;
    while (written.find('\n') == std::string::npos && !sources.empty() && Clock::now() < deadline) {
        read_available(sources, POLL_STEP);
    }
    ::close(number[0]);
    if (written.find('\n') != std::string::npos) {
        // Built in place: GCC 12 warns wrongly about ":" + ... and about appending to ":".
        written.resize(written.find('\n'));
        written.insert(written.begin(), ':');
        display_ = written;
    }
}

XvfbServer::~XvfbServer() {
    kill();
}

void XvfbServer::kill() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

std::string XvfbServer::xdotool(const std::vector<std::string>& arguments,
                                std::chrono::milliseconds timeout) const {
    Launch launch{{"/usr/bin/xdotool"}, reader_env({"DISPLAY=" + display_})};
    launch.argv.insert(launch.argv.end(), arguments.begin(), arguments.end());
    return run(launch, timeout).out;
}

std::string XvfbServer::wait_for_window(pid_t pid, std::chrono::milliseconds timeout) const {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        std::istringstream ids(
            xdotool({"search", "--onlyvisible", "--pid", std::to_string(pid)}, 5s));
        std::string id;
        if (ids >> id) {
            return id;
        }
        std::this_thread::sleep_for(50ms);
    }
    return {};
}

long peak_rss_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) {
            return std::atol(line.c_str() + 6);
        }
    }
    return 0;
}

bool have_tool(const std::string& name) {
    for (const char* folder : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
        if (::access((folder + name).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace textzine::reliability
