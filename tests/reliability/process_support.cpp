// process_support.cpp -- Xvfb for the fault tests, and what an export writes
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
