// process.h -- the process services: set-up, the command tail, hardening, the last word on exit
#pragma once

#include <signal.h>

#include <array>
#include <cstddef>
#include <string>

namespace textzine {

// Every signal whose default action ends the process, but SIGXFSZ (which is also the kernel's
// word for a write past the file size limit) and SIGKILL; and every real-time signal,
// SIGRTMIN to SIGRTMAX.
inline constexpr std::array<int, 21> ENDING_SIGNALS = {
    SIGHUP,    SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
    SIGFPE,    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
    SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};

// What the process settles with its host once, at the start of main, before a back end opens:
// - a write past RLIMIT_FSIZE (an export, a screenshot) fails like a full disk instead of ending
//   the reader; SIGXFSZ sent by another process still ends it, as by default;
// - every other signal that ends the process by default, and has its default action, writes the
//   last words (write_last_words) first; a back end that holds the host's display (the terminal)
//   replaces these handlers with its own, which also give the display back first;
// - whether stderr is open, so that the last words at exit never go to a file that took its
//   number since;
// - an empty X compose table (XCOMPOSEFILE, unless the user set one): the reader takes keys by
//   position and never composes text, yet the X input method that SDL opens would otherwise make
//   Xlib parse the locale's whole table, about half of the window's start-up.
void set_up_process();

// The first part of set_up_process alone, for a program that needs nothing else of it (the
// press): a write past RLIMIT_FSIZE fails with EFBIG, like a full disk, instead of ending the
// process, so that the writer can remove what it left and say why.
void let_file_size_limit_fail_writes();

// Whether a SIGXFSZ was the kernel's word that this process wrote past its file size limit.
bool file_size_limit_reached(const siginfo_t* info);

// The length of the command tail that a PC would have seen: 0 without arguments, otherwise the
// arguments with a blank before each, so that even a single empty argument counts.
std::size_t command_tail_length(int argc, const char* const* argv);

// Release builds: no core dumps, and no attaching by other unprivileged processes.
void make_process_non_dumpable();

// A one-line message that is written to stderr as the very last thing the process does, after a
// back end has put the host's display back. A host without stderr (the page) shows it itself.
void set_exit_message(std::string line);
const std::string& exit_message();
// A line of report written at exit in the same way, before the exit message; in the order added.
void add_exit_line(std::string line);
// Has the process write its last words when it exits.
void write_exit_message_at_exit();
// Writes the report lines, then the exit message, to stderr (where it was open at the start),
// once in the process's life: whichever comes first of the exit and a signal that ends the
// process writes them, and any later call writes nothing. Async-signal-safe: the lines are kept
// as bytes ready to write as they are added.
void write_last_words();

} // namespace textzine
