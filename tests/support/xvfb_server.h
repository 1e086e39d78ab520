// xvfb_server.h -- a real X server of the test's own (Xvfb): windows found and typed into with
// xdotool, closed as a window manager closes them, their titles read, and read back pixel by pixel
// with xwd
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/process.h"

namespace textzine::testing {

// The tools the X tests need (Xvfb, xdotool, xwd), or the name of the first one missing.
std::optional<std::string> missing_x_tool();

// A window's pixels, row by row, each 0x00RRGGBB.
struct WindowPicture {
    std::size_t width = 0;
    std::size_t height = 0;
    std::vector<std::uint32_t> pixels;
};

// Xvfb on a display number of its own, with a 24-bit screen and a black root window; stopped
// when destroyed.
class XvfbServer {
  public:
    explicit XvfbServer(const std::string& screen = "1024x768x24");
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // Whether it came up: Xvfb is there, and it took a display.
    bool started() const { return !display_.empty(); }
    // ":N", for DISPLAY.
    const std::string& display() const { return display_; }
    // Ends the server at once, as a crash of the X server would.
    void kill();

    // xdotool with DISPLAY set to this server; yields what it printed.
    std::string xdotool(const std::vector<std::string>& arguments,
                        std::chrono::milliseconds timeout = 20s) const;
    // The id of the first visible window that `xdotool search` finds with these terms (e.g.
    // {"--pid", "123"} or {"--name", "^textzine$"}); empty at the timeout.
    std::string wait_for_window(const std::vector<std::string>& search,
                                std::chrono::milliseconds timeout = 20s) const;
    // Gives the window the keyboard focus and types the keys (xdotool names, e.g. "Right"), the
    // delay apart.
    void send_keys(const std::string& window, const std::vector<std::string>& keys,
                   std::chrono::milliseconds delay = 1ms) const;
    // Moves the window to the screen's corner and resizes it, as a user dragging its border
    // does; xwd cannot read a window that reaches past the screen.
    void resize_window(const std::string& window, std::size_t width, std::size_t height) const;
    // Asks the window to close, as a window manager's close button does.
    void request_close(const std::string& window) const;

    // The window's title as a window manager reads it: WM_NAME, and _NET_WM_NAME in UTF-8;
    // empty where the window has none.
    struct Title {
        std::string wm_name;
        std::string net_wm_name;
    };
    Title title(const std::string& window) const;

    // The window's pixels, or nothing when xwd cannot read them.
    std::optional<WindowPicture> capture(const std::string& window) const;
    // Captures the window afresh until the check holds; false at the timeout.
    bool wait_for_picture(const std::string& window, std::chrono::milliseconds timeout,
                          const std::function<bool(const WindowPicture&)>& check) const;

  private:
    std::optional<Process> server_;
    std::string display_;
};

} // namespace textzine::testing
