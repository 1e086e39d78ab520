// window_platform.cpp -- the SDL2 window back end: the PC's text and graphics modes in a window
//
// What it does:
// - shows text mode as VGA 80x25 (720x400, the VGA font) and the graphics mode as 320x200 through
//   the palette, both letterboxed at 4:3 and scaled nearest-neighbour, so pixels stay crisp;
// - draws into the window surface of the video driver (shared memory on X11), never through
//   OpenGL, so a machine without a GPU loads no software renderer;
// - presents only when the video memory shows something else than the last presented frame, or
//   when the window was exposed or resized;
// - waits for keys in SDL_WaitEvent, with no timer unless some cell blinks;
// - paces wait_vertical_retrace on a 70.086 Hz clock of its own, whatever the monitor's rate;
// - turns keys into PC scan codes by position, and keeps F11 and Alt+Enter (fullscreen) and
//   Ctrl+F5 (screenshot) for itself;
// - ends the program when the window is closed, as Esc in the menu does;
// - says in the title bar, for a few seconds, that an export was not written;
// - loads SDL2 only when it opens (sdl_library.h), so that a terminal maps none of it, and says
//   so in one line when the library is missing.
//
// What it does not do: draw a text cursor (the magazine hides it), take keys by the character
// they type (no layouts, no input method), use the mouse, play sound, or use OpenGL.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/backends.h"
#include "platform/key_queue.h"
#include "platform/posix/posix_platform.h"
#include "platform/raster/raster.h"
#include "platform/retrace_clock.h"
#include "platform/window/keys.h"
#include "platform/window/screenshot.h"
#include "platform/window/sdl_library.h"
#include "platform/window/viewport.h"

namespace textzine {

namespace {

using Clock = RetraceClock::Clock;
using TimePoint = RetraceClock::TimePoint;

constexpr const char* WINDOW_TITLE = "textzine";
// How long the title bar tells of an export that was not written.
constexpr std::chrono::seconds TITLE_NOTICE_TIME{5};
// A 4:3 window of this width, as an int for SDL.
constexpr int display_height(std::size_t width) {
    return static_cast<int>(width * DISPLAY_ASPECT_HEIGHT / DISPLAY_ASPECT_WIDTH);
}
// The default window is 4:3 at the text mode's own width, or a whole multiple of it; the
// smallest is 4:3 at the graphics mode's width.
constexpr int DEFAULT_WIDTH = static_cast<int>(TEXT_FRAME_WIDTH);
constexpr int DEFAULT_HEIGHT = display_height(TEXT_FRAME_WIDTH);
constexpr int MINIMUM_WIDTH = static_cast<int>(GRAPHICS_WIDTH);
constexpr int MINIMUM_HEIGHT = display_height(GRAPHICS_WIDTH);
// The pixel format of Frame, so frames scale straight into such a surface.
constexpr Uint32 FRAME_FORMAT = SDL_PIXELFORMAT_RGB888;

// The largest whole multiple of the default size that fits the desktop, and at least 1.
void default_window_size(int& width, int& height) {
    int scale = 1;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        scale = std::max(1, std::min(usable.w / DEFAULT_WIDTH, usable.h / DEFAULT_HEIGHT));
    }
    width = DEFAULT_WIDTH * scale;
    height = DEFAULT_HEIGHT * scale;
}

class WindowPlatform final : public PosixPlatform {
  public:
    WindowPlatform(SDL_Window* window, std::size_t command_tail_length)
        : window_(window), command_tail_length_(command_tail_length), clock_(Clock::now()) {}

    ~WindowPlatform() override { shut_down(); }

    ScanCode read_key() override {
        present_if_changed();
        take_waiting_events();
        while (keys_.empty()) {
            wait_for_events(next_wake_up());
            end_title_notice_when_due();
            present_if_changed();
        }
        return keys_.pop();
    }

    void wait_vertical_retrace() override {
        const TimePoint retrace = clock_.next_frame_start(Clock::now());
        present_if_changed();
        take_waiting_events();
        while (Clock::now() < retrace) {
            wait_for_events(retrace);
        }
        end_title_notice_when_due();
    }

    std::size_t command_tail_length() const override { return command_tail_length_; }

    // Ends without taking the window down first: the window system frees the window and
    // everything else of ours when the process goes. Taking it down would race with the wake-up
    // message that SDL sends its own window over a second X connection whenever an event arrives
    // while it waits; a server that handles that message after the window is gone makes Xlib end
    // the process with status 1 instead of the exit code.
    [[noreturn]] void end_process(int exit_code) override { std::exit(exit_code); }

  private:
    // The title bar says so until TITLE_NOTICE_TIME has passed; the magazine's screen stays.
    void export_not_written(const FailedExport& failure) override {
        SDL_SetWindowTitle(window_, failed_export_line(failure).c_str());
        title_notice_ends_ = Clock::now() + TITLE_NOTICE_TIME;
        report_at_exit(failure);
    }

