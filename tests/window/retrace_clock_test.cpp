// retrace_clock_test.cpp -- the 70.086 Hz frame grid: exact, drift-free, never the same frame twice
#include "platform/retrace_clock.h"

#include <gtest/gtest.h>

namespace textzine {
namespace {

using std::chrono::nanoseconds;
using TimePoint = RetraceClock::TimePoint;

// Checks the frame grid that RetraceClock lays over time from a given origin: frame_start turns a
// number into a time, frame_at goes back, and the waiting and blink calls answer in times on that
// grid. The origin lies an hour past the clock's epoch, so code that measured from the epoch
// instead would fail.
const TimePoint ORIGIN = TimePoint{} + std::chrono::hours(1);

nanoseconds since_origin(TimePoint t) {
    return t - ORIGIN;
}

TEST(RetraceClock, FramesLastOne70point086thOfASecondWithoutDrift) {
    const RetraceClock clock(ORIGIN);
    EXPECT_EQ(clock.frame_start(0), ORIGIN);
    // 28,322 frames of 900 x 449 dots at 28.322 MHz are exactly 404.1 s.
    EXPECT_EQ(since_origin(clock.frame_start(28'322)), nanoseconds(404'100'000'000));
    EXPECT_EQ(since_origin(clock.frame_start(std::int64_t{28'322} * 1000)),
              nanoseconds(404'100'000'000'000));
    // A frame is 404,100 / 28,322,000 s, about 14,268,060.17 ns, so starts in whole nanoseconds
    // lie 14,268,060 or 14,268,061 apart.
    for (std::int64_t n = 0; n < 500; ++n) {
        const nanoseconds length = clock.frame_start(n + 1) - clock.frame_start(n);
        ASSERT_GE(length, nanoseconds(14'268'060)) << "frame " << n;
        ASSERT_LE(length, nanoseconds(14'268'061)) << "frame " << n;
    }
}

TEST(RetraceClock, NextFrameStartIsAlwaysLaterAndIsTheNextGridLine) {
    const RetraceClock clock(ORIGIN);
    for (const std::int64_t n : {std::int64_t{1}, std::int64_t{2}, std::int64_t{160},
                                 std::int64_t{14'161}, std::int64_t{1'000'000'007}}) {
        const TimePoint start = clock.frame_start(n);
        EXPECT_EQ(clock.frame_at(start), n);
        // Starts are rounded to whole nanoseconds, yet the way back must still put the start
        // itself in frame n and the nanosecond before it in n - 1.
        EXPECT_EQ(clock.frame_at(start - nanoseconds(1)), n - 1) << n;
        EXPECT_EQ(clock.next_frame_start(start), clock.frame_start(n + 1))
            << "a wait at a frame's very start goes on to the next frame";
        EXPECT_EQ(clock.next_frame_start(start - nanoseconds(1)), start);
        EXPECT_EQ(clock.next_frame_start(start + nanoseconds(7'000'000)), clock.frame_start(n + 1));
    }
}

TEST(RetraceClock, KeepsCountingAfterYearsWithoutOverflow) {
    const RetraceClock clock(ORIGIN);
    // Twenty years are about 6.3e17 ns; multiplying that by 28,322 directly would exceed the
    // 9.2e18 a signed 64-bit number holds.
    const TimePoint later = ORIGIN + std::chrono::hours(24 * 365 * 20);
    const std::int64_t frame = clock.frame_at(later);
    EXPECT_NEAR(static_cast<double>(frame), 20.0 * 365 * 24 * 3600 * 28'322'000 / 404'100, 1.0);
    EXPECT_LE(clock.frame_start(frame), later);
    EXPECT_GT(clock.frame_start(frame + 1), later);
}

TEST(RetraceClock, BlinkShowsSixteenFramesAndHidesSixteen) {
    const RetraceClock clock(ORIGIN);
    EXPECT_TRUE(clock.blink_shown(clock.frame_start(0)));
    EXPECT_TRUE(clock.blink_shown(clock.frame_start(16) - nanoseconds(1)));
    EXPECT_FALSE(clock.blink_shown(clock.frame_start(16)));
    EXPECT_FALSE(clock.blink_shown(clock.frame_start(31)));
    EXPECT_TRUE(clock.blink_shown(clock.frame_start(32)));
    // From inside a phase and from its very first instant, the answer is the next boundary, never
    // the current one.
    EXPECT_EQ(clock.next_blink_change(clock.frame_start(3)), clock.frame_start(16));
    EXPECT_EQ(clock.next_blink_change(clock.frame_start(16)), clock.frame_start(32));
}

} // namespace
} // namespace textzine
