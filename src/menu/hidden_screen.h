// hidden_screen.h -- the four-key sequence typed on the menu, and the screen it shows
#pragma once

#include "magazine/magazine.h"

namespace textzine {

// Follows the sequence with every menu key the loop does not handle itself.
void track_hidden_sequence(Magazine& magazine, ScanCode code);
// Unscrambles the hidden screen straight onto the screen, waits for a key, redraws the menu.
void show_hidden_screen(Magazine& magazine);

} // namespace textzine
