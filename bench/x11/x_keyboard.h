// x_keyboard.h -- finding an application's window on an X server, and typing into it
//
// Shared by the pixel probe and the in-process window benchmarks.
#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <string>

namespace textzine::bench {

struct FoundWindow {
    Window id = 0;
    unsigned width = 0;
    unsigned height = 0;
};

// The viewable top-level window of the process, or with no pid the largest viewable one. On a
// private server without a window manager an application's window is a child of the root.
std::optional<FoundWindow> find_window(Display* display, std::optional<long> pid);

// Key presses through the XTEST extension, as a keyboard makes them. Its client library has no
// development package on every machine that builds this, so its one function is looked up when
// the program runs.
class XTestKeyboard {
  public:
    explicit XTestKeyboard(Display* display);
    // Why typing is impossible, or empty when it works.
    const std::string& error() const { return error_; }
    // The key code of an X key name ("Right", "Next", "space"), or 0 when there is none.
    KeyCode code_of(const char* name) const;
    // Presses and releases the key, and sends both to the server.
    void type(KeyCode code);

  private:
    using FakeKey = int (*)(Display*, unsigned int, Bool, unsigned long);
    Display* display_;
    FakeKey fake_key_ = nullptr;
    std::string error_;
};

} // namespace textzine::bench
