// menu.h -- the main menu: drawing, the key loop, dispatch and quit
#pragma once

#include "magazine/magazine.h"

namespace textzine {

// The whole menu from the menu state: main screen, footer, label, box, entry.
void redraw_menu(Magazine& magazine);
// Raises the current section's 14 label cells to bright cyan; the characters stay.
void highlight_section_label(Magazine& magazine);
// Copies the current section's box over its 16 columns of rows 15-21.
void draw_item_box(Magazine& magazine);
// Puts rows 15-21 of the main screen back, taking the old box away.
void restore_box_area(Magazine& magazine);
// Colours the current section's selected entry row in the section's highlight.
void highlight_item(Magazine& magazine);
// Text mode again, then the end of the process with exit code 0.
[[noreturn]] void quit_program(Magazine& magazine);
// Acts on one menu key, as one turn of the key loop does.
void handle_menu_key(Magazine& magazine, ScanCode code);
// The menu's key loop; it ends only in quit_program.
[[noreturn]] void run_menu_loop(Magazine& magazine);

} // namespace textzine
