// web_platform.h -- how the page's main opens the web back end
#pragma once

#include <memory>

#include "platform/platform.h"

namespace textzine {

// The canvas, keys and timers of the page that the module runs in. The page's query string, if
// the address has one, is the command tail.
std::unique_ptr<Platform> open_web_platform();

} // namespace textzine
