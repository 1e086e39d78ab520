// tmux_pane.cpp -- tmux commands, and a reader of the cells tmux captures
#include "support/tmux_pane.h"

#include <cctype>
#include <cstdio>
#include <sstream>
#include <thread>

#include "pc/cp437.h"

namespace textzine::testing {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Runs a command in a tmux server of its own and checks what a terminal really shows for it. The
// constructor starts the server, and each later call is a separate tmux client that reaches it
// through the same socket. Captured output becomes a grid of cells, which differences() compares
// with a text screen. The waits test their condition first, then the deadline, then sleep, so one
// that already holds succeeds even with a zero timeout. The command's exit status comes through a
// file, not through tmux.
constexpr std::chrono::milliseconds POLL_STEP = 20ms;
constexpr std::chrono::milliseconds TMUX_TIMEOUT = 20s;
constexpr int REPORTED_DIFFERENCES = 8;

// Applies one SGR sequence's numbers to the current colours.
void apply_sgr(const std::vector<unsigned>& numbers, std::optional<Rgb>& foreground,
               std::optional<Rgb>& background) {
    // Numbers apply from left to right, so a later one overrides an earlier one. Those without a
    // branch, such as 1 for bold, leave the colours alone.
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const unsigned n = numbers[i];
        if (n == 0) {
            foreground.reset();
            background.reset();
        } else if (n == 39) {
            foreground.reset();
        } else if (n == 49) {
            background.reset();
        } else if ((n == 38 || n == 48) && i + 4 < numbers.size() && numbers[i + 1] == 2) {
            const Rgb colour{static_cast<std::uint8_t>(numbers[i + 2]),
                             static_cast<std::uint8_t>(numbers[i + 3]),
                             static_cast<std::uint8_t>(numbers[i + 4])};
            (n == 38 ? foreground : background) = colour;
            // The loop's own ++i takes the fifth step. In 38;2;0;170;39 the colour's parts would
            // otherwise be read as codes: 0 as a full reset and 39 as the default foreground.
            i += 4;
        } else if ((n == 38 || n == 48) && i + 2 < numbers.size() && numbers[i + 1] == 5) {
            i += 2; // an indexed colour: not what these tests send
        }
    }
}

// Reads the output of capture-pane -p -e -N.
PaneGrid parse_capture(const std::string& captured) {
    // Starting with one row keeps grid.back() valid before the first newline.
    PaneGrid grid(1);
    // The colours live outside the loop because they hold from cell to cell, and across line ends,
    // until another sequence changes them.
    std::optional<Rgb> foreground;
    std::optional<Rgb> background;
    for (std::size_t at = 0; at < captured.size();) {
        const auto byte = static_cast<unsigned char>(captured[at]);
        if (byte == '\n') {
            grid.emplace_back();
            ++at;
        } else if (byte == 0x1B && at + 1 < captured.size() && captured[at + 1] == '[') {
            // The initial 0 makes a bare ESC[m parse as {0}, a reset, and an empty parameter count
            // as 0.
            std::vector<unsigned> numbers(1, 0);
            at += 2;
            while (at < captured.size() &&
                   (std::isdigit(static_cast<unsigned char>(captured[at])) || captured[at] == ';' ||
                    captured[at] == ':')) {
                if (captured[at] == ';' || captured[at] == ':') {
                    numbers.push_back(0);
                } else {
                    numbers.back() =
                        numbers.back() * 10 + static_cast<unsigned>(captured[at] - '0');
                }
                ++at;
            }
            if (at < captured.size() && captured[at] == 'm') {
                apply_sgr(numbers, foreground, background);
            }
            // Steps over the final letter, whatever it is, so sequences other than m are consumed
            // without becoming cells.
            ++at;
        } else {
            // The lead byte tells the length of the UTF-8 sequence: '║' is E2 95 91, and E2 lies
            // below F0, so three bytes make one cell.
            const std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
            grid.back().push_back({captured.substr(at, length), foreground, background});
            at += length;
        }
    }
    // The newline after the last line opens a row that nothing fills; only that one is dropped, so
    // empty rows further up keep their place.
    if (!grid.empty() && grid.back().empty()) {
        grid.pop_back();
    }
    return grid;
}

