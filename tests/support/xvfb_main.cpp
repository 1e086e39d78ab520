// xvfb_main.cpp -- textzine-xvfb: an X server of its own for a command, or for as long as asked
//
//   textzine-xvfb [--screen WxHxD] -- <command> [<argument>...]
//       runs the command with DISPLAY set to a fresh Xvfb, and exits with the command's status
//   textzine-xvfb [--screen WxHxD]
//       prints the display (":N") on a line of its own, and keeps the server until standard
//       input ends
//
// For the scripts that measure the reader as a whole process, so that they start X servers the
// way the tests do.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/xvfb_server.h"

namespace {

using namespace textzine::testing;

constexpr int USAGE = 2;
constexpr int NO_SERVER = 1;

volatile sig_atomic_t stopping = 0;

void stop(int) {
    stopping = 1;
}

int usage() {
    std::fputs("usage: textzine-xvfb [--screen WxHxD] [-- <command> [<argument>...]]\n", stderr);
    return USAGE;
}

} // namespace

int main(int argc, char** argv) {
    std::string screen = "1024x768x24";
    std::vector<std::string> command;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--screen" && i + 1 < argc) {
            screen = argv[++i];
        } else if (argument == "--") {
            command.assign(argv + i + 1, argv + argc);
            break;
        } else {
            return usage();
        }
    }
    // A signal ends the command and the server with this program, not this program alone.
    struct sigaction action {};
    action.sa_handler = stop;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }

    const XvfbServer server(screen);
    if (!server.started()) {
        std::fputs("textzine-xvfb: Xvfb did not start\n", stderr);
        return NO_SERVER;
    }
    if (command.empty()) {
        std::printf("%s\n", server.display().c_str());
        std::fflush(stdout);
        char byte = 0;
        while (stopping == 0 && ::read(STDIN_FILENO, &byte, 1) > 0) {
        }
        return 0;
    }
    if (command[0].find('/') == std::string::npos) {
        command[0] = find_tool(command[0]).value_or(command[0]).string();
    }
    Launch launch{command, own_env({"DISPLAY=" + server.display()})};
    launch.in = launch.out = launch.err = Stream::inherited;
    Process process(launch);
    while (stopping == 0 && process.running()) {
        std::this_thread::sleep_for(50ms);
    }
    process.kill();
    return process.wait().status();
}
