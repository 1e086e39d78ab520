// screen_rules.h -- the contract between the menu's screens and the code that draws them
#pragma once

#include <string>

#include "press/messages.h"
#include "press/screen.h"

namespace textzine::press {

struct ScreenToCheck {
    const ParsedScreen* screen; // null when the screen could not be read
    FileReport* report;
};

// Checks every rule that the drawing code relies on, reporting each breach in the file that
// holds it:
// - no cell in TEXT_CELL_ATTR (0x04, the viewer's text attribute) in the main screen or the
//   footer;
// - the box area (rows 15-21) of the main screen blank (0x20, 0x00 or 0xFF) but for the frame
//   columns 0 and 79;
// - the footer's characters equal to rows 22-24 of the main screen;
// - background 0 and the blink bit clear in every cell of the main screen, footer and boxes.
// The hidden screen may hold any attributes. A label of the footer, or an entry of the boxes,
// whose text is drawn in its own background colour is noted: it cannot be seen while it is not
// the selected one.
void check_menu_screens(const ScreenToCheck& main, const ScreenToCheck& footer,
                        const ScreenToCheck& boxes);

// A screen that sets bit 7 without iCE colours blinks, as the PC shows it; that is allowed, and
// said once, as a note at the first such cell. how_to_mark ends the note: where the maker says
// that the bit means a bright background instead.
void note_blinking_cells(const ScreenToCheck& target, bool ice, const std::string& how_to_mark);

} // namespace textzine::press
