// x_probe.cpp -- watches an X server's pixels and types into it, for the whole-process figures
//
// The measurement scripts need to know when the pixels of a window on a private X server change,
// to well under a millisecond, without slowing the server down. Where the server has the DAMAGE
// extension, the probe sleeps until the server reports drawing into the window, then copies the
// window once through shared memory to see whether its pixels really changed. Otherwise it copies
// the pixels in a tight loop, and its resolution is one copy. Every time it prints is
// CLOCK_MONOTONIC in seconds, the clock that Python's time.monotonic() reads.
//
// Commands (each prints JSON objects, one a line, on standard output):
//   first-pixels [--threshold N] [--timeout S]
//       Prints {"ready": true} once it holds the screen as it is, then copies the whole screen
//       in a loop until at least N pixels differ: {"changed_at": t, "poll_ms": ...}.
//   keys --keys K1,K2,... --count N [--settle MS] [--after-change] [--pid P]
//       Types N keys into the application's window, cycling through the X key names given, and
//       times each from the key press to the first change of the window's pixels:
//       {"latencies_ms": [...], "method": ..., "resolution_ms": ...}; -1 stands for a key that
//       changed nothing. With --after-change each key waits first for a change the application
//       makes by itself (a blinking cursor), so that no such change is taken for its answer.
//   frames [--min-changes N] [--quiet-ms MS] [--timeout S] [--pid P]
//       Prints {"ready": true}, waits for the window, then prints {"change": t} for every change
//       of its pixels, until at least N were seen and the window then stayed the same for MS;
//       then {"done": true, "method": ..., "resolution_ms": ...}.
//   close [--pid P]
//       Asks the window to close as a window manager's close button does; {"sent_at": t}.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <dlfcn.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/x_window_close.h"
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

// Drawing into a window as the server reports it: the DAMAGE extension with raw rectangles, so
// that every drawing request gives an event. Its client library has no development package on
// every machine that builds this, so its functions are looked up when the probe runs.
class DamageEvents {
  public:
    DamageEvents(Display* display, Window window) : display_(display) {
        void* library = dlopen("libXdamage.so.1", RTLD_NOW);
        if (library == nullptr) {
            return;
        }
        const auto query =
            reinterpret_cast<QueryExtension>(dlsym(library, "XDamageQueryExtension"));
        const auto create = reinterpret_cast<Create>(dlsym(library, "XDamageCreate"));
        int error_base = 0;
        if (query == nullptr || create == nullptr || !query(display, &event_base_, &error_base)) {
            return;
        }
        constexpr int REPORT_RAW_RECTANGLES = 0;
        create(display, window, REPORT_RAW_RECTANGLES);
        XSync(display, False);
        available_ = true;
    }
    bool available() const { return available_; }

    // Sleeps until the server reports drawing, or until the deadline; takes every report that
    // is waiting. Returns whether there was one.
    bool wait(double deadline) {
        for (;;) {
            bool drawn = false;
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                drawn = drawn || event.type == event_base_ + DAMAGE_NOTIFY;
            }
            if (drawn) {
                return true;
            }
            const double left = deadline - now_seconds();
            if (left <= 0) {
                return false;
            }
            pollfd connection{XConnectionNumber(display_), POLLIN, 0};
            const timespec timeout{
                static_cast<time_t>(left),
                static_cast<long>((left - static_cast<double>(static_cast<time_t>(left))) * 1e9)};
            ppoll(&connection, 1, &timeout, nullptr);
        }
    }

  private:
    using QueryExtension = Bool (*)(Display*, int*, int*);
    using Create = XID (*)(Display*, Drawable, int);
    static constexpr int DAMAGE_NOTIFY = 0; // the extension's only event, at its base

    Display* display_;
    int event_base_ = 0;
    bool available_ = false;
};

