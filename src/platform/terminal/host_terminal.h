// host_terminal.h -- taking the controlling terminal over, and giving it back on every way out
//
// What must be restored lives in one record for the whole process, because signal handlers
// must reach it. Everything a handler does is async-signal-safe: write() of a constant string,
// tcsetattr(), sigaction() and raise().
//
// The ways out, and what each leaves behind:
// - end_process, a normal exit (atexit) and the destructor: the terminal is restored;
// - every signal whose default action ends the process (SIGTERM, SIGHUP, SIGINT, SIGQUIT,
//   SIGUSR1, SIGALRM, SIGPIPE, the real-time signals...): restored, then the signal is raised
//   again with its default action, so the reader ends with the conventional status (128 + the
//   signal in a shell); on a stack of their own, so that even a stack overflow restores the
//   terminal before the default action (a core, where allowed);
// - SIGTSTP: restored, then stopped; SIGCONT takes the terminal over again and asks for a whole
//   repaint, as SIGWINCH does after a resize.
#pragma once

#include <string>

#include "platform/terminal/terminal_frame.h"

namespace textzine::terminal {

// What happened, besides input, since the last call to take_host_events.
struct HostEvents {
    bool resized = false; // SIGWINCH: the size may have changed
    bool resumed = false; // SIGCONT: the terminal was someone else's for a while
};

// Saves the terminal's settings, switches input to raw bytes, enters the alternate screen with
// the cursor hidden and installs the signal handlers. Fails, with a one-line reason, when the
// terminal cannot be set or is already taken over.
bool take_over_terminal(int input_fd, int output_fd, std::string& why_not);

// Gives back everything take_over_terminal changed; does nothing when nothing is taken over.
void give_back_terminal();

// The read end of the self-pipe that the SIGWINCH and SIGCONT handlers write to, so that a
// waiting poll wakes; -1 when nothing is taken over.
int host_wake_fd();

// Empties the self-pipe and says what happened.
HostEvents take_host_events();

// The terminal's size now, 80x25 when the terminal does not say.
TerminalSize host_terminal_size();

} // namespace textzine::terminal
