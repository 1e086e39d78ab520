// articles.cpp -- the article table
#include "content/articles.h"

#include <algorithm>

namespace textzine {

std::uint16_t ArticleRecord::text_length() const {
    // Too short to hold even the length, so stored_length() must not read it.
    if (capacity < ARTICLE_LENGTH_BYTES) {
        return 0;
    }
    const std::size_t room =
        std::min<std::size_t>(stored_length(), capacity - ARTICLE_LENGTH_BYTES);
    // With L 250 and capacity 200, room is 198 and the result 160, two whole lines.
    return static_cast<std::uint16_t>(room - room % ARTICLE_LINE_BYTES);
}

ArticleRecord find_article(const IssueAssets& issue, std::size_t section, std::size_t entry) {
    // Counts from 0: section 2, entry 5 gives 7*1+4 = 11.
    const std::size_t n = ENTRIES * (section - 1) + (entry - 1);
    const std::size_t begin = issue.article_offsets[n];
    const std::size_t end =
        n + 1 < ARTICLES ? issue.article_offsets[n + 1] : issue.article_block_size;
    return {issue.article_block + begin, end - begin};
}

} // namespace textzine
