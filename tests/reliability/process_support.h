// process_support.h -- what the whole-process tests share: the support library's processes,
// folders, tmux pane and X server, and what an export of the fixture writes
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "support/process.h"
#include "support/temp_folder.h"
#include "support/tmux_pane.h"
#include "support/xvfb_server.h"

namespace textzine::reliability {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using namespace testing;

// What exporting the fixture's article of this section and entry writes: its text with CR in
// column 79 of every line and LF in column 0 of every line but the first.
std::string fixture_export(std::size_t section, std::size_t entry);

} // namespace textzine::reliability
