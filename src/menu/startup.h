// startup.h -- from the start of the process to the menu's key loop
#pragma once

#include "content/issue.h"
#include "platform/platform.h"

namespace textzine {

// The intro when the command tail is empty, then text mode, the integrity check, the menu.
[[noreturn]] void start_up(Platform& platform, const IssueAssets& issue);

} // namespace textzine
