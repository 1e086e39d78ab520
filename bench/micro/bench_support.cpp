// bench_support.cpp -- the issues the benchmarks run on, and the magazine set up on them
#include "bench_support.h"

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

} // namespace textzine::bench