std::string colour_hex(std::optional<Rgb> colour) {
    if (!colour) {
        return "default";
    }
    // Six hex digits and the terminating null need seven bytes.
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", colour->r, colour->g, colour->b);
    return text;
}

} // namespace

// home_ is declared before socket_ and status_, so it exists when their paths are built from it.
// Without tmux the constructor returns early and started_ stays false.
TmuxPane::TmuxPane(const std::vector<std::string>& command, const fs::path& folder,
                   unsigned columns, unsigned rows)
    : socket_(home_ / "socket"), status_(home_ / "status") {
    const std::optional<fs::path> tmux = find_tool("tmux");
    if (!tmux) {
        return;
    }
    tmux_ = *tmux;
    // remain-on-exit keeps the pane after its command ends, so the last screen can still be
    // captured.
    const fs::path config = home_ / "tmux.conf";
    // No status line, so that the pane has every row.
    write_file(config, "set -g status off\nset -g remain-on-exit on\nset -g history-limit 10\n");
    // In the sh -c script the word "sh" becomes $0 and the command's words $1 onwards. "$@" thus
    // runs them with their spaces and quotes intact, and $? is the command's own status.
    std::vector<std::string> arguments = {
        "-f",          config.string(),
        "new-session", "-d",
        "-x",          std::to_string(columns),
        "-y",          std::to_string(rows),
        "-c",          folder.string(),
        "--",          "/bin/sh",
        "-c",          "\"$@\"; echo $? >\"" + status_.string() + "\"",
        "sh"};
    arguments.insert(arguments.end(), command.begin(), command.end());
    Launch launch{{tmux_.string(), "-u", "-S", socket_.string()}, clean_env(), home_.path()};
    launch.argv.insert(launch.argv.end(), arguments.begin(), arguments.end());
    started_ = run(launch, TMUX_TIMEOUT).exit_code == 0;
}

TmuxPane::~TmuxPane() {
    if (started_) {
        // The server runs detached from the client that started it, so it must be told to end;
        // home_, which holds its socket, is removed only after this body.
        tmux({"kill-server"});
    }
}

std::string TmuxPane::tmux(const std::vector<std::string>& arguments) const {
    Launch launch{{tmux_.string(), "-u", "-S", socket_.string()}, clean_env(), home_.path()};
    launch.argv.insert(launch.argv.end(), arguments.begin(), arguments.end());
    return run(launch, TMUX_TIMEOUT).out;
}

void TmuxPane::keys(const std::vector<std::string>& names) const {
    std::vector<std::string> arguments = {"send-keys", "-t", "0"};
    arguments.insert(arguments.end(), names.begin(), names.end());
    tmux(arguments);
}

void TmuxPane::type_line(const std::string& line) const {
    // With -l tmux types the line as characters, so a line reading "Down" is not taken for the
    // key; Enter has to be sent separately, by name.
    tmux({"send-keys", "-t", "0", "-l", line});
    keys({"Enter"});
}

// The bytes go through a file and a tmux buffer instead of the command line, whose length is
// limited. -r keeps line feeds from becoming carriage returns, and -d deletes the buffer once
// pasted.
void TmuxPane::paste(const std::string& bytes) const {
    const fs::path file = home_ / "paste";
    write_file(file, bytes);
    tmux({"load-buffer", "-b", "typed", file.string()});
    tmux({"paste-buffer", "-d", "-r", "-b", "typed", "-t", "0"});
}

std::string TmuxPane::text() const {
    return tmux({"capture-pane", "-p", "-t", "0"});
}

PaneGrid TmuxPane::cells() const {
    // -e adds the colour sequences, and -N keeps trailing spaces, without which blank cells at a
    // row's end would be missing from the grid.
    return parse_capture(tmux({"capture-pane", "-p", "-e", "-N", "-t", "0"}));
}

