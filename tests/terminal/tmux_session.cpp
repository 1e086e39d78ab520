// tmux_session.cpp -- tmux commands through the shell, and a reader of its captured cells
#include "tmux_session.h"

#include "pc/cp437.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace textzine::testing {

namespace {

// Drives a tmux server of its own by building command lines, running them through the shell and
// reading what they print. The constructor starts the server on a socket in the given folder, the
// other methods reach it through that socket, and the destructor ends it. Captured output is
// either searched as plain text or parsed into a grid of glyphs with colours, which can then be
// compared cell by cell with a text screen in video memory.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        // Nothing can be escaped inside single quotes, so a quote closes the string, adds an
        // escaped quote and opens it again: it's becomes 'it'\''s'.
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// Throws only when the pipe cannot be opened. The command's exit status is not passed on, so
// callers judge by the output alone.
std::string run(const std::string& command) {
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("cannot run " + command);
    }
    std::string out;
    std::array<char, 4096> buffer{};
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        out.append(buffer.data(), got);
    }
    ::pclose(pipe);
    return out;
}

// Applies one SGR sequence's numbers to the current colours.
void apply_sgr(const std::vector<unsigned>& numbers, std::optional<Rgb>& foreground,
               std::optional<Rgb>& background) {
    // An empty optional stands for the terminal's default colour. Numbers that match no branch
    // leave both colours as they were.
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
            // With the loop's own step this passes all five numbers of 38;2;r;g;b, so a component
            // of 0 is not taken for a reset.
            i += 4;
        } else if ((n == 38 || n == 48) && i + 2 < numbers.size() && numbers[i + 1] == 5) {
            // The index must be skipped too: in 38;5;0 the last number would otherwise reset both
            // colours.
            i += 2; // an indexed colour: not what these tests send
        }
    }
}

} // namespace

// The colours live outside the loop, so they carry over from glyph to glyph and from line to line
// until a sequence changes them.
PaneGrid parse_capture(const std::string& captured) {
    PaneGrid grid(1);
    std::optional<Rgb> foreground;
    std::optional<Rgb> background;
    for (std::size_t at = 0; at < captured.size();) {
        const auto byte = static_cast<unsigned char>(captured[at]);
        if (byte == '\n') {
            grid.emplace_back();
            ++at;
        } else if (byte == 0x1B && at + 1 < captured.size() && captured[at + 1] == '[') {
            // Starting with one zero makes a sequence without numbers a reset, and an empty place
            // between separators reads as 0.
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
            // Passes the final letter. Sequences that end in something other than m are dropped
            // without effect.
            ++at;
        } else {
            // The first byte of a UTF-8 character tells its length: 0xE2, which begins the half
            // blocks, gives 3.
            const std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
            grid.back().push_back({captured.substr(at, length), foreground, background});
            at += length;
        }
    }
    // The newline after the last line has opened one row too many. Just one is removed, so a blank
    // last line of the pane stays, and an empty capture gives no rows.
    if (!grid.empty() && grid.back().empty()) {
        grid.pop_back();
    }
    return grid;
}

TmuxSession::TmuxSession(const std::filesystem::path& folder, unsigned columns, unsigned rows)
    : socket_((folder / "tmux.sock").string()) {
    // An empty configuration keeps the user's own settings out, and a detached session needs the
    // size spelled out.
    tmux("-f /dev/null new-session -d -x " + std::to_string(columns) + " -y " +
         std::to_string(rows) + " -c " + quoted(folder.string()) + " sh");
}

TmuxSession::~TmuxSession() {
    tmux("kill-server");
}

// The arguments go to the shell as they are, so callers quote what needs it. Error messages are
// discarded and cannot mix with the output.
std::string TmuxSession::tmux(const std::string& arguments) const {
    return run("tmux -u -S " + quoted(socket_) + " " + arguments + " 2>/dev/null");
}

void TmuxSession::type_line(const std::string& line) const {
    // With -l the text is typed letter by letter, even where it spells a key name; Enter must
    // therefore be sent as a key of its own.
    tmux("send-keys -l " + quoted(line));
    tmux("send-keys Enter");
}

// Left unquoted so that the shell splits it: "Right Enter" is two keys.
void TmuxSession::press(const std::string& keys) const {
    tmux("send-keys " + keys);
}

std::string TmuxSession::pane_format(const std::string& format) const {
    std::string out = tmux("display-message -p " + quoted(format));
    while (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

PaneGrid TmuxSession::capture() const {
    // The -e option keeps the colour sequences and -N the trailing spaces, without which coloured
    // blanks at a line's end would be lost.
    return parse_capture(tmux("capture-pane -p -e -N"));
}

std::string TmuxSession::capture_text() const {
    return tmux("capture-pane -p");
}

bool TmuxSession::wait_for_shell() const {
    type_line("echo shell-$((40 + 2))"); // the answer is not in what was typed
    return wait_for_text("shell-42");
}

// Looks before it checks the time, so text already on the screen, even from an earlier command,
// succeeds at once.
bool TmuxSession::wait_for_text(const std::string& text, std::chrono::milliseconds timeout) const {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (capture_text().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

namespace {

std::string colour_hex(std::optional<Rgb> colour) {
    if (!colour) {
        return "default";
    }
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", colour->r, colour->g, colour->b);
    return text;
}

} // namespace

// An empty result means that the screens match. Pane cells outside the text screen's area are not
// looked at.
std::string differences(const PaneGrid& pane, const TextScreen& screen) {
    std::ostringstream out;
    int reported = 0;
    for (std::size_t row = 0; row < TEXT_ROWS; ++row) {
        for (std::size_t column = 0; column < TEXT_COLUMNS; ++column) {
            const std::uint8_t character = screen[cell_offset(row, column)];
            const std::uint8_t attribute = screen[cell_offset(row, column) + 1];
            std::string glyph;
            append_utf8(glyph, cp437_display_char(character));
            const Rgb foreground = TEXT_COLOURS[attribute & 0x0F];
            // Bit 7 is masked off: 0x1E and 0x9E both give foreground 14 on background 1.
            const Rgb background = TEXT_COLOURS[(attribute >> 4) & 0x07];
            const PaneCell* cell =
                row < pane.size() && column < pane[row].size() ? &pane[row][column] : nullptr;
            // A cell in the default colour has an empty optional, which equals no Rgb, so it
            // counts as different however it looks.
            const bool same = cell != nullptr && cell->glyph == glyph &&
                              cell->foreground == foreground && cell->background == background;
            // The counter moves only on a mismatch, and the report stops after eight of them.
            if (!same && reported++ < 8) {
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
