// window_present_bench.cpp -- one present of the real window back end on the X server in DISPLAY
//
// read_key presents whatever changed before it looks at the key queue, and returns at once when
// a key is already queued. So the keys are typed ahead through XTEST, one read_key takes them all
// in, and from then on each read_key is one present: the frame rendered, scaled into the window
// surface and sent to the X server, which has drawn it when the call returns.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <unistd.h>

#include "bench_support.h"
#include "menu/menu.h"
#include "platform/backends.h"
#include "platform/retrace_clock.h"
#include "x11/x_keyboard.h"

namespace textzine::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Keys typed ahead at a time; the back end's queue holds more.
constexpr std::size_t KEYS_AHEAD = 256;
// One frame of the VGA display, in seconds, as the back end's clock counts it.
constexpr double RETRACE_PERIOD_S = static_cast<double>(RetraceClock::FRAME_NUMERATOR) /
                                    static_cast<double>(RetraceClock::FRAME_DENOMINATOR) / 1e9;
// A read_key that waits this long has lost its keys; the watchdog then types more.
constexpr std::chrono::seconds STALL{3};

class LiveWindow {
  public:
    LiveWindow() {
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr) {
            error_ = "no X server in DISPLAY (bench/run-all starts one)";
            return;
        }
        platform_ = open_window_platform(1, error_);
        if (!platform_) {
            return;
        }
        keyboard_ = std::make_unique<XTestKeyboard>(display_);
        if (!keyboard_->error().empty()) {
            error_ = keyboard_->error();
            return;
        }
        key_ = keyboard_->code_of("space");
        std::optional<FoundWindow> window;
        for (int tries = 0; tries < 1000 && !window; ++tries) {
            window = find_window(display_, getpid());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!window) {
            error_ = "the window did not appear";
            return;
        }
        XSetInputFocus(display_, window->id, RevertToParent, CurrentTime);
        XSync(display_, False);
        watchdog_ = std::thread([this] { watch(); });
        queue_keys(); // the first present, with the window new, is not one to count
        platform_->read_key();
    }
    ~LiveWindow() {
        stop_ = true;
        if (watchdog_.joinable()) {
            watchdog_.join();
        }
        platform_.reset();
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    LiveWindow(const LiveWindow&) = delete;
    LiveWindow& operator=(const LiveWindow&) = delete;

    const std::string& error() const { return error_; }
    bool stalled() const { return stalled_; }
    Platform& platform() { return *platform_; }

    // One present of what changed since the last; its wall time in seconds.
    double timed_present() {
        if (keys_left_ == 0) {
            queue_keys();
            platform_->read_key(); // takes every typed key in; nothing changed to present
        }
        --keys_left_;
        const auto start = Clock::now();
        reading_since_ = start.time_since_epoch().count();
        platform_->read_key();
        const auto done = Clock::now();
        reading_since_ = 0;
        return std::chrono::duration<double>(done - start).count();
    }

  private:
    void queue_keys() {
        std::lock_guard<std::mutex> lock(x_mutex_);
        for (std::size_t i = 0; i < KEYS_AHEAD; ++i) {
            keyboard_->type(key_);
        }
        XSync(display_, False);
        // The server has sent the key events once it answers; give them time to arrive.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        keys_left_ = KEYS_AHEAD - 1;
    }

    // Types further keys whenever a read_key has waited too long, so that a lost key can only
    // spoil the figure, which then is reported as failed, and never hang the benchmarks.
    void watch() {
        while (!stop_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const auto since = reading_since_.load();
            if (since != 0 && Clock::now().time_since_epoch() - Clock::duration(since) > STALL) {
                stalled_ = true;
                std::lock_guard<std::mutex> lock(x_mutex_);
                keyboard_->type(key_);
            }
        }
    }

    Display* display_ = nullptr;
    std::unique_ptr<Platform> platform_;
    std::unique_ptr<XTestKeyboard> keyboard_;
    KeyCode key_ = 0;
    std::size_t keys_left_ = 0;
    std::string error_;
    std::mutex x_mutex_;
    std::thread watchdog_;
    std::atomic<bool> stop_ = false;
    std::atomic<bool> stalled_ = false;
    std::atomic<Clock::rep> reading_since_ = 0;
};

// A menu move, presented: the menu's changed cells make the whole frame be drawn again.
void window_present_text(benchmark::State& state) {
    LiveWindow window;
    if (!window.error().empty()) {
        state.SkipWithError(window.error().c_str());
        return;
    }
    Magazine magazine{window.platform(), issues::builtin};
    redraw_menu(magazine);
    for (auto _ : state) {
        handle_menu_key(magazine, scan::RIGHT);
        state.SetIterationTime(window.timed_present());
    }
    if (window.stalled()) {
        state.SkipWithError("a typed key did not arrive");
    }
}
BENCHMARK(window_present_text)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The intro's graphics screen with one block changed, presented through the palette.
void window_present_graphics(benchmark::State& state) {
    LiveWindow window;
    if (!window.error().empty()) {
        state.SkipWithError(window.error().c_str());
        return;
    }
    Platform& platform = window.platform();
    const std::uint8_t* picture = issues::builtin.pictures[0];
    platform.set_graphics_mode();
    platform.load_palette(picture, 0, PALETTE_ENTRIES);
    std::memcpy(platform.graphics_screen().data(), picture + PICTURE_PALETTE_BYTES,
                PICTURE_PIXEL_BYTES);
    std::uint8_t shade = 0;
    for (auto _ : state) {
        std::memset(platform.graphics_screen().data(), ++shade, GRAPHICS_WIDTH);
        state.SetIterationTime(window.timed_present());
    }
    if (window.stalled()) {
        state.SkipWithError("a typed key did not arrive");
    }
}
BENCHMARK(window_present_graphics)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The back end's own retrace clock, seen from inside: each iteration is one wait, so the time
// per iteration is the mean interval. The pixels change every frame, so every wait presents.
void window_retrace_wait(benchmark::State& state) {
    std::string why;
    const std::unique_ptr<Platform> platform = open_window_platform(1, why);
    if (!platform) {
        state.SkipWithError(why.c_str());
        return;
    }
    platform->set_graphics_mode();
    platform->wait_vertical_retrace();
    auto last = Clock::now();
    double largest_deviation = 0;
    std::uint8_t shade = 0;
    for (auto _ : state) {
        std::memset(platform->graphics_screen().data(), ++shade, GRAPHICS_WIDTH);
        platform->wait_vertical_retrace();
        const auto now = Clock::now();
        const double interval = std::chrono::duration<double>(now - last).count();
        state.SetIterationTime(interval);
        largest_deviation = std::max(largest_deviation, std::abs(interval - RETRACE_PERIOD_S));
        last = now;
    }
    state.counters["max_deviation_us"] = largest_deviation * 1e6;
}
BENCHMARK(window_retrace_wait)->UseManualTime()->Iterations(280)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace textzine::bench
