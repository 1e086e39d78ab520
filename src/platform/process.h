// process.h -- the process services: the command tail, hardening, and the last word on exit
#pragma once

#include <cstddef>
#include <string>

namespace textzine {

// The length of the command tail that a PC would have seen: 0 without arguments, otherwise the
// arguments with a blank before each, so that even a single empty argument counts.
std::size_t command_tail_length(int argc, const char* const* argv);

// Release builds: no core dumps, and no attaching by other unprivileged processes.
void make_process_non_dumpable();

// A one-line message that is written to stderr as the very last thing the process does, after a
// back end has put the host's display back.
void set_exit_message(std::string line);
const std::string& exit_message();
void write_exit_message_at_exit();

} // namespace textzine
