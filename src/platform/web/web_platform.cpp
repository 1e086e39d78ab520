// web_platform.cpp -- the web back end: the PC's text and graphics modes on a canvas in a page
//
// What it does:
// - draws text mode as VGA 80x25 (720x400, the VGA font) and the graphics mode as 320x200 through
//   the palette, with the window's raster, into a canvas of the frame's own size, which the page
//   shows at 4:3;
// - presents at once (no animation frame), and only when the video memory shows something else
//   than the last presented frame, in read_key and wait_vertical_retrace as the window does;
// - waits for keys on a promise that the page's key handler resolves, through ASYNCIFY, so
//   nothing runs while it waits; only a screen with a blinking cell sets a timer, for the blink;
// - paces wait_vertical_retrace on a 70.086 Hz clock of absolute deadlines, each wait a whole
//   number of milliseconds;
// - takes keys by position (KeyboardEvent.code); the page leaves Ctrl, Alt and Meta chords, F5,
//   F11 and F12 to the browser;
// - collects an export file's bytes and offers them as a download when the file is closed;
// - ends with the last screen dimmed and one line under it, and never returns to the browser's
//   event loop with an exit status (which would be reported on the console).
//
// What it does not do: write files (a download stands for the export), take typed text
// (Input.insertText, "char" events) or the mouse and touch, which give no keys, or keep any
// state between two loads of the page.
#include "platform/web/web_platform.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/raster/raster.h"
#include "platform/retrace_clock.h"
#include "platform/web/web_keys.h"

// The page's side (page.js, as Module.host); each call is one line here, the work is there.
// clang-format off
EM_JS(void, web_define_key, (const char* code, int pc), {
    Module.host.defineKey(UTF8ToString(code), pc);
});
EM_JS(int, web_take_key, (), {
    return Module.host.takeKey();
});
EM_ASYNC_JS(void, web_wait_for_key, (double timeout_ms), {
    await Module.host.keyOrTimeout(timeout_ms);
});
EM_ASYNC_JS(void, web_sleep, (double milliseconds), {
    await Module.host.sleep(milliseconds);
});
EM_JS(void, web_present, (const void* rgba, int width, int height, int first_row, int rows), {
    Module.host.present(HEAPU8, rgba, width, height, first_row, rows);
});
EM_JS(int, web_command_tail_length, (), {
    return Module.host.commandTailLength();
});
EM_JS(void, web_offer_download, (const char* name, const void* bytes, std::size_t count), {
    Module.host.offerDownload(UTF8ToString(name), HEAPU8.slice(bytes, bytes + count));
});
EM_ASYNC_JS(void, web_end, (int exit_code, const char* message), {
    Module.host.end(exit_code, UTF8ToString(message));
    await new Promise(() => {});
});
// clang-format on

namespace textzine {

namespace {

using Clock = RetraceClock::Clock;
using TimePoint = RetraceClock::TimePoint;

// Frame pixels (0x00RRGGBB) as the canvas takes them: R, G, B, A in memory, which a little-endian
// word reads as 0xAABBGGRR. Two at a time, as WebAssembly has 64-bit words.
void to_canvas_pixels(const PackedRgb* from, std::uint32_t* to, std::size_t count) {
    constexpr std::uint64_t RED_OR_BLUE = 0x000000FF000000FFu;
    constexpr std::uint64_t GREEN = 0x0000FF000000FF00u;
    constexpr std::uint64_t OPAQUE = 0xFF000000FF000000u;
    for (std::size_t i = 0; i + 1 < count; i += 2) {
        std::uint64_t pair = 0;
        std::memcpy(&pair, from + i, sizeof pair);
        pair =
            OPAQUE | ((pair >> 16) & RED_OR_BLUE) | (pair & GREEN) | ((pair & RED_OR_BLUE) << 16);
        std::memcpy(to + i, &pair, sizeof pair);
    }
    if (count % 2 != 0) {
        const PackedRgb last = from[count - 1];
        to[count - 1] =
            0xFF000000u | ((last >> 16) & 0xFFu) | (last & 0xFF00u) | ((last & 0xFFu) << 16);
    }
}

// Whole milliseconds, never less than one: a browser's timers are no finer, and a chain of
// sub-millisecond timers set from timers is clamped to 4 ms each.
double whole_milliseconds(Clock::duration remaining) {
    const double ms = std::chrono::duration<double, std::milli>(remaining).count();
    return std::max(1.0, std::ceil(ms));
}

class WebPlatform final : public Platform {
  public:
    explicit WebPlatform(std::size_t command_tail_length)
        : command_tail_length_(command_tail_length), clock_(Clock::now()) {}

    ScanCode read_key() override {
        present_if_changed();
        for (;;) {
            const int key = web_take_key();
            if (key >= 0) {
                return static_cast<ScanCode>(key);
            }
            const std::optional<TimePoint> blink = next_blink_change();
            web_wait_for_key(blink ? whole_milliseconds(*blink - Clock::now()) : -1.0);
            present_if_changed();
        }
    }

