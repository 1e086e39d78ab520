// host_terminal.cpp -- raw mode, the alternate screen and the signal handlers that undo them
#include "platform/terminal/host_terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/terminal/terminal_sequences.h"

namespace textzine::terminal {

namespace {

enum class Handling { end, stop, resume, resize };

struct HandledSignal {
    int number;
    Handling handling;
};
// Every signal whose default action ends the process (the real-time ones too, below), and
// those of job control and resizing.
constexpr std::array<HandledSignal, 25> HANDLED_SIGNALS = {{
    {SIGHUP, Handling::end},      {SIGINT, Handling::end},   {SIGQUIT, Handling::end},
    {SIGILL, Handling::end},      {SIGTRAP, Handling::end},  {SIGABRT, Handling::end},
    {SIGBUS, Handling::end},      {SIGFPE, Handling::end},   {SIGUSR1, Handling::end},
    {SIGSEGV, Handling::end},     {SIGUSR2, Handling::end},  {SIGPIPE, Handling::end},
    {SIGALRM, Handling::end},     {SIGTERM, Handling::end},  {SIGSTKFLT, Handling::end},
    {SIGXCPU, Handling::end},     {SIGXFSZ, Handling::end},  {SIGVTALRM, Handling::end},
    {SIGPROF, Handling::end},     {SIGIO, Handling::end},    {SIGPWR, Handling::end},
    {SIGSYS, Handling::end},      {SIGTSTP, Handling::stop}, {SIGCONT, Handling::resume},
    {SIGWINCH, Handling::resize},
}};

// A stack for the handlers, so that a stack overflow still restores the terminal.
constexpr std::size_t SIGNAL_STACK_BYTES = std::size_t{64} * 1024;
alignas(16) char signal_stack[SIGNAL_STACK_BYTES];

struct HostState {
    volatile sig_atomic_t taken = 0;     // between take_over_terminal and give_back_terminal
    volatile sig_atomic_t active = 0;    // the terminal is in our modes right now
    volatile sig_atomic_t suspended = 0; // given back for SIGTSTP, not yet resumed
    volatile sig_atomic_t resized = 0;
    volatile sig_atomic_t resumed = 0;
    int input_fd = -1;
    int output_fd = -1;
    int wake_read = -1;
    int wake_write = -1;
    termios saved{};
    termios raw{};
    std::array<struct sigaction, NSIG> previous_actions{}; // by signal number
    std::array<bool, NSIG> installed{};
    stack_t previous_stack{};
    bool exit_hook_installed = false;
};
HostState host;

// write() until done; a handler may use it.
void write_fully(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return; // nobody is reading: what could be restored, was
        }
    }
}

void wake() {
    const char byte = 0;
    [[maybe_unused]] const ssize_t ignored = ::write(host.wake_write, &byte, 1);
}

// Both of these are async-signal-safe.
void restore_now() {
    if (host.active == 0) {
        return;
    }
    host.active = 0;
    write_fully(host.output_fd, RESTORE_SEQUENCE);
    ::tcsetattr(host.input_fd, TCSANOW, &host.saved);
}

void enter_now() {
    ::tcsetattr(host.input_fd, TCSANOW, &host.raw);
    write_fully(host.output_fd, ENTER_SEQUENCE);
    host.active = 1;
}

void on_end_signal(int number) {
    restore_now();
    // The handler was reset to the default on entry (SA_RESETHAND) and the signal is not
    // blocked (SA_NODEFER): raising it again ends the process the way the signal would have.
    ::raise(number);
}

void on_stop_signal(int number) {
    const int saved_errno = errno;
    restore_now();
    host.suspended = 1;

    struct sigaction stop_default {};
    stop_default.sa_handler = SIG_DFL;
    sigemptyset(&stop_default.sa_mask);
    struct sigaction ours {};
    ::sigaction(number, &stop_default, &ours);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, number);
    ::sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    ::raise(number); // stops here until SIGCONT
    ::sigprocmask(SIG_BLOCK, &just_this, nullptr);
    ::sigaction(number, &ours, nullptr);

    if (host.taken != 0 && host.suspended != 0) {
        host.suspended = 0;
        enter_now();
    }
    host.resumed = 1;
    wake();
    errno = saved_errno;
}

void on_resume_signal(int) {
    const int saved_errno = errno;
    if (host.taken != 0) {
        if (host.suspended != 0) {
            host.suspended = 0;
            enter_now();
        } else {
            // Stopped by SIGSTOP, which cannot be caught: a shell may have set its own modes.
            ::tcsetattr(host.input_fd, TCSANOW, &host.raw);
        }
        host.resumed = 1;
        wake();
    }
    errno = saved_errno;
}

void on_resize_signal(int) {
    const int saved_errno = errno;
    host.resized = 1;
    wake();
    errno = saved_errno;
}

// Moves a descriptor above the standard three, so that a closed stderr is never our pipe.
int above_standard_fds(int fd) {
    if (fd > STDERR_FILENO) {
        return fd;
    }
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    return moved;
}

