// bench_support.cpp -- the issues the benchmarks run on, and the magazine set up on them
#include "bench_support.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace textzine::bench {

ArticlePlace largest_article(const IssueAssets& issue) {
    ArticlePlace best;
    std::uint16_t most = 0;
    for (std::uint8_t section = 1; section <= ARTICLE_SECTIONS; ++section) {
        for (std::uint8_t entry = 1; entry <= ENTRIES; ++entry) {
            const std::uint16_t length = find_article(issue, section, entry).text_length();
            if (length > most) {
                most = length;
                best = {section, entry};
            }
        }
    }
    return best;
}

WorkingFolder::WorkingFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "textzine-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    path_ = pattern;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
}

WorkingFolder::~WorkingFolder() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
}

} // namespace textzine::bench
