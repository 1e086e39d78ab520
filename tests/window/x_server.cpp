// x_server.cpp -- Xvfb, child processes, xdotool and xwd for the end-to-end tests
#include "x_server.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/window/viewport.h"

namespace textzine {

namespace {

using namespace std::chrono_literals;

// Leaves the lookup to the shell, so it searches the same PATH that output_of's commands use. The
// exit status is the whole answer, which is why the output is thrown away.
bool on_path(const char* tool) {
    const std::string command = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Runs a shell command and yields its standard output.
std::string output_of(const std::string& command) {
    // The command's exit status is not reported. A pipe that cannot be opened and a command that
    // prints nothing both give an empty string, which wait_for_window and parse_xwd turn into
    // nullopt.
    std::string out;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        // Appending by count keeps zero bytes, which xwd's binary output contains.
        out.append(buffer, n);
    }
    ::pclose(pipe);
    return out;
}

// XWD files are a header of big-endian 32-bit fields, the window name, a colour table and then
// the pixels.
enum class XwdField : std::size_t {
    // The values are positions in 32-bit words, not bytes: parse_xwd multiplies by 4, so red_mask
    // at 14 is read from byte 56.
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
constexpr std::size_t XWD_FIELD_COUNT = 25;
constexpr std::size_t XWD_COLOUR_BYTES = 12;

// The caller must make sure that four bytes exist from at onwards.
std::uint32_t big_endian(const std::string& data, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // Without the cast, a byte of 0x80 or more would be sign-extended where char is signed and
        // would overwrite the higher bits.
        value = (value << 8) | static_cast<std::uint8_t>(data[at + i]);
    }
    return value;
}

// Shifts pixel and mask down together until the mask starts at bit 0. Pixel 0x123456 with mask
// 0x00FF00 becomes 0x1234 and 0xFF, giving 0x34. A zero mask has to return early, since the loop
// would never find a set bit.
std::uint8_t masked(std::uint32_t pixel, std::uint32_t mask) {
    if (mask == 0) {
        return 0;
    }
    while ((mask & 1) == 0) {
        mask >>= 1;
        pixel >>= 1;
    }
    return static_cast<std::uint8_t>(pixel & mask);
}

// Yields nothing for a header cut short, for pixels that are not 32 bits wide, or for missing
// pixel data, so a failed capture with empty output ends here too.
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
    // Rows are stepped by the stated line length, because a row may carry padding after its last
    // pixel.
    const std::size_t line = field(XwdField::bytes_per_line);
    // The header size already includes the window name. A header of 100 bytes and 256 colours put
    // the first pixel at 100 + 256 * 12 = 3172.
    const std::size_t start =
        field(XwdField::header_size) + field(XwdField::colour_count) * XWD_COLOUR_BYTES;
    if (data.size() < start + line * picture.height) {
        return std::nullopt;
    }
    // Header fields are big-endian whatever the server's order; this field governs the pixel data
    // alone.
    const bool most_significant_first = field(XwdField::byte_order) == 1;
    picture.pixels.resize(picture.width * picture.height);
    for (std::size_t y = 0; y < picture.height; ++y) {
        for (std::size_t x = 0; x < picture.width; ++x) {
            const std::size_t at = start + y * line + x * 4;
            std::uint32_t pixel = 0;
            for (std::size_t i = 0; i < 4; ++i) {
                const auto byte = static_cast<std::uint8_t>(data[at + i]);
                // With the least significant byte first, the bytes 56 34 12 00 build 0x00123456.
                pixel = most_significant_first ? (pixel << 8) | byte
                                               : pixel | (std::uint32_t{byte} << (8 * i));
            }
            picture.pixels[y * picture.width + x] =
                pack_rgb({masked(pixel, field(XwdField::red_mask)),
                          masked(pixel, field(XwdField::green_mask)),
                          masked(pixel, field(XwdField::blue_mask))});
        }
    }
    return picture;
}

} // namespace

std::optional<std::string> missing_x_tool() {
    for (const char* tool : {"Xvfb", "xdotool", "xwd"}) {
        if (!on_path(tool)) {
            return tool;
        }
    }
    return std::nullopt;
}

