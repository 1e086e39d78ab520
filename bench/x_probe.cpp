// x_probe.cpp -- watches an X server's pixels and types into it, for the whole-process figures
//
// The measurement scripts need to know when pixels change on the screen of a private X server,
// to well under a millisecond. Tools that capture the screen as a new process each time cost
// several milliseconds a capture, so this one program stays connected and copies the pixels
// through shared memory in a tight loop. Every time it prints is CLOCK_MONOTONIC in seconds, the
// clock that Python's time.monotonic() reads, so a script can set them against its own.
//
// Commands (all print one JSON object on standard output):
//   first-pixels [--threshold N] [--timeout S]
//       Prints {"ready": true} once it holds the screen as it is, then waits until at least N
//       pixels differ from it: {"changed_at": t, "poll_ms": ...}.
//   keys --keys K1,K2,... --count N [--settle MS] [--after-change] [--pid P]
//       Types N keys into the application's window, cycling through the X key names given, and
//       times each from the key press to the first copy of the window that differs:
//       {"latencies_ms": [...], "poll_ms": ...}. With --after-change, each key waits first for
//       a change the application makes by itself (a blinking cursor), so that no such change is
//       taken for the answer to a key.
//   frames [--min-changes N] [--quiet-ms MS] [--timeout S]
//       Prints {"ready": true}, then {"change": t} for every change of the screen as it sees
//       it, until at least N changes were seen and the screen then stayed the same for MS;
//       then {"done": true, "poll_ms": ...}.
//   close [--pid P]
//       Asks the window to close as a window manager's close button does; {"sent_at": t}.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "x11/x_keyboard.h"

namespace {

using textzine::bench::find_window;
using textzine::bench::FoundWindow;
using textzine::bench::XTestKeyboard;
using Clock = std::chrono::steady_clock;

double now_seconds() {
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "x-probe: %s\n", why.c_str());
    std::exit(2);
}

// The options of one command, as name-value pairs; flags have an empty value.
class Options {
  public:
    Options(int argc, char** argv) {
        for (int i = 2; i < argc; ++i) {
            std::string name = argv[i];
            if (name.rfind("--", 0) != 0) {
                fail("unexpected argument " + name);
            }
            name = name.substr(2);
            const bool flag = name == "after-change";
            values_.push_back({name, flag || i + 1 == argc ? "" : argv[++i]});
        }
    }
    std::optional<std::string> get(const std::string& name) const {
        for (const auto& [key, value] : values_) {
            if (key == name) {
                return value;
            }
        }
        return std::nullopt;
    }
    double number(const std::string& name, double fallback) const {
        const auto value = get(name);
        return value ? std::strtod(value->c_str(), nullptr) : fallback;
    }
    bool flag(const std::string& name) const { return get(name).has_value(); }

  private:
    std::vector<std::pair<std::string, std::string>> values_;
};

// One drawable's pixels, copied from the server through a shared memory segment.
class ShmCapture {
  public:
    ShmCapture(Display* display, Drawable drawable, unsigned width, unsigned height)
        : display_(display), drawable_(drawable) {
        const int screen = XDefaultScreen(display);
        image_ = XShmCreateImage(display, XDefaultVisual(display, screen),
                                 static_cast<unsigned>(XDefaultDepth(display, screen)), ZPixmap,
                                 nullptr, &segment_, width, height);
        if (image_ == nullptr) {
            fail("cannot create a shared image");
        }
        const std::size_t bytes =
            static_cast<std::size_t>(image_->bytes_per_line) * static_cast<std::size_t>(height);
        segment_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (segment_.shmid < 0) {
            fail("cannot get shared memory");
        }
        segment_.shmaddr = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
        image_->data = segment_.shmaddr;
        segment_.readOnly = False;
        XShmAttach(display, &segment_);
        XSync(display, False);
        // Marked for removal now, so that the segment goes away with this process whatever
        // happens; the attachments keep it alive until then.
        shmctl(segment_.shmid, IPC_RMID, nullptr);
        size_ = bytes;
    }
    ~ShmCapture() {
        XShmDetach(display_, &segment_);
        image_->data = nullptr;
        XDestroyImage(image_);
        shmdt(segment_.shmaddr);
    }
    ShmCapture(const ShmCapture&) = delete;
    ShmCapture& operator=(const ShmCapture&) = delete;

    // Copies the drawable's pixels now; false if the drawable is gone.
    bool grab() {
        constexpr unsigned long ALL_PLANES = ~0UL;
        return XShmGetImage(display_, drawable_, image_, 0, 0, ALL_PLANES) != 0;
    }
    const std::uint8_t* bytes() const { return reinterpret_cast<std::uint8_t*>(image_->data); }
    std::size_t size() const { return size_; }