    void end_title_notice_when_due() {
        if (title_notice_ends_ && Clock::now() >= *title_notice_ends_) {
            SDL_SetWindowTitle(window_, WINDOW_TITLE);
            title_notice_ends_.reset();
        }
    }

    // Text mode with some blinking cell needs a wake-up when the blink changes, and a notice in
    // the title bar one when it ends; nothing else does.
    std::optional<TimePoint> next_wake_up() const {
        std::optional<TimePoint> wake_up = title_notice_ends_;
        if (blinking()) {
            const TimePoint blink = clock_.next_blink_change(Clock::now());
            wake_up = wake_up ? std::min(*wake_up, blink) : blink;
        }
        return wake_up;
    }

    bool blinking() const {
        return video_.mode == VideoMode::text && video_.display_on && video_.blink_enabled &&
               text_screen_blinks(video_.text);
    }

    void present_if_changed() {
        const bool blink_shown = !blinking() || clock_.blink_shown(Clock::now());
        const bool changed = !presented_once_ || !shows_same_picture(video_, presented_) ||
                             blink_shown != presented_blink_shown_;
        if (changed) {
            render_frame(video_, blink_shown, frame_);
            presented_ = video_;
            presented_blink_shown_ = blink_shown;
            presented_once_ = true;
        } else if (!window_needs_redraw_) {
            return;
        }
        draw_frame_into_window();
    }

    void draw_frame_into_window() {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (surface == nullptr) {
            return; // no surface while minimised; the next expose brings the frame back
        }
        if (surface != last_surface_) {
            last_surface_ = surface;
            window_needs_redraw_ = true;
        }
        SDL_Surface* target = surface;
        if (surface->format->format != FRAME_FORMAT) {
            // A window surface of another format: scale into a canvas, and let SDL convert.
            if (canvas_ == nullptr || canvas_->w != surface->w || canvas_->h != surface->h) {
                SDL_FreeSurface(canvas_);
                canvas_ =
                    SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, FRAME_FORMAT);
                if (canvas_ == nullptr) {
                    return;
                }
                window_needs_redraw_ = true;
            }
            target = canvas_;
        }
        if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) {
            return;
        }
        if (window_needs_redraw_) {
            SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
        }
        const Viewport viewport =
            letterbox(static_cast<std::size_t>(target->w), static_cast<std::size_t>(target->h));
        scale_nearest(frame_, viewport, static_cast<PackedRgb*>(target->pixels),
                      static_cast<std::size_t>(target->pitch) / sizeof(PackedRgb));
        if (SDL_MUSTLOCK(target)) {
            SDL_UnlockSurface(target);
        }
        if (target != surface) {
            SDL_BlitSurface(target, nullptr, surface, nullptr);
        }
        SDL_UpdateWindowSurface(window_);
        window_needs_redraw_ = false;
    }

    // Sleeps until a host event arrives or the deadline passes (without a deadline, until an
    // event), then takes every event that is waiting.
    void wait_for_events(std::optional<TimePoint> deadline) {
        if (keys_.full()) {
            // The window system keeps the events until read_key makes room; only time moves on.
            if (deadline) {
                std::this_thread::sleep_until(*deadline);
            }
            return;
        }
        int timeout_ms = -1; // forever
        if (deadline) {
            const auto remaining = *deadline - Clock::now();
            if (remaining < std::chrono::milliseconds(1)) {
                // Below SDL's millisecond timeouts: sleep out the rest precisely.
                std::this_thread::sleep_until(*deadline);
                take_waiting_events();
                return;
            }
            timeout_ms = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(remaining).count());
        }
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, timeout_ms) == 1) {
            handle(event);
        }
        take_waiting_events();
    }

    // Handles the waiting events in order, and stops before a key once the key queue is full.
    void take_waiting_events() {
        SDL_PumpEvents();
        SDL_Event event;
        while (SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
            if (keys_.full() && gives_key(event)) {
                return;
            }
            SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
            handle(event);
        }
    }

    static HeldModifiers held_modifiers(const SDL_KeyboardEvent& key) {
        return {(key.keysym.mod & KMOD_CTRL) != 0, (key.keysym.mod & KMOD_ALT) != 0};
    }

    static bool gives_key(const SDL_Event& event) {
        return event.type == SDL_KEYDOWN &&
               window_hotkey(event.key.keysym.scancode, held_modifiers(event.key)) ==
                   Hotkey::none &&
               pc_scan_code(event.key.keysym.scancode).has_value();
    }

    void handle(const SDL_Event& event) {
        switch (event.type) {
        case SDL_QUIT:
            close_window();
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                close_window();
            }
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                window_needs_redraw_ = true;
            }
            break;
        case SDL_KEYDOWN:
            handle_key(event.key);
            break;
        default:
            break;
        }
    }

    // A held key repeats as further presses, as the PC's typematic does; hotkeys do not repeat.
    void handle_key(const SDL_KeyboardEvent& key) {
        const Hotkey hotkey = window_hotkey(key.keysym.scancode, held_modifiers(key));
        if (hotkey != Hotkey::none) {
            if (key.repeat == 0) {
                run_hotkey(hotkey);
            }
            return;
        }
        if (const std::optional<ScanCode> code = pc_scan_code(key.keysym.scancode)) {
            keys_.push(*code);
        }
    }

    void run_hotkey(Hotkey hotkey) {
        switch (hotkey) {
        case Hotkey::toggle_fullscreen: {
            const bool fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
            SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
            window_needs_redraw_ = true;
            break;
        }
        case Hotkey::save_screenshot:
            // frame_ is what the window shows: every wait presents before it takes events.
            save_screenshot(frame_);
            break;
        case Hotkey::none:
            break;
        }
    }

    // Closing the window ends the program as quit_program does.
    [[noreturn]] void close_window() {
        Platform::set_text_mode();
        end_process(0);
    }

    void shut_down() {
        SDL_FreeSurface(canvas_);
        canvas_ = nullptr;
        if (window_ != nullptr) {
            SDL_DestroyWindow(window_);
            window_ = nullptr;
            SDL_Quit();
        }
    }

    SDL_Window* window_ = nullptr;
    std::size_t command_tail_length_ = 0;
    RetraceClock clock_;
    KeyQueue keys_{};
    Frame frame_{};           // the frame last rendered, which the window shows
    VideoMemory presented_{}; // the video memory that frame_ was rendered from
    bool presented_blink_shown_ = true;
    bool presented_once_ = false;
    bool window_needs_redraw_ = true; // exposed, resized or new: draw even an unchanged frame
    SDL_Surface* last_surface_ = nullptr;
    SDL_Surface* canvas_ = nullptr;
    std::optional<TimePoint> title_notice_ends_; // while the title tells of a failed export
};