std::string TmuxPane::format(const std::string& format) const {
    std::string out = tmux({"display-message", "-p", "-t", "0", format});
    // The newline must go because command_pid puts the result into a path.
    while (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

bool TmuxPane::wait_for_text(const std::string& part, std::chrono::milliseconds timeout) const {
    return wait_for_text(
        [&part](const std::string& text) { return text.find(part) != std::string::npos; }, timeout);
}

bool TmuxPane::wait_for_text(const std::function<bool(const std::string&)>& done,
                             std::chrono::milliseconds timeout) const {
    const auto deadline = Clock::now() + timeout;
    while (!done(text())) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(POLL_STEP);
    }
    return true;
}

std::string TmuxPane::wait_for_screen(const TextScreen& screen, std::chrono::milliseconds timeout,
                                      std::size_t top, std::size_t left) const {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const std::string different = differences(cells(), screen, top, left);
        if (different.empty() || Clock::now() > deadline) {
            return different;
        }
        std::this_thread::sleep_for(POLL_STEP);
    }
}

bool TmuxPane::wait_for_shell() const {
    type_line("echo shell-$((40 + 2))"); // the answer is not in what was typed
    return wait_for_text("shell-42");
}

pid_t TmuxPane::command_pid() const {
    const std::string shell = format("#{pane_pid}");
    // The shell's one child.
    std::istringstream children(read_file("/proc/" + shell + "/task/" + shell + "/children"));
    // pid stays -1 when the list is empty, as it is once the command has ended.
    pid_t pid = -1;
    children >> pid;
    return pid;
}

std::optional<int> TmuxPane::exit_status(std::chrono::milliseconds timeout) const {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        std::istringstream written(read_file(status_));
        int status = -1;
        // A missing or still empty file fails to parse and is polled again; the shell creates the
        // file before echo writes the number.
        if (written >> status) {
            return status;
        }
        if (Clock::now() > deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(POLL_STEP);
    }
}

std::string differences(const PaneGrid& pane, const TextScreen& screen, std::size_t top,
                        std::size_t left) {
    std::ostringstream out;
    int reported = 0;
    for (std::size_t row = 0; row < TEXT_ROWS; ++row) {
        for (std::size_t column = 0; column < TEXT_COLUMNS; ++column) {
            const std::uint8_t character = screen[cell_offset(row, column)];
            const std::uint8_t attribute = screen[cell_offset(row, column) + 1];
            std::string glyph;
            append_utf8(glyph, cp437_display_char(character));
            const Rgb foreground = TEXT_COLOURS[attribute_foreground(attribute)];
            const Rgb background = TEXT_COLOURS[attribute_background(attribute)];
            const std::size_t pane_row = top + row;
            const std::size_t pane_column = left + column;
            // A pane smaller than the screen gives a null cell, which counts as a difference.
            const PaneCell* cell = pane_row < pane.size() && pane_column < pane[pane_row].size()
                                       ? &pane[pane_row][pane_column]
                                       : nullptr;
            // A cell in the default colour holds no value and so never equals an Rgb: even black
            // must have been set explicitly.
            const bool same = cell != nullptr && cell->glyph == glyph &&
                              cell->foreground == foreground && cell->background == background;
            // Differences beyond the first eight are counted but not printed, which keeps the
            // message short; the result is still empty only when every cell matches.
            if (!same && reported++ < REPORTED_DIFFERENCES) {
                out << "row " << row << " column " << column << ": expected '" << glyph << "' in "
                    << colour_hex(foreground) << " on " << colour_hex(background)
                    << ", the pane shows ";
                if (cell == nullptr) {
                    out << "nothing\n";
                } else {
                    out << "'" << cell->glyph << "' in " << colour_hex(cell->foreground) << " on "
                        << colour_hex(cell->background) << "\n";
                }
            }
        }
    }
    return out.str();
}

} // namespace textzine::testing
