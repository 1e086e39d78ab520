// process_support.h -- the real reader in a tmux pane or an X server, and what its export writes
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

namespace textzine::reliability {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using namespace testing;

// What exporting the fixture's article of this section and entry writes: its text with CR in
// column 79 of every line and LF in column 0 of every line but the first.
std::string fixture_export(std::size_t section, std::size_t entry);

// A private tmux server with one 80x25 pane that runs the command. A shell around the command
// writes its exit status to a file: tmux itself does not always reap a pane's process.
class TmuxPane {
  public:
    TmuxPane(const std::vector<std::string>& command, const fs::path& dir);
    ~TmuxPane();
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    bool started() const { return started_; }
    // The pane's text, 25 lines.
    std::string screen() const;
    bool wait_for_screen(const std::function<bool(const std::string&)>& done,
                         std::chrono::milliseconds timeout = PROCESS_TIMEOUT) const;
    // tmux key names: Enter, Escape, PageDown, Right, p ...
    void keys(const std::vector<std::string>& names) const;
    // Bytes typed into the pane as they are, however many.
    void paste(const std::string& bytes) const;
    // The command's process.
    pid_t command_pid() const;
    // The command's exit status once it has ended, or nothing at the timeout.
    std::optional<int> exit_status(std::chrono::milliseconds timeout = PROCESS_TIMEOUT) const;

  private:
    std::string tmux(const std::vector<std::string>& arguments) const;

    TempFolder home_{"textzine-tmux"};
    fs::path socket_;
    fs::path status_;
    bool started_ = false;
};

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
