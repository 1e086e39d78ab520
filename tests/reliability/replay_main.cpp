// replay_main.cpp -- runs a fuzz target over inputs on disk, as a test in every build
//
//   textzine_replay_<target> FOLDER...
//
// Each file in each folder goes once through the target's LLVMFuzzerTestOneInput, with its
// checks: the seed corpus, and the inputs of past findings that were fixed. A broken check
// aborts with its reason after the name of the input that broke it. In a sanitizer build any one
// allocation over the fuzzers' limit (-malloc_limit_mb=128) aborts too, so that a finding of too
// much memory stays fixed as well.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

#if defined(__SANITIZE_ADDRESS__)
#define TEXTZINE_REPLAY_MALLOC_LIMIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TEXTZINE_REPLAY_MALLOC_LIMIT 1
#endif
#endif

#if defined(TEXTZINE_REPLAY_MALLOC_LIMIT)
// The sanitizers' allocator calls these on every allocation and release. Declared here: GCC's
// runtime has the function but ships no header for it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             std::size_t),
                                                         void (*free_hook)(const volatile void*));

namespace {

constexpr std::size_t MALLOC_LIMIT = std::size_t{128} << 20;

// Called by the sanitizer's allocator; it must not allocate, so it writes and aborts.
void on_malloc(const volatile void*, std::size_t size) {
    if (size > MALLOC_LIMIT) {
        constexpr char WHAT[] = "broken: one allocation over 128 MiB\n";
        [[maybe_unused]] const ssize_t written = ::write(2, WHAT, sizeof WHAT - 1);
        std::abort();
    }
}
void on_free(const volatile void*) {}

} // namespace
#endif

int main(int argc, char** argv) {
#if defined(TEXTZINE_REPLAY_MALLOC_LIMIT)
    __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
#endif
    namespace fs = std::filesystem;
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        if (fs::is_directory(argv[i])) {
            for (const fs::directory_entry& entry : fs::directory_iterator(argv[i])) {
                inputs.push_back(fs::absolute(entry.path()));
            }
        }
    }
    std::sort(inputs.begin(), inputs.end());
    if (LLVMFuzzerInitialize != nullptr) {
        LLVMFuzzerInitialize(&argc, &argv);
    }
    for (const fs::path& input : inputs) {
        std::fprintf(stderr, "%s\n", input.string().c_str());
        std::ifstream in(input, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::printf("%zu inputs replayed\n", inputs.size());
    return inputs.empty() ? 1 : 0;
}
