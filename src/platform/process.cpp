// process.cpp -- process set-up, command tail, non-dumpable process, the last words on exit
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace textzine {

namespace {

// Text that a signal handler may write out at any moment while the process adds to it. It is
// kept in a block whose length grows only once the bytes are in place; a full block is replaced
// by one twice its size. A replaced block is kept for good, since a handler may be writing it out
// at that moment (all blocks together come to at most twice the text).
class HandlerText {
  public:
    void append(std::string_view bytes) {
        Block* block = current_.load();
        const std::size_t length = block != nullptr ? block->length.load() : 0;
        if (block == nullptr || block->capacity - length < bytes.size()) {
            std::size_t capacity = block != nullptr ? block->capacity : 256;
            while (capacity - length < bytes.size()) {
                capacity *= 2;
            }
            blocks_.push_back(std::make_unique<Block>(capacity));
            Block* bigger = blocks_.back().get();
            if (length > 0) {
                std::memcpy(bigger->bytes.get(), block->bytes.get(), length);
            }
            bigger->length.store(length);
            current_.store(bigger);
            block = bigger;
        }
        std::memcpy(block->bytes.get() + length, bytes.data(), bytes.size());
        block->length.store(length + bytes.size());
    }

    void clear() {
        if (Block* block = current_.load()) {
            block->length.store(0);
        }
    }

    // Async-signal-safe.
    void write_to(int fd) const {
        const Block* block = current_.load();
        if (block == nullptr) {
            return;
        }
        const char* bytes = block->bytes.get();
        std::size_t left = block->length.load();
        while (left > 0) {
            const ssize_t n = ::write(fd, bytes, left);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return;
            }
            bytes += n;
            left -= static_cast<std::size_t>(n);
        }
    }

  private:
    struct Block {
        explicit Block(std::size_t size) : bytes(std::make_unique<char[]>(size)), capacity(size) {}
        std::unique_ptr<char[]> bytes;
        std::size_t capacity;
        std::atomic<std::size_t> length{0};
    };
    std::atomic<Block*> current_{nullptr};
    std::vector<std::unique_ptr<Block>> blocks_;
};

// What stderr gets as the process ends: the reports, in order, then the exit message.
struct LastWords {
    HandlerText reports;
    HandlerText message_text;
    std::string message;
    // Where the process started with stderr closed, the number is some other file's by the end.
    bool stderr_open = true;
    std::atomic<bool> written{false};
};
LastWords& last_words() {
    // Never destroyed: a signal may come while the process runs its exit handlers and destroys
    // its statics, and its handler still writes these.
    static LastWords& words = *new LastWords;
    return words;
}

// Ends the process as the signal's default action would, once the last words are written. The
// handler was reset to the default on entry (SA_RESETHAND) and the signal is not blocked
// (SA_NODEFER), so raising it again does.
void on_ending_signal(int number) {
    write_last_words();
    ::raise(number);
}

#if defined(SIGXFSZ)
// Ends the process as SIGXFSZ's default action would, unless the write limit sent it.
void on_file_size_signal(int number, siginfo_t* info, void*) {
    if (file_size_limit_reached(info)) {
        return; // the write fails with EFBIG, as on a full disk
    }
    write_last_words();
    ::signal(number, SIG_DFL);
    ::raise(number);
}
#endif

// Installs the handler where the signal has its default action: one ignored from the start
// (nohup) stays ignored, and a handler already there (a sanitizer's) stays.
void install_where_default(int number) {
    struct sigaction current {};
    if (::sigaction(number, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) {
        return;
    }
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = on_ending_signal;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    ::sigaction(number, &action, nullptr);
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
    for (const int number : ENDING_SIGNALS) {
        install_where_default(number);
    }
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) {
        install_where_default(number);
    }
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
    LastWords& words = last_words();
    words.message_text.clear();
    if (!line.empty()) {
        words.message_text.append(line + "\n");
    }
    words.message = std::move(line);
}

const std::string& exit_message() {
    return last_words().message;
}

void add_exit_line(std::string line) {
    line.push_back('\n');
    last_words().reports.append(line);
}

void write_exit_message_at_exit() {
    last_words();
    std::atexit(write_last_words);
}

void write_last_words() {
    LastWords& words = last_words();
    if (!words.stderr_open || words.written.exchange(true)) {
        return;
    }
    // A job in the background writes them too, without being stopped for it where the terminal
    // stops background writers (TOSTOP): the kernel lets a writer through that blocks SIGTTOU.
    sigset_t stop_for_output{};
    sigset_t before{};
    sigemptyset(&stop_for_output);
    sigaddset(&stop_for_output, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &stop_for_output, &before);
    words.reports.write_to(STDERR_FILENO);
    words.message_text.write_to(STDERR_FILENO);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

} // namespace textzine
