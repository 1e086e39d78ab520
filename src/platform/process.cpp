// process.cpp -- process set-up, command tail, non-dumpable process, exit message
#include "platform/process.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace textzine {

namespace {
std::string& pending_exit_message() {
    static std::string message;
    return message;
}
} // namespace

void set_up_process() {
#if defined(SIGXFSZ)
    std::signal(SIGXFSZ, SIG_IGN);
#endif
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
    pending_exit_message() = std::move(line);
}

const std::string& exit_message() {
    return pending_exit_message();
}

void write_exit_message_at_exit() {
    // The message must outlive the handler: exit destroys statics and runs atexit handlers in
    // the reverse order of their registration, so the string is made before the handler is.
    pending_exit_message();
    std::atexit([] {
        const std::string& line = pending_exit_message();
        if (!line.empty()) {
            std::fprintf(stderr, "%s\n", line.c_str());
            std::fflush(stderr);
        }
    });
}

} // namespace textzine