// Tells when a window's pixels change.
class ChangeWatcher {
  public:
    ChangeWatcher(Display* display, const FoundWindow& window)
        : capture_(display, window.id, window.width, window.height), damage_(display, window.id) {
        capture_.grab();
        last_.assign(capture_.bytes(), capture_.bytes() + capture_.size());
    }

    const char* method() const { return damage_.available() ? "damage events" : "pixel polling"; }
    // Damage events: the time a copy takes, which is how late a change may be seen when an
    // event came for a drawing that changed nothing. Polling: the time between two copies.
    double resolution_ms() { return copies_.median_ms(); }

    // The time the window's pixels were first seen to differ from the last change, or nothing
    // once the deadline passes.
    std::optional<double> next_change(double deadline) {
        for (;;) {
            if (damage_.available() && !damage_.wait(deadline)) {
                return std::nullopt;
            }
            const double seen = now_seconds();
            if (!capture_.grab()) {
                fail("the window went away");
            }
            const double copied = now_seconds();
            copies_.record(copied - seen);
            if (std::memcmp(capture_.bytes(), last_.data(), capture_.size()) != 0) {
                std::memcpy(last_.data(), capture_.bytes(), capture_.size());
                return damage_.available() ? seen : copied;
            }
            if (copied > deadline) {
                return std::nullopt;
            }
        }
    }

    // Returns once the window has not changed for quiet seconds, or after timeout seconds.
    void wait_until_still(double quiet, double timeout) {
        const double give_up = now_seconds() + timeout;
        while (now_seconds() < give_up &&
               next_change(std::min(now_seconds() + quiet, give_up)).has_value()) {
        }
    }

  private:
    ShmCapture capture_;
    DamageEvents damage_;
    std::vector<std::uint8_t> last_;
    PollTimer copies_;
};

int frames(const Options& options) {
    Display* display = open_display();
    print_ready();
    const FoundWindow window = wait_for_window(display, pid_option(options));
    ChangeWatcher watcher(display, window);
    const auto min_changes = static_cast<std::size_t>(options.number("min-changes", 100));
    const double quiet = options.number("quiet-ms", 700) / 1e3;
    const double deadline = now_seconds() + options.number("timeout", 30);
    std::size_t changes = 0;
    double last_change = now_seconds();
    for (;;) {
        const double wait_until =
            changes >= min_changes ? std::min(last_change + quiet, deadline) : deadline;
        const std::optional<double> change = watcher.next_change(wait_until);
        if (!change) {
            break;
        }
        // Printed at once, so that the script can read the process's counters then.
        std::printf("{\"change\": %.9f}\n", *change);
        std::fflush(stdout);
        ++changes;
        last_change = *change;
    }
    std::printf("{\"done\": true, \"method\": \"%s\", \"resolution_ms\": %.4f}\n", watcher.method(),
                watcher.resolution_ms());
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
    ChangeWatcher watcher(display, window);
    watcher.wait_until_still(settle, 2.0);

    std::vector<double> latencies;
    for (std::size_t i = 0; i < count; ++i) {
        if (after_change) {
            // Type just after the application's own change: its next one is a whole blink
            // period away.
            watcher.next_change(now_seconds() + 1.0);
        }
        const double pressed = now_seconds();
        keyboard.type(codes[i % codes.size()]);
        const std::optional<double> shown = watcher.next_change(pressed + 2.0);
        latencies.push_back(shown ? (*shown - pressed) * 1e3 : -1);
        watcher.wait_until_still(settle, 2.0);
    }
    std::printf("{\"latencies_ms\": %s, \"method\": \"%s\", \"resolution_ms\": %.4f}\n",
                json_list(latencies).c_str(), watcher.method(), watcher.resolution_ms());
    return 0;
}

int close_window(const Options& options) {
    Display* display = open_display();
    const FoundWindow window = wait_for_window(display, pid_option(options));
    const double sent = now_seconds();
    textzine::testing::send_close_request(display, window.id);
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
