// colour_depth.h -- how many colours the terminal shows, from the environment and terminfo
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

// What the compiled terminfo entry of the terminal says about colours.
struct TerminfoColours {
    bool found = false;         // an entry was read
    int colours = 0;            // the colors number, 0 when absent
    bool direct_colour = false; // the RGB or Tc extended flag is set
};

// The variables that decide the colour depth; an unset variable is nullopt.
struct ColourEnvironment {
    std::optional<std::string> textzine_colors; // TEXTZINE_COLORS=truecolor|256|16
    std::optional<std::string> no_color;        // NO_COLOR, honoured when not empty
    std::optional<std::string> colorterm;       // COLORTERM=truecolor|24bit
    std::optional<std::string> term;            // TERM
    TerminfoColours terminfo;
};

struct ColourChoice {
    ColourDepth depth = ColourDepth::ansi16;
    std::string error; // not empty when TEXTZINE_COLORS holds a value we do not know
};

// Decides the depth. The order: TEXTZINE_COLORS, then NO_COLOR, then COLORTERM, then terminfo's
// RGB/Tc flag, then 256 colours when terminfo says so (or, with no entry, when TERM names
// 256color), else 16.
ColourChoice choose_colour_depth(const ColourEnvironment& environment);

// Reads the colors number and the RGB/Tc flags from a compiled terminfo entry, in the legacy
// or the 32-bit number format; a damaged entry gives found = false.
TerminfoColours parse_terminfo(std::span<const std::uint8_t> entry);

// Finds the compiled entry of a terminal name where the terminfo library would: $TERMINFO,
// ~/.terminfo, $TERMINFO_DIRS, then the system folders.
TerminfoColours read_terminfo(std::string_view term);

// The environment of this process.
ColourEnvironment process_colour_environment();

} // namespace textzine::terminal
