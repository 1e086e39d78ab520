// colour_depth.h -- what the terminal can show, from the environment and terminfo: whether it can
// move its cursor at all, and how many colours it has
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace textzine::terminal {

enum class ColourDepth : std::uint8_t {
    none,       // NO_COLOR: no colour at all, only reverse video and bold
    ansi16,     // the 16 ANSI colours of the user's theme
    indexed256, // the xterm 256-colour palette
    truecolour, // exact 24-bit RGB
};

// What the compiled terminfo entry of the terminal says.
struct TerminfoEntry {
    bool found = false;         // an entry was read
    int colours = 0;            // the colors number, 0 when absent
    bool direct_colour = false; // the RGB or Tc extended flag is set
    bool moves_cursor = false;  // it has cup, the move to any row and column
};

// The variables that decide the colour depth; an unset variable is nullopt.
struct ColourEnvironment {
    std::optional<std::string> textzine_colors; // TEXTZINE_COLORS=truecolor|256|16
    std::optional<std::string> no_color;        // NO_COLOR, honoured when not empty
    std::optional<std::string> colorterm;       // COLORTERM=truecolor|24bit
    std::optional<std::string> term;            // TERM
    TerminfoEntry terminfo;
};

struct ColourChoice {
    ColourDepth depth = ColourDepth::ansi16;
    std::string error; // not empty when TEXTZINE_COLORS holds a value we do not know
};

// Why the terminal cannot show the magazine, in one line; empty when it can. It must move its
// cursor to any cell: TERM=dumb, and an entry without cup, cannot. With no TERM, or no entry
// for it, the terminal is taken to be one of the ANSI terminals that nearly every terminal
// emulator is, as it always has been.
std::string terminal_shortcoming(const ColourEnvironment& environment);

// Decides the depth. The order: TEXTZINE_COLORS, then NO_COLOR, then COLORTERM, then terminfo's
// RGB/Tc flag, then 256 colours when terminfo says so (or, with no entry, when TERM names
// 256color), else 16.
ColourChoice choose_colour_depth(const ColourEnvironment& environment);

// Reads the colors number, the RGB/Tc flags and whether cup is there from a compiled entry, in the
// legacy or the 32-bit number format; a damaged entry gives found = false.
TerminfoEntry parse_terminfo(std::span<const std::uint8_t> bytes);

// Finds the compiled entry of a terminal name where the terminfo library would: $TERMINFO,
// ~/.terminfo, $TERMINFO_DIRS, then the system folders.
TerminfoEntry read_terminfo(std::string_view term);

// The environment of this process.
ColourEnvironment process_colour_environment();

} // namespace textzine::terminal