    // One timer to the next frame start, so that no sub-millisecond wait is ever chained. The
    // page's clock is coarse, so a timer may seem to end a little before its frame starts: the
    // wait counts as done all the same, and the next one waits for the frame after.
    void wait_vertical_retrace() override {
        retrace_frame_ = std::max(clock_.frame_at(Clock::now()), retrace_frame_) + 1;
        const TimePoint retrace = clock_.frame_start(retrace_frame_);
        present_if_changed();
        const auto remaining = retrace - Clock::now();
        if (remaining > Clock::duration::zero()) {
            web_sleep(whole_milliseconds(remaining));
        }
    }

    std::optional<FileHandle> create_file(const char* name) override {
        for (std::size_t id = 0; id < downloads_.size(); ++id) {
            if (!downloads_[id].open) {
                downloads_[id] = {true, name, {}};
                return FileHandle{static_cast<int>(id)};
            }
        }
        return std::nullopt;
    }

    long write_file(FileHandle handle, const std::uint8_t* bytes, std::size_t count) override {
        Download* download = open_download(handle);
        if (download == nullptr) {
            return -1;
        }
        download->bytes.insert(download->bytes.end(), bytes, bytes + count);
        return static_cast<long>(count);
    }

    void close_file(FileHandle handle) override {
        if (Download* download = open_download(handle)) {
            web_offer_download(download->name.c_str(), download->bytes.data(),
                               download->bytes.size());
            *download = {};
        }
    }

    std::size_t command_tail_length() const override { return command_tail_length_; }

    // The canvas keeps the last frame presented: the screen the reader last saw.
    [[noreturn]] void end_process(int exit_code) override {
        web_end(exit_code, exit_message().c_str());
        __builtin_unreachable();
    }

  private:
    struct Download {
        bool open = false;
        std::string name;
        std::vector<std::uint8_t> bytes;
    };

    Download* open_download(FileHandle handle) {
        if (handle.id < 0 || static_cast<std::size_t>(handle.id) >= downloads_.size() ||
            !downloads_[static_cast<std::size_t>(handle.id)].open) {
            return nullptr;
        }
        return &downloads_[static_cast<std::size_t>(handle.id)];
    }

    std::optional<TimePoint> next_blink_change() const {
        if (!blinking()) {
            return std::nullopt;
        }
        return clock_.next_blink_change(Clock::now());
    }

    bool blinking() const {
        return video_.mode == VideoMode::text && video_.display_on && video_.blink_enabled &&
               text_screen_blinks(video_.text);
    }

    void present_if_changed() {
        const bool blink_shown = !blinking() || clock_.blink_shown(Clock::now());
        if (presented_once_ && shows_same_picture(video_, presented_) &&
            blink_shown == presented_blink_shown_) {
            return;
        }
        const PixelRows rows = changed_rows(blink_shown);
        render_frame(video_, blink_shown, frame_);
        presented_ = video_;
        presented_blink_shown_ = blink_shown;
        presented_once_ = true;
        canvas_.resize(frame_.pixels.size());
        const std::size_t first = rows.first * frame_.width;
        to_canvas_pixels(frame_.pixels.data() + first, canvas_.data() + first,
                         rows.count * frame_.width);
        web_present(canvas_.data(), static_cast<int>(frame_.width), static_cast<int>(frame_.height),
                    static_cast<int>(rows.first), static_cast<int>(rows.count));
    }

    struct PixelRows {
        std::size_t first = 0;
        std::size_t count = 0;
    };

    // The rows of the frame that can differ from the canvas: those of the text rows that changed
    // when nothing but text cells did, and otherwise all of them.
    PixelRows changed_rows(bool blink_shown) const {
        const PixelRows all{0,
                            video_.mode == VideoMode::text ? TEXT_FRAME_HEIGHT : GRAPHICS_HEIGHT};
        if (!presented_once_ || video_.mode != VideoMode::text ||
            blink_shown != presented_blink_shown_) {
            return all;
        }
        VideoMemory cells_as_shown = video_;
        cells_as_shown.text = presented_.text;
        if (!shows_same_picture(cells_as_shown, presented_)) {
            return all;
        }
        std::size_t first = TEXT_ROWS;
        std::size_t end = 0;
        for (std::size_t row = 0; row < TEXT_ROWS; ++row) {
            const auto now = video_.text.begin() + cell_offset(row, 0);
            if (!std::equal(now, now + TEXT_ROW_BYTES,
                            presented_.text.begin() + cell_offset(row, 0))) {
                first = std::min(first, row);
                end = row + 1;
            }
        }
        return first < end ? PixelRows{first * CELL_HEIGHT, (end - first) * CELL_HEIGHT} : all;
    }

    std::size_t command_tail_length_ = 0;
    RetraceClock clock_;
    std::int64_t retrace_frame_ = -1; // the frame whose start the last retrace wait was for
    Frame frame_{};
    std::vector<std::uint32_t> canvas_; // frame_ in the canvas's pixel order
    VideoMemory presented_{};           // the video memory that the canvas shows
    bool presented_blink_shown_ = true;
    bool presented_once_ = false;
    std::array<Download, 2> downloads_{};
};

} // namespace

std::unique_ptr<Platform> open_web_platform() {
    for (const WebKey& key : web_keys()) {
        if (!left_to_browser(key.code)) {
            web_define_key(std::string(key.code).c_str(), key.pc);
        }
    }
    return std::make_unique<WebPlatform>(static_cast<std::size_t>(web_command_tail_length()));
}

} // namespace textzine
