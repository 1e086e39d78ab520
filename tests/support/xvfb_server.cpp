// xvfb_server.cpp -- Xvfb, xdotool and xwd, and the few X requests no tool sends
#include "support/xvfb_server.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <sstream>
#include <thread>

#include "support/x_window_close.h"

namespace textzine::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Bounds the constructor's wait for Xvfb to report its display number.
constexpr std::chrono::milliseconds START_TIMEOUT = 20s;
// The pause between two tries in wait_for_window() and wait_for_picture().
constexpr std::chrono::milliseconds POLL_STEP = 50ms;
// The limit for a single search. wait_for_window() looks at its own deadline only between
// searches, so a slow last search can carry it past the caller's timeout.
constexpr std::chrono::milliseconds SEARCH_TIMEOUT = 5s;

// XWD files are a header of big-endian 32-bit fields, the window name, a colour table and then
// the pixels.
enum class XwdField : std::size_t {
    // The values count 32-bit fields, not bytes: parse_xwd() multiplies them by 4, so
    // bits_per_pixel, field 11, is read at byte 44.
    header_size = 0,
    pixmap_width = 4,
    pixmap_height = 5,
    byte_order = 7,
    bits_per_pixel = 11,
    bytes_per_line = 12,
    red_mask = 14,
    green_mask = 15,
    blue_mask = 16,
    colour_count = 19,
};
// 25 fields of 4 bytes make 100 bytes, the least that parse_xwd() needs before it reads a field.
constexpr std::size_t XWD_FIELD_COUNT = 25;
constexpr std::size_t XWD_COLOUR_BYTES = 12;

// Reads four bytes, so the caller must have checked that at + 4 lies within the data. The bytes 00
// 00 04 00 give 1024. Without the cast to an unsigned byte, a negative char such as 0xFF would
// sign-extend and overwrite the bytes already gathered.
std::uint32_t big_endian(const std::string& data, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = (value << 8) | static_cast<std::uint8_t>(data[at + i]);
    }
    return value;
}

// Shifts pixel and mask together until the mask's lowest set bit is bit 0, then cuts the channel
// out: pixel 0x123456 with mask 0xFF00 gives 0x34. A zero mask has to return early, since the loop
// would never find a set bit.
std::uint32_t masked(std::uint32_t pixel, std::uint32_t mask) {
    if (mask == 0) {
        return 0;
    }
    while ((mask & 1) == 0) {
        mask >>= 1;
        pixel >>= 1;
    }
    return pixel & mask & 0xFF;
}

// Yields nothing for output that is too short, which includes the empty output of a failed xwd,
// and for pixels that are not 32 bits wide, because the loop below steps four bytes per pixel.
std::optional<WindowPicture> parse_xwd(const std::string& data) {
    if (data.size() < XWD_FIELD_COUNT * 4) {
        return std::nullopt;
    }
    auto field = [&](XwdField f) { return big_endian(data, static_cast<std::size_t>(f) * 4); };
    if (field(XwdField::bits_per_pixel) != 32) {
        return std::nullopt;
    }
    WindowPicture picture;
    picture.width = field(XwdField::pixmap_width);
    picture.height = field(XwdField::pixmap_height);
    const std::size_t line = field(XwdField::bytes_per_line);
    // The header size in the file already counts the window name, so only the colour table is
    // added: a header of 107 bytes and 256 colours put the first pixel at 107 + 256 * 12 = 3179.
    const std::size_t start =
        field(XwdField::header_size) + field(XwdField::colour_count) * XWD_COLOUR_BYTES;
    // Output that ends before the last row is refused as a whole instead of giving a partial
    // picture.
    if (data.size() < start + line * picture.height) {
        return std::nullopt;
    }
    const bool most_significant_first = field(XwdField::byte_order) == 1;
    picture.pixels.resize(picture.width * picture.height);
    for (std::size_t y = 0; y < picture.height; ++y) {
        for (std::size_t x = 0; x < picture.width; ++x) {
            // Rows lie bytes_per_line apart, which may be more than width * 4 when the server pads
            // them.
            const std::size_t at = start + y * line + x * 4;
            std::uint32_t pixel = 0;
            for (std::size_t i = 0; i < 4; ++i) {
                const auto byte = static_cast<std::uint8_t>(data[at + i]);
                // With the least significant byte first, 56 34 12 00 becomes 0x00123456; with the
                // other order the same pixel is stored as 00 12 34 56.
                pixel = most_significant_first ? (pixel << 8) | byte
                                               : pixel | (std::uint32_t{byte} << (8 * i));
            }
            picture.pixels[y * picture.width + x] =
                (masked(pixel, field(XwdField::red_mask)) << 16) |
                (masked(pixel, field(XwdField::green_mask)) << 8) |
                masked(pixel, field(XwdField::blue_mask));
        }
    }
    return picture;
}

} // namespace

// Checks in the order listed, so when several tools are missing only the first is named.
std::optional<std::string> missing_x_tool() {
    for (const char* tool : {"Xvfb", "xdotool", "xwd"}) {
        if (!find_tool(tool)) {
            return tool;
        }
    }
    return std::nullopt;
}