// The drivers worth trying, in SDL's own order: X11 where DISPLAY names a server, Wayland where
// a compositor can be found, and the console's KMS/DRM.
std::string display_drivers() {
    const auto named = [](const char* variable) {
        const char* value = SDL_getenv(variable);
        return value != nullptr && *value != '\0';
    };
    std::string drivers;
    if (named("DISPLAY")) {
        drivers += "x11,";
    }
    if (named("WAYLAND_DISPLAY") || named("XDG_RUNTIME_DIR")) {
        drivers += "wayland,";
    }
    return drivers + "kmsdrm";
}

} // namespace

std::unique_ptr<Platform> open_window_platform(std::size_t command_tail_length,
                                               std::string& why_not) {
    if (!load_sdl(why_not)) {
        return nullptr;
    }
    // Left to itself, SDL tries every driver it has where a display does not answer: Wayland's
    // library complains on stderr when there is no XDG_RUNTIME_DIR, and in the end a driver that
    // draws into memory only leaves the reader waiting for keys in a window that nobody sees.
    if (SDL_getenv("SDL_VIDEODRIVER") == nullptr) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, display_drivers().c_str());
    }
    // SDL would turn SIGINT and SIGTERM into a quit event; they end the reader as the process's
    // own handlers have it (set_up_process), as every other ending signal does.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        why_not = std::string("SDL cannot open a display: ") + SDL_GetError();
        return nullptr;
    }
    // On X11 the driver gives the window a shared-memory surface of its own. Left to itself, SDL
    // would put an OpenGL renderer behind the surface, which on a machine without a GPU loads a
    // software OpenGL of about 100 MiB and 30 threads. Other drivers keep SDL's own choice.
    if (std::string_view(SDL_GetCurrentVideoDriver()) == "x11") {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    int width = 0;
    int height = 0;
    default_window_size(width, height);
    SDL_Window* window =
        SDL_CreateWindow(WINDOW_TITLE, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                         height, SDL_WINDOW_RESIZABLE);
    if (window == nullptr) {
        why_not = std::string("SDL cannot open a window: ") + SDL_GetError();
        SDL_Quit();
        return nullptr;
    }
    SDL_SetWindowMinimumSize(window, MINIMUM_WIDTH, MINIMUM_HEIGHT);
    // Keys are read by position alone: no text input, and no events that only wake the wait.
    SDL_StopTextInput();
    SDL_EventState(SDL_TEXTINPUT, SDL_IGNORE);
    SDL_EventState(SDL_TEXTEDITING, SDL_IGNORE);
    SDL_EventState(SDL_KEYUP, SDL_IGNORE);
    SDL_EventState(SDL_MOUSEMOTION, SDL_IGNORE);
    return std::make_unique<WindowPlatform>(window, command_tail_length);
}

} // namespace textzine
