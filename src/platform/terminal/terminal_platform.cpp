// terminal_platform.cpp -- the magazine in a terminal: raw keys in, changed cells out
//
// Supports: the text screen centred in any terminal of at least 80x25 (a one-line notice in a
// smaller one); colours in truecolour, 256 or 16 colours, or none under NO_COLOR; the graphics
// screen as half-block pixels at 4:3; the retrace at the VGA's 70.086 Hz; keys from xterm,
// rxvt, tmux, screen, the Linux console and the kitty keyboard protocol; Ctrl+C as the break
// key; resize, suspend and every signal that ends the process; the bell for an export that was
// not written.
//
// Does not support: a terminal that cannot move its cursor (refused in one line), the mouse, a
// text cursor, fonts or glyph shapes of its own (the terminal's font draws the glyphs), and
// pixels finer than half blocks.
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/backends.h"
#include "platform/key_queue.h"
#include "platform/posix/posix_platform.h"
#include "platform/process.h"
#include "platform/retrace_clock.h"
#include "platform/terminal/colour_depth.h"
#include "platform/terminal/frame_writer.h"
#include "platform/terminal/host_terminal.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_frame.h"
#include "platform/terminal/terminal_sequences.h"

namespace textzine {

namespace {

using terminal::DecoderClock;

// The most bytes read from the terminal at once. Every byte gives at most one key, so reading
// only while the queue has this much room never loses a key.
constexpr std::size_t READ_CHUNK = 256;

class TerminalPlatform final : public PosixPlatform {
  public:
    TerminalPlatform(std::size_t command_tail_length, terminal::ColourDepth depth, int input_fd,
                     int output_fd)
        : command_tail_length_(command_tail_length), depth_(depth), input_fd_(input_fd),
          output_fd_(output_fd), size_(terminal::host_terminal_size()),
          retrace_clock_(RetraceClock::Clock::now()) {
        decoded_.reserve(READ_CHUNK + 1);
    }
    ~TerminalPlatform() override { terminal::give_back_terminal(); }

    ScanCode read_key() override {
        // A key already typed is handed over at once; the screen is shown when the magazine
        // would wait, so keys typed ahead cost no frames nobody could see.
        while (keys_.empty()) {
            present();
            wait_for_input(std::nullopt);
        }
        return keys_.pop();
    }

    void wait_vertical_retrace() override {
        present();
        // Retraces fall on a fixed grid from the start, so the pace never drifts; a late caller
        // waits for the next one, and two calls never return at the same retrace.
        const RetraceClock::TimePoint due =
            retrace_clock_.next_frame_start(RetraceClock::Clock::now());
        while (RetraceClock::Clock::now() < due) {
            wait_for_input(due);
        }
    }

    std::size_t command_tail_length() const override { return command_tail_length_; }

    [[noreturn]] void end_process(int exit_code) override {
        terminal::give_back_terminal();
        std::exit(exit_code);
    }

  private:
    // The bell rings with the next frame, so only while the reader's job is in the foreground.
    void export_not_written(const FailedExport& failure) override {
        bell_due_ = true;
        report_at_exit(failure);
    }

    // Shows the video memory as it is now, writing only what changed since the last frame.
    void present() {
        if (!terminal::hold_terminal()) {
            lose_terminal("the terminal was given to another job for good", 0);
        }
        take_host_events();
        if (video_.mode == VideoMode::text) {
            terminal::build_text_frame(video_.text, size_, next_, video_.blink_enabled);
        } else {
            scaler_.build(video_, size_, depth_ == terminal::ColourDepth::none, next_);
        }
        out_.clear();
        if (bell_due_) {
            out_ += terminal::BELL;
            bell_due_ = false;
        }
        terminal::write_frame(next_, shown_valid_ ? &shown_ : nullptr, depth_, out_);
        write_out(out_);
        std::swap(shown_, next_);
        shown_valid_ = true;
    }

    void take_host_events() {
        const terminal::HostEvents events = terminal::take_host_events();
        if (events.resized || events.resumed) {
            size_ = terminal::host_terminal_size();
            shown_valid_ = false; // repaint whole
        }
    }