  private:
    Display* display_;
    Drawable drawable_;
    XShmSegmentInfo segment_{};
    XImage* image_ = nullptr;
    std::size_t size_ = 0;
};

// The number of 32-bit pixels in which two copies differ, counting no further than limit.
std::size_t pixels_differing(const std::uint8_t* a, const std::uint8_t* b, std::size_t bytes,
                             std::size_t limit) {
    std::size_t count = 0;
    for (std::size_t at = 0; at + 4 <= bytes && count < limit; at += 4) {
        if (std::memcmp(a + at, b + at, 4) != 0) {
            ++count;
        }
    }
    return count;
}

// Keeps the poll durations, so that the output can state the resolution of every time.
class PollTimer {
  public:
    void record(double seconds) { polls_.push_back(seconds * 1e3); }
    double median_ms() {
        if (polls_.empty()) {
            return 0;
        }
        std::nth_element(polls_.begin(), polls_.begin() + static_cast<long>(polls_.size() / 2),
                         polls_.end());
        return polls_[polls_.size() / 2];
    }

  private:
    std::vector<double> polls_;
};

Display* open_display() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        fail("cannot open the display in DISPLAY");
    }
    int major = 0;
    int minor = 0;
    Bool pixmaps = False;
    if (!XShmQueryVersion(display, &major, &minor, &pixmaps)) {
        fail("the X server has no MIT-SHM extension");
    }
    return display;
}

void print_ready() {
    std::printf("{\"ready\": true}\n");
    std::fflush(stdout);
}

FoundWindow wait_for_window(Display* display, std::optional<long> pid) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        if (auto window = find_window(display, pid)) {
            return *window;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    fail("no window appeared");
}

std::optional<long> pid_option(const Options& options) {
    if (const auto pid = options.get("pid")) {
        return std::strtol(pid->c_str(), nullptr, 10);
    }
    return std::nullopt;
}

std::string json_list(const std::vector<double>& values) {
    std::ostringstream out;
    out.precision(9);
    out << "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        out << (i == 0 ? "" : ", ") << values[i];
    }
    out << "]";
    return out.str();
}

int first_pixels(const Options& options) {
    Display* display = open_display();
    const int screen = XDefaultScreen(display);
    const Window root = XDefaultRootWindow(display);
    ShmCapture capture(display, root, static_cast<unsigned>(XDisplayWidth(display, screen)),
                       static_cast<unsigned>(XDisplayHeight(display, screen)));
    capture.grab();
    const std::vector<std::uint8_t> before(capture.bytes(), capture.bytes() + capture.size());
    const auto threshold = static_cast<std::size_t>(options.number("threshold", 1000));
    const auto deadline =
        Clock::now() + std::chrono::duration<double>(options.number("timeout", 10));
    PollTimer timer;
    print_ready();
    while (Clock::now() < deadline) {
        const double start = now_seconds();
        capture.grab();
        const double got = now_seconds();
        timer.record(got - start);
        if (pixels_differing(capture.bytes(), before.data(), capture.size(), threshold) >=
            threshold) {
            std::printf("{\"changed_at\": %.9f, \"poll_ms\": %.4f}\n", got, timer.median_ms());
            return 0;
        }
    }
    std::printf("{\"timeout\": true}\n");
    return 1;
}

int frames(const Options& options) {
    Display* display = open_display();
    const int screen = XDefaultScreen(display);
    ShmCapture capture(display, XDefaultRootWindow(display),
                       static_cast<unsigned>(XDisplayWidth(display, screen)),
                       static_cast<unsigned>(XDisplayHeight(display, screen)));
    capture.grab();
    std::vector<std::uint8_t> last(capture.bytes(), capture.bytes() + capture.size());
    const auto min_changes = static_cast<std::size_t>(options.number("min-changes", 100));
    const double quiet = options.number("quiet-ms", 700) / 1e3;
    const double deadline = now_seconds() + options.number("timeout", 30);
    std::size_t changes = 0;
    double last_change = 0;
    PollTimer timer;
    print_ready();
    for (;;) {
        const double start = now_seconds();
        capture.grab();
        const double got = now_seconds();
        timer.record(got - start);
        if (std::memcmp(capture.bytes(), last.data(), capture.size()) != 0) {
            // Printed at once, so that the script can read the process's counters then.
            std::printf("{\"change\": %.9f}\n", got);
            std::fflush(stdout);
            std::memcpy(last.data(), capture.bytes(), capture.size());
            ++changes;
            last_change = got;
        }
        if ((changes >= min_changes && got - last_change >= quiet) || got > deadline) {
            break;
        }
    }
    std::printf("{\"done\": true, \"poll_ms\": %.4f}\n", timer.median_ms());
    return 0;
}

