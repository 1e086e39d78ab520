// pty_child.cpp -- a job on a pseudo-terminal, with a stand-in shell as its session leader
#include "pty_child.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace textzine::testing {

namespace {

// Runs a function as the foreground job of a pseudo-terminal while the caller plays the terminal
// at the master end. The constructor forks a leader, which opens a session, takes the slave as its
// controlling terminal, forks the job and reports the job's pid through a pipe. After that the
// caller sends keys and the output gathers in output_. The methods that wait also read, so that a
// job with much to write does not block on a full terminal.
constexpr int STATUS_FOR_SIGNAL = 128;

[[noreturn]] void run_job(int slave, const std::function<void()>& body) {
    ::setpgid(0, 0);
    // The job's new group is still in the background here, and a background process that calls
    // tcsetpgrp is sent SIGTTOU, which would stop it. With the signal blocked, the call goes
    // through.
    sigset_t ttou;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &ttou, nullptr);
    ::tcsetpgrp(slave, ::getpid());
    ::sigprocmask(SIG_UNBLOCK, &ttou, nullptr);
    ::signal(SIGHUP, SIG_DFL);

    rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    for (int fd = 0; fd < 3; ++fd) {
        ::dup2(slave, fd);
    }
    // If the slave already was one of descriptors 0 to 2, closing it would take away a standard
    // stream.
    if (slave > 2) {
        ::close(slave);
    }
    body();
    ::_exit(0);
}

// The order matters: only a session leader without a terminal can acquire one, so setsid precedes
// TIOCSCTTY. Parent and job both call setpgid, so the group exists whichever of them runs first.
[[noreturn]] void run_leader(int slave, int report, const std::function<void()>& body) {
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    ::signal(SIGHUP, SIG_IGN); // the hang-up is the job's business
    const pid_t job = ::fork();
    if (job == 0) {
        ::close(report);
        run_job(slave, body);
    }
    ::setpgid(job, job);
    [[maybe_unused]] const ssize_t written = ::write(report, &job, sizeof job);
    ::close(report);
    ::close(slave);
    // The leader passes the job's end on as its own exit code: exit 3 stays 3, and SIGTERM (15)
    // becomes 128 + 15 = 143. A stop does not end this wait, because WUNTRACED is not asked for.
    int status = 0;
    while (::waitpid(job, &status, 0) < 0) {
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : STATUS_FOR_SIGNAL + WTERMSIG(status));
}

} // namespace

PtyChild::PtyChild(std::function<void()> body, unsigned short columns, unsigned short rows) {
    winsize size{};
    size.ws_col = columns;
    size.ws_row = rows;
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
        throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
    }
    ::tcgetattr(slave_, &before_);
    int report[2];
    if (::pipe(report) != 0) {
        throw std::runtime_error("pipe");
    }
    leader_ = ::fork();
    if (leader_ == 0) {
        ::close(master_);
        ::close(report[0]);
        run_leader(slave_, report[1], body);
    }
    ::close(report[1]);
    // Blocks until the pid arrives. The parent's write end is closed first, so a leader that dies
    // early gives end of file here and not an endless wait.
    if (::read(report[0], &job_, sizeof job_) != static_cast<ssize_t>(sizeof job_)) {
        job_ = -1;
    }
    ::close(report[0]);
}

PtyChild::~PtyChild() {
    if (!ended_ && leader_ > 0) {
        // The job goes first and by its own pid, since killing the leader does not kill it.
        // SIGKILL also ends a stopped job.
        if (job_ > 0) {
            ::kill(job_, SIGKILL);
        }
        ::kill(leader_, SIGKILL);
        ::waitpid(leader_, nullptr, 0);
    }
    if (master_ >= 0) {
        ::close(master_);
    }
    ::close(slave_);
}

void PtyChild::read_available(int timeout_ms) {
    if (master_ < 0) {
        return;
    }
    pollfd readable{master_, POLLIN, 0};
    if (::poll(&readable, 1, timeout_ms) <= 0) {
        return;
    }
    char bytes[4096];
    const ssize_t got = ::read(master_, bytes, sizeof bytes);
    if (got > 0) {
        output_.append(bytes, static_cast<std::size_t>(got));
    }
}

bool PtyChild::wait_for_output(std::string_view text, std::size_t from,
                               std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    // The search comes before the clock, so text that has already arrived is found even with a
    // timeout of zero.
    while (output_.find(text, from) == std::string::npos) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        read_available(10);
    }
    return true;
}

void PtyChild::send(std::string_view bytes) {
    [[maybe_unused]] const ssize_t written = ::write(master_, bytes.data(), bytes.size());
}

bool PtyChild::send_all(std::string_view bytes, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    std::size_t done = 0;
    while (done < bytes.size()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        pollfd writable{master_, POLLOUT, 0};
        if (::poll(&writable, 1, 10) > 0) {
            // A write may take only part of the bytes, so the next round goes on from what was
            // accepted.
            const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            }
        }
        read_available(0); // the process may be writing too
    }
    return true;
}

void PtyChild::resize(unsigned short columns, unsigned short rows) {
    winsize size{};
    size.ws_col = columns;
    size.ws_row = rows;
    ::ioctl(master_, TIOCSWINSZ, &size);
}

void PtyChild::hang_up() {
    ::close(master_);
    // Makes read_available return at once and keeps the destructor from closing the descriptor
    // again.
    master_ = -1;
}

bool PtyChild::wait_until_stopped(std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        std::ifstream stat("/proc/" + std::to_string(job_) + "/stat");
        std::string pid, name, state;
        // The third field of this file is the process state, and T means stopped by a signal.
        stat >> pid >> name >> state; // the name holds no blank here
        if (state == "T") {
            return true;
        }
        read_available(10);
    }
    return false;
}

int PtyChild::wait_for_end(std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (::waitpid(leader_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            return -1;
        }
        read_available(10);
    }
    ended_ = true;
    for (int i = 0; i < 5; ++i) {
        read_available(0); // what is left in the terminal
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

termios PtyChild::settings() const {
    termios now{};
    ::tcgetattr(slave_, &now);
    return now;
}

bool same_settings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           ::cfgetispeed(&a) == ::cfgetispeed(&b) && ::cfgetospeed(&a) == ::cfgetospeed(&b);
}

} // namespace textzine::testing
