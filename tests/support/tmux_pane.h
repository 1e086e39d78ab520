// tmux_pane.h -- a real terminal: a tmux server of its own with one pane, driven as a person at
// the keyboard drives it, and read back cell by cell with the colours
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pc/text_mode.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace textzine::testing {

// One cell as tmux holds it: the glyph's UTF-8 bytes and its colours (nullopt: the default).
struct PaneCell {
    std::string glyph;
    std::optional<Rgb> foreground;
    std::optional<Rgb> background;
};
using PaneGrid = std::vector<std::vector<PaneCell>>;

// A private tmux server, on a socket of its own, with one pane that runs the command in the
// folder: a program with its arguments, or {"/bin/sh"} for a shell to type into. A shell around
// the command writes its exit status to a file: tmux itself does not always reap a pane's process.
class TmuxPane {
  public:
    TmuxPane(const std::vector<std::string>& command, const std::filesystem::path& folder,
             unsigned columns = TEXT_COLUMNS, unsigned rows = TEXT_ROWS);
    ~TmuxPane();
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    // Whether the server and its pane came up (tmux is there, and it started).
    bool started() const { return started_; }
    // Runs a tmux command against this server; yields what it printed.
    std::string tmux(const std::vector<std::string>& arguments) const;

    // Presses keys by tmux's names: Enter, Escape, Down, NPage, Space, q...
    void keys(const std::vector<std::string>& names) const;
    // Types a line into the shell, and Enter.
    void type_line(const std::string& line) const;
    // Bytes typed into the pane as they are, however many.
    void paste(const std::string& bytes) const;

    // The pane's text, a line a row.
    std::string text() const;
    // The pane's cells, with their colours.
    PaneGrid cells() const;
    // A pane format such as #{alternate_on}.
    std::string format(const std::string& format) const;

    // Waits until the pane's text holds `part`, or the predicate holds on it; false at the
    // timeout.
    bool wait_for_text(const std::string& part,
                       std::chrono::milliseconds timeout = PROCESS_TIMEOUT) const;
    bool wait_for_text(const std::function<bool(const std::string&)>& done,
                       std::chrono::milliseconds timeout = PROCESS_TIMEOUT) const;
    // Waits until the pane shows the screen, glyph and colours in every cell, with its top left
    // cell at row `top`, column `left` of the pane. Yields how they still differ at the timeout,
    // a few lines a person can read; empty once the pane shows it.
    std::string wait_for_screen(const TextScreen& screen,
                                std::chrono::milliseconds timeout = PROCESS_TIMEOUT,
                                std::size_t top = 0, std::size_t left = 0) const;
    // Waits until the shell in the pane answers; false at the timeout.
    bool wait_for_shell() const;

    // The command's process.
    pid_t command_pid() const;
    // The command's exit status once it has ended, or nothing at the timeout.
    std::optional<int> exit_status(std::chrono::milliseconds timeout = PROCESS_TIMEOUT) const;

  private:
    TempFolder home_{"textzine-tmux"};
    std::filesystem::path tmux_;
    std::filesystem::path socket_;
    std::filesystem::path status_;
    bool started_ = false;
};

// How the pane, from row `top` and column `left`, differs from a text screen, glyphs and
// colours; empty when every cell shows the right glyph in the right colours.
std::string differences(const PaneGrid& pane, const TextScreen& screen, std::size_t top = 0,
                        std::size_t left = 0);

} // namespace textzine::testing
