// viewer.h -- the article viewer: 21 lines at a time, moved by line, by page, to start and end
#pragma once

#include <cstdint>

#include "content/articles.h"
#include "magazine/magazine.h"

namespace textzine {

// One visit to an article; returns on Esc. Every visit starts at the top.
void view_article(Magazine& magazine, ArticleRecord record);
// Every text area cell becomes a blank text cell.
void clear_text_area(TextScreen& screen);
// Places the text from top position t into the text cells; yields the end position E.
std::uint16_t show_page(TextScreen& screen, const ArticleRecord& record, std::uint16_t length,
                        std::uint16_t top);

// The new top position for a key, or nothing when the key is ignored there. Decided on the end
// position E and the length L alone.
struct ViewerMove {
    bool moves;
    std::uint16_t top;
};
ViewerMove viewer_move(ScanCode code, std::uint16_t end, std::uint16_t length);

} // namespace textzine
