// x_keyboard.cpp -- finding an application's window on an X server, and typing into it
#include "x11/x_keyboard.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

namespace textzine::bench {

namespace {

// Empty when the window carries no usable process id. The lookup passes True so as not to create
// the atom: if no client has interned the name yet, no window can have the property.
std::optional<long> window_pid(Display* display, Window window) {
    const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", True);
    if (pid_atom == None) {
        return std::nullopt;
    }
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<long> pid;
    // Success alone proves little: a missing property or one of another type also returns it, with
    // no items, so the count and format are checked before data is read.
    if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) == Success &&
        data != nullptr && items == 1 && format == 32) {
        pid = *reinterpret_cast<long*>(data); // Xlib hands 32-bit items over as longs
    }
    if (data != nullptr) {
        XFree(data);
    }
    return pid;
}

} // namespace

std::optional<FoundWindow> find_window(Display* display, std::optional<long> pid) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, XDefaultRootWindow(display), &root, &parent, &children, &count) == 0) {
        return std::nullopt;
    }
    std::optional<FoundWindow> best;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) == 0 ||
            attributes.map_state != IsViewable) {
            continue;
        }
        // A window without a process id gives an empty optional, which never equals a given pid,
        // so it is skipped too.
        if (pid && window_pid(display, children[i]) != pid) {
            continue;
        }
        const auto width = static_cast<unsigned>(attributes.width);
        const auto height = static_cast<unsigned>(attributes.height);
        // Compares areas, so 720x540 (388800) replaces 640x480 (307200); on a tie the earlier
        // child stays.
        if (!best || width * height > best->width * best->height) {
            best = FoundWindow{children[i], width, height};
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return best;
}

XTestKeyboard::XTestKeyboard(Display* display) : display_(display) {
    // The library stays loaded, since fake_key_ points into it.
    void* library = dlopen("libXtst.so.6", RTLD_NOW);
    if (library == nullptr) {
        error_ = "cannot load libXtst.so.6";
        return;
    }
    fake_key_ = reinterpret_cast<FakeKey>(dlsym(library, "XTestFakeKeyEvent"));
    if (fake_key_ == nullptr) {
        error_ = "libXtst.so.6 has no XTestFakeKeyEvent";
        return;
    }
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    if (XQueryExtension(display, "XTEST", &major, &event_base, &error_base) == 0) {
        error_ = "the X server has no XTEST extension";
        // The client library can load while the server lacks the extension, so the pointer is
        // cleared again.
        fake_key_ = nullptr;
    }
}

KeyCode XTestKeyboard::code_of(const char* name) const {
    const KeySym symbol = XStringToKeysym(name);
    return symbol == NoSymbol ? 0 : XKeysymToKeycode(display_, symbol);
}

// Calls through fake_key_ unchecked, so error() must be empty first. The flush sends both events
// but does not wait for the server to handle them.
void XTestKeyboard::type(KeyCode code) {
    fake_key_(display_, code, True, 0);
    fake_key_(display_, code, False, 0);
    XFlush(display_);
}

} // namespace textzine::bench
