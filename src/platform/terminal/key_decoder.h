// key_decoder.h -- terminal input bytes to PC scan codes, with the short wait that tells Esc apart
//
// A pure state machine: it is fed bytes with the time they arrived, and it reads no clock of its
// own, so a test (or a fuzzer) can drive it with any bytes at any times. It understands the
// sequences that xterm, rxvt, the Linux console, tmux and screen send, the modifier forms, the
// kitty keyboard protocol and xterm's modifyOtherKeys; what it does not understand it swallows
// whole, so that no part of a sequence ever arrives as a key.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/platform.h"

namespace textzine::terminal {

using DecoderClock = std::chrono::steady_clock;

// A lone Esc is told from the start of a sequence by this much silence after it.
inline constexpr std::chrono::milliseconds LONE_ESC_WAIT{30};
// A sequence that has begun but stopped arriving is given up, and swallowed, after this long.
inline constexpr std::chrono::milliseconds BROKEN_SEQUENCE_WAIT{500};

struct KeyEvent {
    enum class Kind : std::uint8_t {
        key,       // a PC key; code is its scan code
        break_key, // Ctrl+C, the host's break key
    };
    Kind kind = Kind::key;
    ScanCode code = 0;
    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

class KeyDecoder {
  public:
    // Takes one byte that arrived at `now`, and appends the events it completes. A pending Esc
    // whose wait ran out before `now` is decided first.
    void feed(std::uint8_t byte, DecoderClock::time_point now, std::vector<KeyEvent>& out);

    // Decides whatever waits for more bytes if its wait has run out by `now`.
    void expire(DecoderClock::time_point now, std::vector<KeyEvent>& out);

    // When expire() next has something to decide; nullopt when nothing waits.
    std::optional<DecoderClock::time_point> deadline() const;

    // Bytes taken but not yet turned into events.
    bool pending() const { return state_ != State::ground; }

  private:
    enum class State : std::uint8_t {
        ground,
        escape,        // ESC seen
        csi,           // ESC [ seen, collecting parameters
        linux_console, // ESC [ [ seen: the Linux console's F1-F5
        ss3,           // ESC O seen
        utf8,          // inside a multi-byte character, which no PC key sends
    };
    static constexpr std::size_t MAX_PARAMETER_BYTES = 32;

    void start(State state, DecoderClock::time_point now);
    void ground_byte(std::uint8_t byte, DecoderClock::time_point now, std::vector<KeyEvent>& out);
    void csi_byte(std::uint8_t byte, DecoderClock::time_point now, std::vector<KeyEvent>& out);
    void ss3_byte(std::uint8_t byte, std::vector<KeyEvent>& out);
    void finish_csi(std::uint8_t final_byte, std::vector<KeyEvent>& out);

    State state_ = State::ground;
    DecoderClock::time_point since_{};
    std::array<std::uint8_t, MAX_PARAMETER_BYTES> parameters_{};
    std::size_t parameter_count_ = 0;
    bool overflowed_ = false;
    bool intermediate_ = false;
    std::size_t utf8_left_ = 0;
};

} // namespace textzine::terminal
