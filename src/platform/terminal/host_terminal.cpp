// host_terminal.cpp -- raw mode, the alternate screen and the signal handlers that undo them
#include "platform/terminal/host_terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/process.h"
#include "platform/terminal/terminal_sequences.h"

namespace textzine::terminal {

namespace {

enum class Handling { end, file_size, stop, resume, resize, job_control };

struct HandledSignal {
    int number;
    Handling handling;
};
// Besides every signal whose default action ends the process (ENDING_SIGNALS and the real-time
// ones, below): the file size signal, and those of job control and resizing. The two that stop a
// job touching the terminal from the background keep their default action: waiting for the
// foreground relies on it.
constexpr std::array<HandledSignal, 6> HANDLED_SIGNALS = {{
    {SIGXFSZ, Handling::file_size},
    {SIGTSTP, Handling::stop},
    {SIGCONT, Handling::resume},
    {SIGWINCH, Handling::resize},
    {SIGTTOU, Handling::job_control},
    {SIGTTIN, Handling::job_control},
}};

// A stack for the handlers, so that a stack overflow still restores the terminal.
constexpr std::size_t SIGNAL_STACK_BYTES = std::size_t{64} * 1024;
alignas(16) char signal_stack[SIGNAL_STACK_BYTES];

struct HostState {
    volatile sig_atomic_t taken = 0;     // between take_over_terminal and give_back_terminal
    volatile sig_atomic_t active = 0;    // the terminal may be in our modes right now
    volatile sig_atomic_t suspended = 0; // given back for SIGTSTP, not yet taken again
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

// Everything below is async-signal-safe: tcgetpgrp(), getpgrp(), tcdrain(), tcsetattr(),
// write() and write_last_words().

// Whether this process's group may use the terminal now: it is the terminal's foreground group,
// or the terminal has none, or it is not this process's controlling terminal (then no job
// control applies to it).
bool in_foreground() {
    const pid_t foreground = ::tcgetpgrp(host.input_fd);
    return foreground <= 0 || foreground == ::getpgrp();
}

// Returns once this process's group is in the foreground. Until then the process is stopped by
// job control, as any job is that touches its terminal from the background: tcdrain() changes
// nothing, but from the background the kernel answers it by stopping the group with SIGTTOU
// (which must have its default action and not be blocked), and it takes up the call again once
// the group is continued. False where the group can never come to the foreground: the kernel
// then fails the call (EIO, an orphaned group) instead of stopping it.
bool wait_for_foreground() {
    while (!in_foreground()) {
        if (::tcdrain(host.input_fd) == 0) {
            if (!in_foreground()) {
                return true; // the kernel lets this group use the terminal as it is
            }
        } else if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

// Gives the terminal back, but only while it is ours: a job in the background leaves the
// terminal to the one in the foreground, and never stops here.
void restore_now() {
    if (host.active == 0) {
        return;
    }
    host.active = 0;
    if (!in_foreground()) {
        return;
    }
    write_fully(host.output_fd, RESTORE_SEQUENCE);
    ::tcsetattr(host.input_fd, TCSANOW, &host.saved);
}

// Takes the terminal over; in the foreground only. Marked first, so that a signal from here on
// finds something to restore.
bool enter_now() {
    host.active = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (::tcsetattr(host.input_fd, TCSANOW, &host.raw) != 0) {
        host.active = 0;
        return false;
    }
    write_fully(host.output_fd, ENTER_SEQUENCE);
    return true;
}

// The signals that change how the terminal is held wait while it changes hands.
class HandOverSignalsHeld {
  public:
    HandOverSignalsHeld() {
        sigset_t held{};
        sigemptyset(&held);
        for (const int number : {SIGTSTP, SIGCONT, SIGWINCH}) {
            sigaddset(&held, number);
        }
        ::sigprocmask(SIG_BLOCK, &held, &before_);
    }
    ~HandOverSignalsHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
    HandOverSignalsHeld(const HandOverSignalsHeld&) = delete;
    HandOverSignalsHeld& operator=(const HandOverSignalsHeld&) = delete;

  private:
    sigset_t before_{};
};

void on_end_signal(int number) {
    restore_now();
    write_last_words(); // after the terminal is given back, as at an exit
    // The handler was reset to the default on entry (SA_RESETHAND) and the signal is not
    // blocked (SA_NODEFER): raising it again ends the process the way the signal would have.
    ::raise(number);
}

// SIGXFSZ is also the kernel's word for a write past the file size limit, which fails like a
// full disk and must not end the reader; from anyone else it ends the reader as the others do.
void on_file_size_signal(int number, siginfo_t* info, void*) {
    if (file_size_limit_reached(info)) {
        return;
    }
    restore_now();
    write_last_words();
    ::signal(number, SIG_DFL);
    ::raise(number);
}

void on_stop_signal(int number) {
    const int saved_errno = errno;
    const bool was_active = host.active != 0;
    restore_now();
    if (was_active) {
        host.suspended = 1;
    }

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

    // Continued in the foreground (fg), the reader takes the terminal again at once; continued
    // in the background (bg), it waits for the foreground first, stopped as any job would be.
    // A signal that ends the process may come meanwhile: it is not blocked here.
    if (host.taken != 0 && host.suspended != 0 && wait_for_foreground()) {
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
        // Stopped by SIGSTOP, which cannot be caught, while the terminal was ours: the shell
        // may have set its own modes meanwhile. In the background the terminal is left alone;
        // the next frame waits for the foreground (hold_terminal).
        if (host.active != 0 && in_foreground()) {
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
    // A signal that ends the process but was ignored from the start (nohup) stays ignored.
    struct sigaction current {};
    if (handling == Handling::end && ::sigaction(number, nullptr, &current) == 0 &&
        current.sa_handler == SIG_IGN) {
        return;
    }
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK;
    switch (handling) {
    case Handling::end:
        action.sa_handler = on_end_signal;
        action.sa_flags |= SA_RESETHAND | SA_NODEFER;
        break;
    case Handling::file_size:
        action.sa_sigaction = on_file_size_signal;
        action.sa_flags |= SA_SIGINFO | SA_RESTART;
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
    case Handling::job_control:
        action.sa_handler = SIG_DFL;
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

    for (const int number : ENDING_SIGNALS) {
        install(number, Handling::end);
    }
    for (const HandledSignal& handled : HANDLED_SIGNALS) {
        install(handled.number, handled.handling);
    }
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) {
        install(number, Handling::end);
    }
    sigset_t job_control{};
    sigemptyset(&job_control);
    sigaddset(&job_control, SIGTTOU);
    sigaddset(&job_control, SIGTTIN);
    ::sigprocmask(SIG_UNBLOCK, &job_control, nullptr);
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
    termios settings{};
    if (::tcgetattr(input_fd, &settings) != 0) {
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
    host.active = 0;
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
    // Started in the background (`textzine &`, or by a script under timeout), the reader waits,
    // stopped, until its job is brought to the foreground. A signal that ends it meanwhile ends
    // it at once, with the terminal untouched.
    if (!wait_for_foreground()) {
        why_not = "the terminal belongs to another job, and this one can never be brought to the "
                  "foreground";
        give_back_terminal();
        return false;
    }
    // The settings to give back are the foreground's, read now: a shell reading its next line
    // while the job waited may have had the terminal in modes of its own.
    const HandOverSignalsHeld held;
    if (::tcgetattr(input_fd, &settings) != 0) {
        why_not = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
        give_back_terminal();
        return false;
    }
    host.saved = settings;
    host.raw = raw_mode(settings);
    if (!enter_now()) {
        why_not = std::string("cannot set the terminal to raw input: ") + std::strerror(errno);
        give_back_terminal();
        return false;
    }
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

bool hold_terminal() {
    if (host.taken == 0 || (host.suspended == 0 && in_foreground())) {
        return true;
    }
    // Put in the background while it ran (stopped by SIGSTOP, then continued with bg): the
    // reader waits for the foreground, then takes the terminal again and repaints.
    const HandOverSignalsHeld held;
    if (!wait_for_foreground()) {
        return false;
    }
    if (host.suspended != 0) {
        host.suspended = 0;
        enter_now();
    } else {
        ::tcsetattr(host.input_fd, TCSANOW, &host.raw);
    }
    host.resumed = 1;
    return true;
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
