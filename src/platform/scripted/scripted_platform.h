// scripted_platform.h -- scripted back end: keys from a list, every operation recorded
//
// Supports: the text screen and the graphics screen read byte by byte; keys with the retrace
// count at which they arrive; a log of mode switches, palette loads, retrace waits, display
// switches, blink switches and file operations; the exports that were not written, and why;
// optional snapshots of the pixels at each retrace wait; the end of the process as an exception
// that carries the exit code. When the keys run out, read_key throws.
// Does not show anything or wait in real time: a retrace wait only counts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/posix/posix_platform.h"

namespace textzine {

struct ScriptedKey {
    ScanCode code;
    std::uint64_t arrives_at_frame = 0; // retrace waits done when the key is pressed
};

enum class ScriptedOp : std::uint8_t {
    set_text_mode,
    hide_cursor,
    set_blink,
    read_key,
    set_graphics_mode,
    load_palette,
    wait_vertical_retrace,
    blank_display,
    unblank_display,
    create_file,
    write_file,
    close_file,
};

struct ScriptedEvent {
    ScriptedOp op;
    std::uint64_t frame;      // retrace waits done before this operation
    std::uint32_t detail = 0; // read_key: the code; load_palette: first index; write: count;
                              // set_blink: 1 for blink, 0 for bright backgrounds
};

// Thrown by end_process.
struct ProcessEnded {
    int exit_code;
};
// Thrown by read_key when the script has no key left.
struct KeysExhausted {};

class ScriptedPlatform final : public PosixPlatform {
  public:
    ScriptedPlatform(std::vector<ScriptedKey> keys, std::size_t command_tail_length);
    // Keys that are all typed ahead.
    static std::vector<ScriptedKey> typed_ahead(const std::vector<ScanCode>& codes);

    void set_text_mode() override;
    void hide_cursor() override;
    void set_blink(bool enabled) override;
    ScanCode read_key() override;
    void set_graphics_mode() override;
    void load_palette(const std::uint8_t* rgb, unsigned first, unsigned count) override;
    void wait_vertical_retrace() override;
    void blank_display() override;
    void unblank_display() override;
    std::optional<FileHandle> create_file(const char* name) override;
    long write_file(FileHandle handle, const std::uint8_t* bytes, std::size_t count) override;
    void close_file(FileHandle handle) override;
    std::size_t command_tail_length() const override { return command_tail_length_; }
    [[noreturn]] void end_process(int exit_code) override;

    const std::vector<ScriptedEvent>& events() const { return events_; }
    std::size_t count(ScriptedOp op) const;
    std::uint64_t frame() const { return frame_; }
    std::size_t keys_left() const { return keys_.size() - next_key_; }
    // Every export that was not written, in order; nothing goes to stderr.
    const std::vector<FailedExport>& failed_exports() const { return failed_exports_; }

    // Keep a copy of the pixels and the display switch at every retrace wait.
    void record_graphics_snapshots(bool on) { snapshots_on_ = on; }
    struct Snapshot {
        GraphicsPixels pixels;
        Palette palette;
        bool display_on;
    };
    const std::vector<Snapshot>& snapshots() const { return snapshots_; }

    // Called before every key is handed out, with the screen as the last key left it.
    std::function<void(const ScriptedPlatform&)> before_each_key;

  private:
    void export_not_written(const FailedExport& failure) override {
        failed_exports_.push_back(failure);
    }
    void log(ScriptedOp op, std::uint32_t detail = 0) { events_.push_back({op, frame_, detail}); }

    std::vector<ScriptedKey> keys_;
    std::size_t next_key_ = 0;
    std::size_t command_tail_length_;
    std::uint64_t frame_ = 0;
    std::vector<ScriptedEvent> events_;
    bool snapshots_on_ = false;
    std::vector<Snapshot> snapshots_;
    std::vector<FailedExport> failed_exports_;
};

} // namespace textzine
