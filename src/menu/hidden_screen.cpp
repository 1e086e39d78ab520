// hidden_screen.cpp -- the hidden sequence and the hidden screen
#include "menu/hidden_screen.h"

#include "menu/menu.h"

namespace textzine {

void track_hidden_sequence(Magazine& magazine, ScanCode code) {
    std::uint8_t& state = magazine.menu.sequence_state;
    // A wrong key sends the state back to 0 and is not tried again as the first key.
    if (code != magazine.issue.hidden_sequence[state]) {
        state = 0;
        return;
    }
    if (state < 3) {
        ++state;
        return;
    }
    state = 0;
    show_hidden_screen(magazine);
}

void show_hidden_screen(Magazine& magazine) {
    // iCE art means bit 7 as a bright background: the blink goes off before the screen is
    // drawn, and comes back for the menu, whose cells keep bit 7 clear.
    const bool ice = magazine.issue.hidden_screen_ice;
    if (ice) {
        magazine.platform.set_blink(false);
    }
    TextScreen& screen = magazine.screen();
    // The image is unscrambled only onto the screen, never into a copy of its own.
    for (std::size_t i = 0; i < SCREEN_IMAGE_BYTES; ++i) {
        screen[i] = magazine.issue.hidden_screen[i] ^ magazine.issue.hidden_screen_xor;
    }
    magazine.platform.read_key();
    if (ice) {
        magazine.platform.set_blink(true);
    }
    redraw_menu(magazine);
}

} // namespace textzine
