// press_bench.cpp -- the press on the whole built-in issue, as a build of the reader runs it
#include <benchmark/benchmark.h>

#include <string>

#include "bench_support.h"
#include "press/folder.h"
#include "press/generate.h"
#include "support/temp_folder.h"

namespace textzine::bench {
namespace {

// Open, read and check every file, generate the source and write it: `textzine-press build`.
void press_build(benchmark::State& state) {
    const testing::TempFolder output("textzine-bench");
    const std::string out = (output.path() / "issue.cpp").string();
    std::size_t source_bytes = 0;
    for (auto _ : state) {
        std::string error;
        const auto folder = press::IssueFolder::open(TEXTZINE_BENCH_ISSUE_FOLDER, error);
        if (!folder) {
            state.SkipWithError(error.c_str());
            return;
        }
        const press::LoadResult loaded = press::load_issue(*folder);
        if (!loaded.issue) {
            state.SkipWithError("the built-in issue breaks a rule of the press");
            return;
        }
        const std::string source =
            press::generate_source(*loaded.issue, "builtin", folder->base_name());
        error = press::write_atomically(out, source);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        source_bytes = source.size();
    }
    state.counters["source_bytes"] = static_cast<double>(source_bytes);
}
BENCHMARK(press_build)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace textzine::bench
