// scripted_platform.cpp -- scripted back end
#include "platform/scripted/scripted_platform.h"

#include <algorithm>

namespace textzine {

// read_key hands the keys out in list order, whatever their arrival frames; the tail length is
// only kept for its getter.
ScriptedPlatform::ScriptedPlatform(std::vector<ScriptedKey> keys, std::size_t command_tail_length)
    : keys_(std::move(keys)), command_tail_length_(command_tail_length) {}

std::vector<ScriptedKey> ScriptedPlatform::typed_ahead(const std::vector<ScanCode>& codes) {
    std::vector<ScriptedKey> keys;
    keys.reserve(codes.size());
    for (const ScanCode code : codes) {
        // Frame 0 is never later than the current count, so read_key does not move the clock for
        // these keys.
        keys.push_back({code, 0});
    }
    return keys;
}

void ScriptedPlatform::set_text_mode() {
    log(ScriptedOp::set_text_mode);
    Platform::set_text_mode();
}

void ScriptedPlatform::hide_cursor() {
    log(ScriptedOp::hide_cursor);
    Platform::hide_cursor();
}

void ScriptedPlatform::set_blink(bool enabled) {
    log(ScriptedOp::set_blink, enabled ? 1 : 0);
    Platform::set_blink(enabled);
}

ScanCode ScriptedPlatform::read_key() {
    // The hook runs before the check for a missing key, so it also sees the screen that the last
    // key left, just before KeysExhausted is thrown.
    if (before_each_key) {
        before_each_key(*this);
    }
    if (next_key_ == keys_.size()) {
        throw KeysExhausted{};
    }
    const ScriptedKey key = keys_[next_key_++];
    // Waiting for a key that is not pressed yet lets frames go by.
    frame_ = std::max(frame_, key.arrives_at_frame);
    // Logged after the frame count has moved: at frame 3, a key that arrives at 10 is recorded
    // with frame 10, while at frame 12 it keeps 12.
    log(ScriptedOp::read_key, key.code);
    return key.code;
}

void ScriptedPlatform::set_graphics_mode() {
    log(ScriptedOp::set_graphics_mode);
    Platform::set_graphics_mode();
}

void ScriptedPlatform::load_palette(const std::uint8_t* rgb, unsigned first, unsigned count) {
    log(ScriptedOp::load_palette, first);
    Platform::load_palette(rgb, first, count);
}

void ScriptedPlatform::wait_vertical_retrace() {
    // Logged before the increment, so the first wait is recorded with frame 0 and leaves the count
    // at 1.
    log(ScriptedOp::wait_vertical_retrace);
    ++frame_;
    if (snapshots_on_) {
        snapshots_.push_back({video_.pixels, video_.palette, video_.display_on});
    }
}

void ScriptedPlatform::blank_display() {
    log(ScriptedOp::blank_display);
    Platform::blank_display();
}

void ScriptedPlatform::unblank_display() {
    log(ScriptedOp::unblank_display);
    Platform::unblank_display();
}

std::optional<FileHandle> ScriptedPlatform::create_file(const char* name) {
    // The file is created before the log entry because the detail records the outcome, 1 for a
    // handle and 0 for none.
    const auto handle = PosixPlatform::create_file(name);
    log(ScriptedOp::create_file, handle ? 1 : 0);
    return handle;
}

long ScriptedPlatform::write_file(FileHandle handle, const std::uint8_t* bytes, std::size_t count) {
    // The detail is the count asked for, not what the write returned.
    log(ScriptedOp::write_file, static_cast<std::uint32_t>(count));
    return PosixPlatform::write_file(handle, bytes, count);
}

void ScriptedPlatform::close_file(FileHandle handle) {
    log(ScriptedOp::close_file);
    PosixPlatform::close_file(handle);
}

void ScriptedPlatform::end_process(int exit_code) {
    // The exception unwinds to whoever runs the script, so the process lives on and the events can
    // still be read.
    throw ProcessEnded{exit_code};
}

std::size_t ScriptedPlatform::count(ScriptedOp op) const {
    return static_cast<std::size_t>(std::count_if(
        events_.begin(), events_.end(), [op](const ScriptedEvent& e) { return e.op == op; }));
}

} // namespace textzine