bool open_wake_pipe() {
    std::array<int, 2> fds{};
    if (::pipe2(fds.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    host.wake_read = above_standard_fds(fds[0]);
    host.wake_write = above_standard_fds(fds[1]);
    return host.wake_read >= 0 && host.wake_write >= 0;
}

void close_wake_pipe() {
    for (int* fd : {&host.wake_read, &host.wake_write}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
}

void install(int number, Handling handling) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK;
    switch (handling) {
    case Handling::end:
        action.sa_handler = on_end_signal;
        action.sa_flags |= SA_RESETHAND | SA_NODEFER;
        break;
    case Handling::stop:
        action.sa_handler = on_stop_signal;
        // The stop handler re-enters the terminal itself; SIGCONT waits until it is done.
        sigaddset(&action.sa_mask, SIGCONT);
        sigaddset(&action.sa_mask, SIGWINCH);
        action.sa_flags |= SA_RESTART;
        break;
    case Handling::resume:
        action.sa_handler = on_resume_signal;
        action.sa_flags |= SA_RESTART;
        break;
    case Handling::resize:
        action.sa_handler = on_resize_signal;
        action.sa_flags |= SA_RESTART;
        break;
    }
    host.installed[static_cast<std::size_t>(number)] =
        ::sigaction(number, &action, &host.previous_actions[static_cast<std::size_t>(number)]) == 0;
}

void install_handlers() {
    stack_t stack{};
    stack.ss_sp = signal_stack;
    stack.ss_size = sizeof signal_stack;
    ::sigaltstack(&stack, &host.previous_stack);

    for (const HandledSignal& handled : HANDLED_SIGNALS) {
        install(handled.number, handled.handling);
    }
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) {
        install(number, Handling::end);
    }
}

void remove_handlers() {
    for (std::size_t number = 0; number < host.installed.size(); ++number) {
        if (host.installed[number]) {
            ::sigaction(static_cast<int>(number), &host.previous_actions[number], nullptr);
            host.installed[number] = false;
        }
    }
    ::sigaltstack(&host.previous_stack, nullptr);
}

termios raw_mode(const termios& saved) {
    termios raw = saved;
    raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    // No ISIG: Ctrl+C, Ctrl+Z and Ctrl+\ arrive as bytes, and the key decoder decides.
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    // read() returns at once with what is there; waiting is poll's business.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    return raw;
}

} // namespace

bool take_over_terminal(int input_fd, int output_fd, std::string& why_not) {
    if (host.taken != 0) {
        why_not = "the terminal is already in use by this reader";
        return false;
    }
    termios saved{};
    if (::tcgetattr(input_fd, &saved) != 0) {
        why_not = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
        return false;
    }
    if (!open_wake_pipe()) {
        why_not = std::string("cannot create a pipe: ") + std::strerror(errno);
        close_wake_pipe();
        return false;
    }
    host.input_fd = input_fd;
    host.output_fd = output_fd;
    host.saved = saved;
    host.raw = raw_mode(saved);
    host.resized = 0;
    host.resumed = 0;
    host.suspended = 0;

    // Handlers first, so that no signal can leave the terminal half set.
    host.taken = 1;
    install_handlers();
    if (!host.exit_hook_installed) {
        std::atexit(give_back_terminal);
        host.exit_hook_installed = true;
    }
    // Signals wait while the terminal changes hands: a handler must find it either untouched or
    // wholly taken over, never raw or on the alternate screen with nothing marked to restore.
    sigset_t every{};
    sigset_t before{};
    sigfillset(&every);
    ::sigprocmask(SIG_BLOCK, &every, &before);
    if (::tcsetattr(input_fd, TCSANOW, &host.raw) != 0) {
        why_not = std::string("cannot set the terminal to raw input: ") + std::strerror(errno);
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        give_back_terminal();
        return false;
    }
    write_fully(output_fd, ENTER_SEQUENCE);
    host.active = 1;
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    return true;
}

void give_back_terminal() {
    if (host.taken == 0) {
        return;
    }
    restore_now();
    host.taken = 0;
    remove_handlers();
    close_wake_pipe();
}

int host_wake_fd() {
    return host.wake_read;
}

HostEvents take_host_events() {
    std::array<char, 64> drain{};
    while (host.wake_read >= 0 && ::read(host.wake_read, drain.data(), drain.size()) > 0) {
    }
    HostEvents events{};
    events.resized = host.resized != 0;
    events.resumed = host.resumed != 0;
    host.resized = 0;
    host.resumed = 0;
    return events;
}

TerminalSize host_terminal_size() {
    winsize size{};
    if (host.output_fd >= 0 && ::ioctl(host.output_fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 &&
        size.ws_row > 0) {
        return {size.ws_col, size.ws_row};
    }
    return {TEXT_COLUMNS, TEXT_ROWS};
}

} // namespace textzine::terminal
