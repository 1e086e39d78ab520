// retrace_clock.cpp -- frame numbers and frame starts in exact integer arithmetic
#include "platform/retrace_clock.h"

namespace textzine {

// The products are split at whole periods of the fraction, so no intermediate value overflows
// 64 bits however long the process runs.

RetraceClock::TimePoint RetraceClock::frame_start(std::int64_t frame) const {
    const std::int64_t whole = frame / FRAME_DENOMINATOR;
    const std::int64_t rest = frame % FRAME_DENOMINATOR;
    const std::int64_t nanoseconds =
        whole * FRAME_NUMERATOR +
        (rest * FRAME_NUMERATOR + FRAME_DENOMINATOR - 1) / FRAME_DENOMINATOR;
    return origin_ +
           std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(nanoseconds));
}

std::int64_t RetraceClock::frame_at(TimePoint t) const {
    const std::int64_t nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(t - origin_).count();
    const std::int64_t whole = nanoseconds / FRAME_NUMERATOR;
    const std::int64_t rest = nanoseconds % FRAME_NUMERATOR;
    return whole * FRAME_DENOMINATOR + rest * FRAME_DENOMINATOR / FRAME_NUMERATOR;
}

} // namespace textzine
