// process_support.cpp -- what an export of the fixture writes
#include "process_support.h"

#include "content/articles.h"
#include "content/issue.h"

namespace textzine::issues {
extern const IssueAssets fixture;
}

namespace textzine::reliability {

std::string fixture_export(std::size_t section, std::size_t entry) {
    const ArticleRecord record = find_article(issues::fixture, section, entry);
    std::string text(reinterpret_cast<const char*>(record.text()), record.text_length());
    // The text length must be a multiple of ARTICLE_LINE_BYTES, or the CR of a short last line
    // would land past the end. With 80-byte lines the second pass writes bytes 159 and 80.
    for (std::size_t line = 0; line < text.size(); line += ARTICLE_LINE_BYTES) {
        text[line + ARTICLE_LINE_BYTES - 1] = '\r';
        if (line > 0) {
            text[line] = '\n';
        }
    }
    return text;
}

} // namespace textzine::reliability
