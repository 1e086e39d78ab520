// process_support.h -- the real reader in an X server, and what its export writes
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_folder.h"
#include "support/tmux_pane.h"

namespace textzine::reliability {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using namespace testing;

// What exporting the fixture's article of this section and entry writes: its text with CR in
// column 79 of every line and LF in column 0 of every line but the first.
std::string fixture_export(std::size_t section, std::size_t entry);

// A private Xvfb server on a display number of its own; stopped when destroyed.
class XvfbServer {
  public:
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool started() const { return !display_.empty(); }
    // ":N", for DISPLAY.
    const std::string& display() const { return display_; }
    // Ends the server at once, as a crash of the X server would.
    void kill();
    // xdotool with DISPLAY set to this server; yields its output.
    std::string xdotool(const std::vector<std::string>& arguments,
                        std::chrono::milliseconds timeout = 20s) const;
    // The id of the first window that the process maps, or empty at the timeout.
    std::string wait_for_window(pid_t pid, std::chrono::milliseconds timeout = 20s) const;

  private:
    pid_t pid_ = -1;
    std::string display_;
};

} // namespace textzine::reliability
