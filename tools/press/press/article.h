// article.h -- article sources (UTF-8 .txt or code page 437 .asc) as 80-column record text
#pragma once

#include <optional>

#include "content/issue.h"
#include "press/bytes.h"
#include "press/messages.h"

namespace textzine::press {

// Columns 1-78 of each line; 0 and 79 stay blank, where the viewer shows its frame.
inline constexpr std::size_t ARTICLE_TEXT_COLUMNS = ARTICLE_LINE_BYTES - 2;

enum class ArticleForm { utf8, cp437 };

// The record text: one 80-byte line per source line, the source in columns 1-78, blanks around.
// Every fault is reported at its line and column; any fault gives no text.
std::optional<Bytes> parse_article(ArticleForm form, ByteView bytes, FileReport& report);

} // namespace textzine::press