std::vector<KeyCode> key_codes(const XTestKeyboard& keyboard, const std::string& names) {
    std::vector<KeyCode> codes;
    std::stringstream list(names);
    std::string name;
    while (std::getline(list, name, ',')) {
        const KeyCode code = keyboard.code_of(name.c_str());
        if (code == 0) {
            fail("no key called " + name);
        }
        codes.push_back(code);
    }
    if (codes.empty()) {
        fail("--keys names no key");
    }
    return codes;
}

// Waits until the window stays the same for quiet seconds, or until timeout seconds pass; keeps
// the last copy in `last`. Returns whether anything changed.
bool wait_until_still(ShmCapture& capture, std::vector<std::uint8_t>& last, double quiet,
                      double timeout) {
    const double start = now_seconds();
    double changed_at = start;
    bool changed = false;
    while (now_seconds() - changed_at < quiet && now_seconds() - start < timeout) {
        capture.grab();
        if (std::memcmp(capture.bytes(), last.data(), capture.size()) != 0) {
            std::memcpy(last.data(), capture.bytes(), capture.size());
            changed_at = now_seconds();
            changed = true;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return changed;
}

int keys(const Options& options) {
    Display* display = open_display();
    const FoundWindow window = wait_for_window(display, pid_option(options));
    XTestKeyboard keyboard(display);
    if (!keyboard.error().empty()) {
        fail(keyboard.error());
    }
    const std::vector<KeyCode> codes = key_codes(keyboard, options.get("keys").value_or(""));
    const auto count = static_cast<std::size_t>(options.number("count", 30));
    const double settle = options.number("settle", 60) / 1e3;
    const bool after_change = options.flag("after-change");

    XSetInputFocus(display, window.id, RevertToParent, CurrentTime);
    XSync(display, False);
    ShmCapture capture(display, window.id, window.width, window.height);
    capture.grab();
    std::vector<std::uint8_t> last(capture.bytes(), capture.bytes() + capture.size());
    wait_until_still(capture, last, settle, 2.0);

    std::vector<double> latencies;
    PollTimer timer;
    for (std::size_t i = 0; i < count; ++i) {
        if (after_change) {
            // Wait for the application's own change, then type at once: its next one is a
            // whole blink period away.
            const double give_up = now_seconds() + 1.0;
            while (now_seconds() < give_up) {
                capture.grab();
                if (std::memcmp(capture.bytes(), last.data(), capture.size()) != 0) {
                    std::memcpy(last.data(), capture.bytes(), capture.size());
                    break;
                }
            }
        }
        const double pressed = now_seconds();
        keyboard.type(codes[i % codes.size()]);
        const double give_up = pressed + 2.0;
        for (;;) {
            const double start = now_seconds();
            if (!capture.grab()) {
                fail("the window went away");
            }
            const double got = now_seconds();
            timer.record(got - start);
            if (std::memcmp(capture.bytes(), last.data(), capture.size()) != 0) {
                latencies.push_back((got - pressed) * 1e3);
                std::memcpy(last.data(), capture.bytes(), capture.size());
                break;
            }
            if (got > give_up) {
                latencies.push_back(-1); // the key changed nothing
                break;
            }
        }
        wait_until_still(capture, last, settle, 2.0);
    }
    std::printf("{\"latencies_ms\": %s, \"poll_ms\": %.4f}\n", json_list(latencies).c_str(),
                timer.median_ms());
    return 0;
}

int close_window(const Options& options) {
    Display* display = open_display();
    const FoundWindow window = wait_for_window(display, pid_option(options));
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window.id;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const double sent = now_seconds();
    XSendEvent(display, window.id, False, NoEventMask, &event);
    XFlush(display);
    std::printf("{\"sent_at\": %.9f}\n", sent);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fail("usage: x-probe first-pixels|keys|frames|close [options]");
    }
    const std::string command = argv[1];
    const Options options(argc, argv);
    if (command == "first-pixels") {
        return first_pixels(options);
    }
    if (command == "keys") {
        return keys(options);
    }
    if (command == "frames") {
        return frames(options);
    }
    if (command == "close") {
        return close_window(options);
    }
    fail("unknown command " + command);
}
