// fuzz_check.h -- what a fuzz target does when something that must hold does not
#pragma once

#include <cstdio>
#include <cstdlib>

// For the checks themselves: their comparisons are no coverage to steer by, and tracing them
// would take most of each run's time.
#if defined(__clang__)
#define TEXTZINE_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define TEXTZINE_NO_COVERAGE
#endif

namespace textzine::fuzzing {

// Prints what broke and aborts, which libFuzzer reports as a finding with the input that did it.
inline void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

} // namespace textzine::fuzzing
