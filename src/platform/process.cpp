// process.cpp -- process set-up, command tail, non-dumpable process, the last words on exit
#include "platform/process.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <vector>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace textzine {

namespace {

#if defined(SIGXFSZ)
// Ends the process as SIGXFSZ's default action would, unless the write limit sent it.
void on_file_size_signal(int number, siginfo_t* info, void*) {
    if (file_size_limit_reached(info)) {
        return; // the write fails with EFBIG, as on a full disk
    }
    ::signal(number, SIG_DFL);
    ::raise(number);
}
#endif

// What stderr gets as the process ends: the reports, in order, then the exit message.
struct LastWords {
    std::vector<std::string> reports;
    std::string message;
    // Where the process started with stderr closed, the number is some other file's by the end.
    bool stderr_open = true;
};
LastWords& last_words() {
    static LastWords words;
    return words;
}
} // namespace

bool file_size_limit_reached(const siginfo_t* info) {
    // The kernel signals a write past RLIMIT_FSIZE as if the writer had sent SIGXFSZ to itself
    // with kill(); raise() and other processes' kill() are told apart by their code or pid.
    return info != nullptr && info->si_code == SI_USER && info->si_pid == ::getpid();
}

void let_file_size_limit_fail_writes() {
#if defined(SIGXFSZ)
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_sigaction = on_file_size_signal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    ::sigaction(SIGXFSZ, &action, nullptr);
#endif
}

void set_up_process() {
    last_words().stderr_open = fcntl(STDERR_FILENO, F_GETFD) != -1;
    let_file_size_limit_fail_writes();
    setenv("XCOMPOSEFILE", "/dev/null", 0);
}

std::size_t command_tail_length(int argc, const char* const* argv) {
    std::size_t length = 0;
    for (int i = 1; i < argc; ++i) {
        length += 1 + std::strlen(argv[i]);
    }
    return length;
}

void make_process_non_dumpable() {
#if defined(TEXTZINE_NON_DUMPABLE) && defined(__linux__)
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

void set_exit_message(std::string line) {
    last_words().message = std::move(line);
}

const std::string& exit_message() {
    return last_words().message;
}

void add_exit_line(std::string line) {
    last_words().reports.push_back(std::move(line));
}

void write_exit_message_at_exit() {
    // The message must outlive the handler: exit destroys statics and runs atexit handlers in
    // the reverse order of their registration, so the record is made before the handler is.
    last_words();
    std::atexit([] {
        const LastWords& words = last_words();
        if (!words.stderr_open) {
            return;
        }
        for (const std::string& line : words.reports) {
            std::fprintf(stderr, "%s\n", line.c_str());
        }
        if (!words.message.empty()) {
            std::fprintf(stderr, "%s\n", words.message.c_str());
        }
        std::fflush(stderr);
    });
}

} // namespace textzine