std::unique_ptr<XvfbServer> XvfbServer::start() {
    // The child writes its display number to ends[1] and the parent reads it from ends[0]. The
    // write end stays open across exec, so Xvfb can use it by number.
    int ends[2];
    if (::pipe(ends) != 0) {
        return nullptr;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ends[0]);
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDOUT_FILENO);
        ::dup2(quiet, STDERR_FILENO);
        const std::string fd = std::to_string(ends[1]);
        // -displayfd picks a free display and writes its number to the pipe once it is ready.
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                 "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ends[1]);
    if (pid < 0) {
        ::close(ends[0]);
        return nullptr;
    }
    std::string number;
    pollfd ready{ends[0], POLLIN, 0};
    // The number may arrive in pieces, so reading goes on until the newline that ends it. Each
    // wait lasts at most 10 seconds.
    while (number.find('\n') == std::string::npos && ::poll(&ready, 1, 10'000) == 1) {
        char buffer[16];
        const ssize_t n = ::read(ends[0], buffer, sizeof buffer);
        // The parent has closed its own write end, so a server that exits early shows up here as
        // end of file instead of a full wait.
        if (n <= 0) {
            break;
        }
        number.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(ends[0]);
    // Without a complete line the display number cannot be relied on, so the child is killed and
    // reaped before giving up.
    if (number.find('\n') == std::string::npos) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return nullptr;
    }
    number.erase(number.find('\n'));
    // The constructor is private, which rules out make_unique. DISPLAY is then set for the whole
    // process, and xdotool and xwd inherit it.
    std::unique_ptr<XvfbServer> server(new XvfbServer(pid, ":" + number));
    ::setenv("DISPLAY", server->display_.c_str(), 1);
    return server;
}

// Waiting after the signal reaps the child, so no zombie is left and the server is gone when the
// destructor returns.
XvfbServer::~XvfbServer() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
}

std::optional<std::string> wait_for_window(std::chrono::milliseconds timeout) {
    // Rounds up to whole seconds: 1500 ms becomes 2499 / 1000 = 2.
    const std::string seconds = std::to_string((timeout.count() + 999) / 1000);
    // The search blocks until a visible window matches, so the timeout command is what ends a
    // fruitless wait, leaving the output empty.
    std::string id = output_of("timeout " + seconds +
                               " xdotool search --sync --onlyvisible --name '^textzine$' "
                               "2>/dev/null | head -n 1");
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) {
        id.pop_back();
    }
    if (id.empty()) {
        return std::nullopt;
    }
    return id;
}

// Focus is awaited first because the keys go to whichever window holds it. One command sends them
// all, in order.
void send_keys(const std::string& window, const std::vector<std::string>& keys) {
    std::string command = "xdotool windowfocus --sync " + window + " key --delay 1";
    for (const std::string& key : keys) {
        command += " " + key;
    }
    output_of(command);
}

void resize_window(const std::string& window, std::size_t width, std::size_t height) {
    // At the screen's corner first: xwd cannot read a window that reaches past the screen.
    output_of("xdotool windowmove --sync " + window + " 0 0 windowsize --sync " + window + " " +
              std::to_string(width) + " " + std::to_string(height));
}

void request_close(const std::string& display, const std::string& window) {
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr) {
        return;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = std::stoul(window);
    event.xclient.message_type = XInternAtom(connection, "WM_PROTOCOLS", False);
    // Format 32 means the data is read as longs, hence data.l.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(connection, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window. Closing the
    // connection afterwards flushes it out; nothing here waits for the window to go.
    XSendEvent(connection, event.xclient.window, False, NoEventMask, &event);
    XCloseDisplay(connection);
}

std::optional<WindowPicture> capture_window(const std::string& window) {
    return parse_xwd(output_of("xwd -silent -id " + window + " 2>/dev/null"));
}

bool wait_for_picture(const std::string& window, std::chrono::milliseconds timeout,
                      const std::function<bool(const WindowPicture&)>& check) {
    const auto give_up = std::chrono::steady_clock::now() + timeout;
    // The body runs before the clock is looked at, so even a zero timeout gets one capture. A
    // failed capture counts as a picture that does not match yet.
    do {
        if (const std::optional<WindowPicture> picture = capture_window(window)) {
            if (check(*picture)) {
                return true;
            }
        }
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < give_up);
    return false;
}

void for_each_frame_pixel(const WindowPicture& picture, std::size_t frame_width,
                          std::size_t frame_height,
                          const std::function<void(std::size_t, std::size_t, PackedRgb)>& visit) {
    const Viewport viewport = letterbox(picture.width, picture.height);
    for (std::size_t y = 0; y < viewport.height; ++y) {
        // Multiplying before dividing keeps the integer scaling exact: with 400 frame rows shown
        // on 800, window row 5 gives 5 * 400 / 800 = 2. An enlarged frame's pixels are thus
        // visited several times, and the bars around the viewport not at all.
        const std::size_t frame_y = y * frame_height / viewport.height;
        for (std::size_t x = 0; x < viewport.width; ++x) {
            visit(x * frame_width / viewport.width, frame_y,
                  picture.pixels[(viewport.y + y) * picture.width + viewport.x + x]);
        }
    }
}

} // namespace textzine
