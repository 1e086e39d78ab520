// process_support.cpp -- tmux and Xvfb for the fault tests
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

TmuxPane::TmuxPane(const std::vector<std::string>& command, const fs::path& dir)
    : socket_(home_.path() / "socket"), status_(home_.path() / "status") {
    const fs::path config = home_.path() / "tmux.conf";
    // No status line, so that the pane has all 25 rows.
    write_file(config, "set -g status off\nset -g remain-on-exit on\nset -g history-limit 10\n");
    Launch launch{{"/usr/bin/tmux", "-S", socket_.string(), "-f", config.string(), "new-session",
                   "-d", "-x", "80", "-y", "25", "-c", dir.string(), "--", "/bin/sh", "-c",
                   "\"$@\"; echo $? >\"" + status_.string() + "\"", "sh"},
                  clean_env(),
                  home_.path()};
    launch.argv.insert(launch.argv.end(), command.begin(), command.end());
    started_ = run(launch, 20s).exit_code == 0;
}

TmuxPane::~TmuxPane() {
    tmux({"kill-server"});
}

std::string TmuxPane::tmux(const std::vector<std::string>& arguments) const {
    Launch launch{{"/usr/bin/tmux", "-S", socket_.string()}, clean_env(), home_.path()};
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
    if (!find_tool("Xvfb") || ::pipe(number.data()) != 0) {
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
    const auto deadline = Clock::now() + 20s;
    while (written.find('\n') == std::string::npos && Clock::now() < deadline) {
        pollfd readable{number[0], POLLIN, 0};
        if (::poll(&readable, 1, 10) <= 0) {
            continue;
        }
        char buffer[16];
        const ssize_t n = ::read(number[0], buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        written.append(buffer, static_cast<std::size_t>(n));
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
    Launch launch{{"/usr/bin/xdotool"}, clean_env({"DISPLAY=" + display_})};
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

} // namespace textzine::reliability
