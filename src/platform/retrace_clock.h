// retrace_clock.h -- the 70.086 Hz frame clock of the VGA, run from absolute deadlines
#pragma once

#include <chrono>
#include <cstdint>
#include <numeric>

namespace textzine {

// The frames of a VGA display as a grid of instants from an origin: frame n starts exactly
// n x 900 x 449 dots of the 28.322 MHz dot clock after it. Every deadline is computed from the
// origin, never from the previous frame, so rounding never accumulates into drift.
class RetraceClock {
  public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;

    // 900 dots by 449 lines a frame at a dot clock of 28.322 MHz: 70.086 frames a second.
    static constexpr std::int64_t DOTS_PER_FRAME = std::int64_t{900} * 449;
    static constexpr std::int64_t DOT_CLOCK_HZ = 28'322'000;
    // One frame is FRAME_NUMERATOR / FRAME_DENOMINATOR nanoseconds (about 14.268 ms), in lowest
    // terms so that the products below stay small.
    static constexpr std::int64_t FRAME_NUMERATOR =
        DOTS_PER_FRAME * 1'000'000'000 / std::gcd(DOTS_PER_FRAME * 1'000'000'000, DOT_CLOCK_HZ);
    static constexpr std::int64_t FRAME_DENOMINATOR =
        DOT_CLOCK_HZ / std::gcd(DOTS_PER_FRAME * 1'000'000'000, DOT_CLOCK_HZ);
    // The text blink changes every 16 frames.
    static constexpr std::int64_t BLINK_FRAMES = 16;

    explicit RetraceClock(TimePoint origin) : origin_(origin) {}

    // The instant frame n starts (rounded up to the clock's tick).
    TimePoint frame_start(std::int64_t frame) const;
    // The frame showing at instant t (t not before the origin).
    std::int64_t frame_at(TimePoint t) const;
    // The start of the first frame after t; a call at a frame's very start gives the next one.
    TimePoint next_frame_start(TimePoint t) const { return frame_start(frame_at(t) + 1); }

    // Whether blinking text is shown during the frame at t: 16 frames on, 16 frames off.
    bool blink_shown(TimePoint t) const { return (frame_at(t) / BLINK_FRAMES) % 2 == 0; }
    // When the blink next changes after t.
    TimePoint next_blink_change(TimePoint t) const {
        return frame_start((frame_at(t) / BLINK_FRAMES + 1) * BLINK_FRAMES);
    }

  private:
    TimePoint origin_;
};

} // namespace textzine
