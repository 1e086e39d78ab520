// tmux_session.h -- a real tmux server on a socket of its own, driven like a person at a terminal
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/video_memory.h"

namespace textzine::testing {

// One cell as tmux holds it: the glyph's UTF-8 bytes and its colours (nullopt: the default).
struct PaneCell {
    std::string glyph;
    std::optional<Rgb> foreground;
    std::optional<Rgb> background;
};
using PaneGrid = std::vector<std::vector<PaneCell>>;

class TmuxSession {
  public:
    // Starts a shell in a window of the given size, in `folder`, where the socket lives too.
    TmuxSession(const std::filesystem::path& folder, unsigned columns, unsigned rows);
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // Runs a tmux command against this server; yields what it printed.
    std::string tmux(const std::string& arguments) const;
    // Types a line into the shell.
    void type_line(const std::string& line) const;
    // Presses keys by tmux's names (Enter, Escape, Down, NPage, q...).
    void press(const std::string& keys) const;
    // A pane format such as #{alternate_on}.
    std::string pane_format(const std::string& format) const;
    // The pane's cells, with colours.
    PaneGrid capture() const;
    // The pane's text alone.
    std::string capture_text() const;
    // Waits until the shell in the pane answers; false on timeout.
    bool wait_for_shell() const;
    // Waits until the pane's text contains `text`; false on timeout.
    bool wait_for_text(const std::string& text,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  private:
    std::string socket_;
};

// Reads the output of capture-pane -p -e -N.
PaneGrid parse_capture(const std::string& captured);

// How the pane differs from a text screen, glyphs and colours, as a few lines a person can read;
// empty when every cell shows the right glyph in the right colours.
std::string differences(const PaneGrid& pane, const TextScreen& screen);

} // namespace textzine::testing
