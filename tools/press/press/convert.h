// convert.h -- one screen from any form the press reads into any other
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "press/bytes.h"
#include "press/messages.h"
#include "press/screen.h"

namespace textzine::press {

// The screen's cells written in a form, iCE colours included: the form's reader gives back the
// same cells and flag. A cell that the form cannot carry (an escape byte in .ans, a row of
// .screen text that reads as a block header) is reported where it stands in the screen's own
// file, and nothing is written.
std::optional<Bytes> write_screen(ScreenForm form, const ParsedScreen& screen, FileReport& report);

// The rules a converted screen is checked by: one of an issue's screens, by its name, or any
// screen of 1 to MAX_FREE_ROWS rows, whose height its file gives.
struct ConvertRules {
    std::optional<ScreenShape> shape; // none: any screen
};

// The rules that --as names (main, footer, boxes, hidden, any), or nothing for another word.
std::optional<ConvertRules> convert_rules_named(std::string_view name);

// The rules a file's name implies: an issue's screen when its name without the extension is
// one of theirs (screens/main.screen is the main screen), none otherwise.
std::optional<ConvertRules> convert_rules_of_file(std::string_view path);

// Where a conversion goes: a text form, or the PNG of the frame the reader shows.
struct ConvertTarget {
    ScreenForm form = ScreenForm::text;
    bool png = false;
};

struct ConvertOutcome {
    std::optional<Bytes> bytes; // the output's bytes, only when the screen keeps every rule
    Report report;              // the breaches and notes, about the input
    // The input could not be read, or the output not be made: no fault of the screen; failure
    // says why.
    bool failed = false;
    std::string failure;
};

// Reads the input as the form says, checks it as check does (a menu screen's rules, or the note
// on blinking cells for the others) and writes it as the target says.
ConvertOutcome convert_file(const std::string& input, ScreenForm input_form,
                            const ConvertTarget& target, const ConvertRules& rules);

// The frame the reader shows of the screen, 720x400, as a PNG: the text screen drawn by the
// reader's raster and font, with bit 7 as iCE colours or, without them, in the phase where
// blinking cells show. The screen's first row stands on first_row of the 25; the other rows
// are blank. A screen on its own taller than 25 rows gives a frame 16 pixels taller for each
// further row. Nothing when libpng cannot be had.
std::optional<Bytes> render_png(const ParsedScreen& screen, std::size_t first_row);

} // namespace textzine::press
