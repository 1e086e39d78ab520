// x_window_close.cpp -- the close request of a window manager's close button
#include "support/x_window_close.h"

namespace textzine::testing {

void send_close_request(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    // A flush only hands the request to the socket; the round trip waits until the server has
    // read and carried it out.
    XSync(display, False);
}

} // namespace textzine::testing
