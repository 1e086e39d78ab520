// startup.cpp -- start-up
#include "menu/startup.h"

#include <string>

#include "content/integrity.h"
#include "intro/intro.h"
#include "menu/menu.h"
#include "platform/process.h"

namespace textzine {

void start_up(Platform& platform, const IssueAssets& issue) {
    // Holds only references to the platform and the issue; it lives for the whole run because
    // start_up never returns.
    Magazine magazine{platform, issue};
    if (platform.command_tail_length() == 0) {
        run_intro(platform, issue);
    }
    make_process_non_dumpable();
    platform.set_text_mode();
    // Must follow set_text_mode, which shows the cursor again.
    platform.hide_cursor();
    // Checked before redraw_menu, so the menu is drawn only when no damaged asset was found.
    if (const AssetChecksum* damaged = find_damaged_asset(issue)) {
        set_exit_message(std::string("textzine: the built-in asset ") + damaged->name +
                         " is damaged; this copy of the reader cannot be trusted");
        platform.set_text_mode();
        platform.end_process(1);
    }
    redraw_menu(magazine);
    run_menu_loop(magazine);
}

} // namespace textzine