// Failure is not thrown: without Xvfb, or without a display number in time, display_ stays empty
// and started() is false.
XvfbServer::XvfbServer(const std::string& screen) {
    const std::optional<std::filesystem::path> xvfb = find_tool("Xvfb");
    if (!xvfb) {
        return;
    }
    // -displayfd picks a free display and writes its number once the server takes clients.
    Launch launch{{xvfb->string(), "-displayfd", "1", "-screen", "0", screen, "-br", "-nolisten",
                   "tcp", "-noreset"}};
    launch.err = Stream::dev_null;
    server_.emplace(launch);
    // Waits for the newline and not just for some output, so that a number written in parts is not
    // read half-finished.
    if (!server_->wait_for_output(
            [](const std::string& out) { return out.find('\n') != std::string::npos; },
            START_TIMEOUT)) {
        server_.reset();
        return;
    }
    const std::string& written = server_->output();
    std::ostringstream display; // not ":" + ...: GCC 12 warns wrongly about that
    // Output of "99\n" becomes ":99".
    display << ':' << written.substr(0, written.find('\n'));
    display_ = display.str();
}

XvfbServer::~XvfbServer() = default;

// Leaves display_ as it was, so started() stays true after the server has been killed. Does
// nothing if the server never came up.
void XvfbServer::kill() {
    if (server_) {
        server_->kill();
    }
}

// Only standard output comes back. The exit status is dropped, so a failed command looks like one
// that printed nothing.
std::string XvfbServer::xdotool(const std::vector<std::string>& arguments,
                                std::chrono::milliseconds timeout) const {
    Launch launch{{find_tool("xdotool").value_or("xdotool").string()},
                  clean_env({"DISPLAY=" + display_})};
    launch.argv.insert(launch.argv.end(), arguments.begin(), arguments.end());
    return run(launch, timeout).out;
}

// Repeats the search because a program's window appears some time after its launch. A timeout of
// zero makes no search at all, unlike wait_for_picture(), which tries at least once.
std::string XvfbServer::wait_for_window(const std::vector<std::string>& search,
                                        std::chrono::milliseconds timeout) const {
    std::vector<std::string> arguments = {"search", "--onlyvisible"};
    arguments.insert(arguments.end(), search.begin(), search.end());
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        std::istringstream ids(xdotool(arguments, SEARCH_TIMEOUT));
        std::string id;
        if (ids >> id) {
            return id;
        }
        std::this_thread::sleep_for(POLL_STEP);
    }
    return {};
}

// Both commands go into one xdotool run, which carries them out in order; --sync holds back the
// keys until the window has the focus, or they could land elsewhere.
void XvfbServer::send_keys(const std::string& window, const std::vector<std::string>& keys,
                           std::chrono::milliseconds delay) const {
    std::vector<std::string> arguments = {"windowfocus", "--sync",  window,
                                          "key",         "--delay", std::to_string(delay.count())};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    xdotool(arguments);
}

void XvfbServer::resize_window(const std::string& window, std::size_t width,
                               std::size_t height) const {
    xdotool({"windowmove", "--sync", window, "0", "0", "windowsize", "--sync", window,
             std::to_string(width), std::to_string(height)});
}

// Opens a connection of its own for the one request. The window must be an id in decimal, as
// wait_for_window() returns it: std::stoul throws on an empty string. If the display cannot be
// opened, nothing is sent.
void XvfbServer::request_close(const std::string& window) const {
    Display* connection = XOpenDisplay(display_.c_str());
    if (connection == nullptr) {
        return;
    }
    send_close_request(connection, std::stoul(window));
    // Closing the connection also flushes the requests still in Xlib's buffer.
    XCloseDisplay(connection);
}

XvfbServer::Title XvfbServer::title(const std::string& window) const {
    Title title;
    Display* connection = XOpenDisplay(display_.c_str());
    if (connection == nullptr) {
        return title;
    }
    const Window id = std::stoul(window);
    const auto property = [&](const char* name, Atom type) {
        Atom got_type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long left = 0;
        unsigned char* data = nullptr;
        std::string value;
        // The length is counted in 32-bit units, so 1024 reads at most 4096 bytes of a title. The
        // property is left in place.
        if (XGetWindowProperty(connection, id, XInternAtom(connection, name, False), 0, 1024, False,
                               type, &got_type, &format, &count, &left, &data) == Success &&
            data != nullptr) {
            // A property of another type, or none at all, leaves the value empty. Format 8 makes
            // count a number of bytes.
            if (got_type == type && format == 8) {
                value.assign(reinterpret_cast<const char*>(data), count);
            }
            // Xlib allocates the data even when the type does not match, so it is freed on both
            // paths.
            XFree(data);
        }
        return value;
    };
    title.wm_name = property("WM_NAME", XA_STRING);
    title.net_wm_name = property("_NET_WM_NAME", XInternAtom(connection, "UTF8_STRING", False));
    XCloseDisplay(connection);
    return title;
}

// The exit status is not looked at: when xwd fails, its output does not parse, and that gives the
// empty result.
std::optional<WindowPicture> XvfbServer::capture(const std::string& window) const {
    Launch launch{{find_tool("xwd").value_or("xwd").string(), "-silent", "-id", window},
                  clean_env({"DISPLAY=" + display_})};
    launch.err = Stream::dev_null;
    return parse_xwd(run(launch, 20s).out);
}

// A capture that fails counts as a picture that does not match yet, so the window may still be
// appearing or resizing when the wait begins.
bool XvfbServer::wait_for_picture(const std::string& window, std::chrono::milliseconds timeout,
                                  const std::function<bool(const WindowPicture&)>& check) const {
    const auto deadline = Clock::now() + timeout;
    do {
        if (const std::optional<WindowPicture> picture = capture(window)) {
            if (check(*picture)) {
                return true;
            }
        }
        std::this_thread::sleep_for(POLL_STEP);
    } while (Clock::now() < deadline);
    return false;
}

} // namespace textzine::testing