    // Waits in poll until input arrives, the host has news, or `until` passes; then decodes and
    // queues what came. The terminal is left unread while the queue lacks room.
    void wait_for_input(std::optional<DecoderClock::time_point> until) {
        std::optional<DecoderClock::time_point> wake_at = until;
        if (const auto esc_due = decoder_.deadline();
            esc_due && (!wake_at || *esc_due < *wake_at)) {
            wake_at = esc_due;
        }
        const bool room = decoded_.empty() && KeyQueue::CAPACITY - keys_.size() >= READ_CHUNK;

        std::array<pollfd, 2> fds{{{terminal::host_wake_fd(), POLLIN, 0}, {input_fd_, POLLIN, 0}}};
        timespec timeout{};
        if (wake_at) {
            const auto left =
                std::max(DecoderClock::duration::zero(), *wake_at - DecoderClock::now());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            timeout.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
            timeout.tv_nsec = static_cast<long>(ns % 1'000'000'000);
        }
        const int ready = ::ppoll(fds.data(), room ? 2 : 1, wake_at ? &timeout : nullptr, nullptr);
        if (ready < 0 && errno != EINTR) {
            lose_terminal("cannot wait for input", errno);
        }
        if (ready > 0 && fds[0].revents != 0) {
            take_host_events();
        }
        if (ready > 0 && room && fds[1].revents != 0) {
            read_input(fds[1].revents);
        }
        decoder_.expire(DecoderClock::now(), decoded_);
        queue_decoded();
    }

    void read_input(short revents) {
        std::array<std::uint8_t, READ_CHUNK> bytes{};
        const ssize_t got = ::read(input_fd_, bytes.data(), bytes.size());
        if (got > 0) {
            const DecoderClock::time_point now = DecoderClock::now();
            for (ssize_t i = 0; i < got; ++i) {
                decoder_.feed(bytes[static_cast<std::size_t>(i)], now, decoded_);
            }
            return;
        }
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            return;
        }
        if (got < 0) {
            lose_terminal("cannot read the terminal", errno);
        }
        if ((revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            lose_terminal("the terminal went away", 0);
        }
    }

    void queue_decoded() {
        std::size_t taken = 0;
        for (; taken < decoded_.size(); ++taken) {
            const terminal::KeyEvent& event = decoded_[taken];
            if (event.kind == terminal::KeyEvent::Kind::break_key) {
                // The host's break key ends the reader as quit_program does.
                set_text_mode();
                end_process(0);
            }
            if (event.kind == terminal::KeyEvent::Kind::key && !keys_.push(event.code)) {
                break; // the queue is full: the rest waits here, in order
            }
        }
        decoded_.erase(decoded_.begin(), decoded_.begin() + static_cast<std::ptrdiff_t>(taken));
    }

    void write_out(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(output_fd_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && errno == EAGAIN) {
                pollfd writable{output_fd_, POLLOUT, 0};
                ::poll(&writable, 1, -1);
            } else {
                lose_terminal("cannot write to the terminal", errno);
            }
        }
    }

    // The terminal cannot be written or read any more: restore what can be restored and end.
    [[noreturn]] void lose_terminal(const char* what, int error) {
        terminal::give_back_terminal();
        std::string line = std::string("textzine: ") + what;
        if (error != 0) {
            line += std::string(": ") + std::strerror(error);
        }
        set_exit_message(std::move(line));
        std::exit(EXIT_FAILURE);
    }

    std::size_t command_tail_length_;
    terminal::ColourDepth depth_;
    int input_fd_;
    int output_fd_;
    terminal::TerminalSize size_;
    RetraceClock retrace_clock_;

    KeyQueue keys_{};
    terminal::KeyDecoder decoder_{};
    std::vector<terminal::KeyEvent> decoded_{};

    terminal::TerminalFrame shown_{}; // what the terminal shows now, when shown_valid_
    terminal::TerminalFrame next_{};
    bool shown_valid_ = false;
    terminal::PictureScaler scaler_{};
    std::string out_{};
    bool bell_due_ = false;
};

} // namespace

std::unique_ptr<Platform> open_terminal_platform(std::size_t command_tail_length,
                                                 std::string& why_not) {
    if (::isatty(STDIN_FILENO) == 0) {
        why_not = "standard input is not a terminal";
        return nullptr;
    }
    if (::isatty(STDOUT_FILENO) == 0) {
        why_not = "standard output is not a terminal";
        return nullptr;
    }
    const terminal::ColourEnvironment environment = terminal::process_colour_environment();
    why_not = terminal::terminal_shortcoming(environment);
    if (!why_not.empty()) {
        return nullptr;
    }
    const terminal::ColourChoice colours = terminal::choose_colour_depth(environment);
    if (!colours.error.empty()) {
        why_not = colours.error;
        return nullptr;
    }
    if (!terminal::take_over_terminal(STDIN_FILENO, STDOUT_FILENO, why_not)) {
        return nullptr;
    }
    return std::make_unique<TerminalPlatform>(command_tail_length, colours.depth, STDIN_FILENO,
                                              STDOUT_FILENO);
}

} // namespace textzine
