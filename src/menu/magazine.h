// magazine.h -- what every part of the program shares for the whole run
#pragma once

#include "content/issue.h"
#include "content/menu_state.h"
#include "platform/platform.h"

namespace textzine {

struct Magazine {
    Platform& platform;
    const IssueAssets& issue;
    MenuState menu = INITIAL_MENU_STATE;

    TextScreen& screen() { return platform.text_screen(); }
};

} // namespace textzine
