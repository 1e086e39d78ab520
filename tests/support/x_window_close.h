// x_window_close.h -- an X window asked to close, as a window manager's close button asks it
// (for XvfbServer and for the benchmarks' X probe, which holds its own connection)
#pragma once

#include <X11/Xlib.h>

namespace textzine::testing {

// Sends WM_DELETE_WINDOW to the window, and returns once the server has taken the request: a
// connection closed or a process ended straight after cannot lose it.
void send_close_request(Display* display, Window window);

} // namespace textzine::testing
