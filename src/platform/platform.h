// platform.h -- the PC services the magazine runs on: text screen, keyboard, VGA, files, process
//
// The magazine's logic is written against this interface alone. A back end (window, terminal,
// scripted) keeps the video memory that the logic writes and reads, shows what changed while the
// logic waits in read_key or wait_vertical_retrace, turns host events into PC scan codes, and
// keeps the export's files wherever its host keeps files (PosixPlatform, in
// platform/posix/posix_platform.h, on a POSIX file system).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "pc/keyboard.h"
#include "platform/video_memory.h"

namespace textzine {

// An open export file; what stands behind the number is the back end's business.
struct FileHandle {
    int id = -1;
};

class Platform {
  public:
    Platform() = default;
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;
    virtual ~Platform() = default;

    // Text mode 03h: clears the screen to blanks in 0x07 and shows the default cursor.
    virtual void set_text_mode() { video_.set_text_mode(); }
    // Switches the cursor off.
    virtual void hide_cursor() { video_.cursor_visible = false; }
    // The video BIOS's toggle of bit 7 (INT 10h, AX=1003h): blink (true, as after every mode
    // set) or the bright bit of the background (false), on the whole screen at once.
    virtual void set_blink(bool enabled) { video_.blink_enabled = enabled; }
    // The live 80x25 screen: written and read back directly.
    TextScreen& text_screen() { return video_.text; }
    // Waits for a key, removes it from the queue and yields its scan code.
    virtual ScanCode read_key() = 0;

    // Mode 13h: 320x200 in 256 colours, every pixel index 0.
    virtual void set_graphics_mode() { video_.set_graphics_mode(); }
    // The live 64,000 pixel bytes of mode 13h.
    GraphicsPixels& graphics_screen() { return video_.pixels; }
    // Loads count palette entries of three 6-bit components, from entry first on.
    virtual void load_palette(const std::uint8_t* rgb, unsigned first, unsigned count) {
        video_.load_palette(rgb, first, count);
    }
    // Returns at the start of the next vertical retrace of the 70.086 Hz display.
    virtual void wait_vertical_retrace() = 0;
    // The screen goes dark; pixels and palette are kept.
    virtual void blank_display() { video_.display_on = false; }
    // The screen shows the pixels again under the current palette.
    virtual void unblank_display() { video_.display_on = true; }

    // The export's file, the PC's create, write and close. The magazine relies on this much:
    // - create_file opens the named file (a plain name, no folder) in the current directory for
    //   new bytes, a new file or one that replaces the old, and yields its handle; nothing when
    //   the name may not be written;
    // - write_file writes count bytes and yields the number written, or -1 on failure; a short
    //   count means the file could not take more (a full disk);
    // - close_file ends the file; once it is done, a fully written export has the name, and a
    //   file whose writing failed leaves the old one, or none, as it was.
    // The magazine never tests what they yield beyond the handle and shows nothing whatever
    // happens; a back end tells its user of an export that was not written, outside the screen.
    virtual std::optional<FileHandle> create_file(const char* name) = 0;
    virtual long write_file(FileHandle handle, const std::uint8_t* bytes, std::size_t count) = 0;
    virtual void close_file(FileHandle handle) = 0;

    // The length of the command tail: 0 for a start without any argument.
    virtual std::size_t command_tail_length() const = 0;
    // Ends the process with the exit code, after the host's own clean-up.
    [[noreturn]] virtual void end_process(int exit_code) = 0;

    // The video memory as the last operation left it; back ends show it, tests read it.
    const VideoMemory& video() const { return video_; }

  protected:
    VideoMemory video_{};
};

} // namespace textzine
