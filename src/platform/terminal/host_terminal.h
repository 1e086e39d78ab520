// host_terminal.h -- taking the controlling terminal over, and giving it back on every way out
//
// What must be restored lives in one record for the whole process, because signal handlers
// must reach it. Everything a handler does is async-signal-safe: write() of a constant string,
// tcgetpgrp(), tcdrain(), tcsetattr(), sigaction() and raise().
//
// The terminal is changed only while the reader's job is in the foreground, as job control
// expects of every program: started in the background, the reader waits, stopped by the kernel
// as any job touching its terminal is, and takes the terminal over when brought to the
// foreground. A signal that ends it does so at once wherever it is, and restores the terminal
// only when it is the reader's to restore.
//
// The ways out, and what each leaves behind:
// - end_process, a normal exit (atexit) and the destructor: the terminal is restored;
// - every signal whose default action ends the process (SIGTERM, SIGHUP, SIGINT, SIGQUIT,
//   SIGUSR1, SIGALRM, SIGPIPE, the real-time signals...): restored, then the signal is raised
//   again with its default action, so the reader ends with the conventional status (128 + the
//   signal in a shell); on a stack of their own, so that even a stack overflow restores the
//   terminal before the default action (a core, where allowed);
// - SIGTSTP: restored, then stopped; SIGCONT takes the terminal over again (once in the
//   foreground) and asks for a whole repaint, as SIGWINCH does after a resize.
#pragma once

#include <string>

#include "platform/terminal/terminal_frame.h"

namespace textzine::terminal {

// What happened, besides input, since the last call to take_host_events.
struct HostEvents {
    bool resized = false; // SIGWINCH: the size may have changed
    bool resumed = false; // SIGCONT: the terminal was someone else's for a while
};

// Installs the signal handlers, waits (stopped) until the reader's job is in the foreground,
// then saves the terminal's settings, switches input to raw bytes and enters the alternate
// screen with the cursor hidden. Fails, with a one-line reason, when the terminal cannot be set,
// is already taken over, or can never be had (a job in the background of an orphaned group).
bool take_over_terminal(int input_fd, int output_fd, std::string& why_not);

// Gives back everything take_over_terminal changed; does nothing when nothing is taken over.
void give_back_terminal();

// Called before each frame: where the reader was put in the background while it ran (SIGSTOP,
// then bg), it waits, stopped, for the foreground, and takes the terminal again; the next
// take_host_events then says resumed. False when it can never have the terminal again.
bool hold_terminal();

// The read end of the self-pipe that the SIGWINCH and SIGCONT handlers write to, so that a
// waiting poll wakes; -1 when nothing is taken over.
int host_wake_fd();

// Empties the self-pipe and says what happened.
HostEvents take_host_events();

// The terminal's size now, 80x25 when the terminal does not say.
TerminalSize host_terminal_size();

} // namespace textzine::terminal
