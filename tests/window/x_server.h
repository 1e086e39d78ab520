// x_server.h -- a private Xvfb server, the reader running in it, and what its window shows
//
// End-to-end tests drive the real reader in a real X server: keys go in through xdotool, and the
// window's pixels come back through xwd.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/raster/raster.h"

namespace textzine {

// The tools the tests need, or the name of the first one missing.
std::optional<std::string> missing_x_tool();

// Xvfb on a display number of its own, with a 24-bit screen; stopped when destroyed.
class XvfbServer {
  public:
    // Starts the server and points DISPLAY at it; null if it does not come up.
    static std::unique_ptr<XvfbServer> start();
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    const std::string& display() const { return display_; }

  private:
    XvfbServer(pid_t pid, std::string display) : pid_(pid), display_(std::move(display)) {}
    pid_t pid_;
    std::string display_;
};

// The X id of the reader's window once it is mapped, or nothing within the timeout.
std::optional<std::string> wait_for_window(std::chrono::milliseconds timeout);

// Gives the window the keyboard focus and types the keys (xdotool names, e.g. "Right").
void send_keys(const std::string& window, const std::vector<std::string>& keys);

// Resizes the window, as a user dragging its border does.
void resize_window(const std::string& window, std::size_t width, std::size_t height);

// Asks the window to close, as a window manager's close button does.
void request_close(const std::string& display, const std::string& window);

// The window's pixels.
struct WindowPicture {
    std::size_t width = 0;
    std::size_t height = 0;
    std::vector<PackedRgb> pixels;
};

std::optional<WindowPicture> capture_window(const std::string& window);

// Calls check on fresh captures of the window until it holds; false if the timeout runs out.
bool wait_for_picture(const std::string& window, std::chrono::milliseconds timeout,
                      const std::function<bool(const WindowPicture&)>& check);

// The window as the frame of frame_width x frame_height that it shows, scaled and letterboxed
// exactly as the window does; calls visit(frame_x, frame_y, colour) for every window pixel.
void for_each_frame_pixel(const WindowPicture& picture, std::size_t frame_width,
                          std::size_t frame_height,
                          const std::function<void(std::size_t, std::size_t, PackedRgb)>& visit);

} // namespace textzine
