// viewer.cpp -- paging through an article in the text cells of the screen
#include "viewer/viewer.h"

#include "content/screen_layout.h"
#include "viewer/export.h"
#include "viewer/viewer_frame.h"

namespace textzine {

namespace {

constexpr std::uint16_t PAGE = TEXT_AREA_CELLS; // 21 lines of 80
constexpr std::uint16_t LINE = ARTICLE_LINE_BYTES;

std::uint16_t minus(std::uint16_t a, std::uint16_t b) {
    return static_cast<std::uint16_t>(a - b);
}

} // namespace

void clear_text_area(TextScreen& screen) {
    for (std::size_t k = 0; k < TEXT_AREA_CELLS; ++k) {
        screen[TEXT_AREA_BEGIN + CELL_BYTES * k] = BLANK_CHAR;
        screen[TEXT_AREA_BEGIN + CELL_BYTES * k + 1] = TEXT_CELL_ATTR;
    }
}

std::uint16_t show_page(TextScreen& screen, const ArticleRecord& record, std::uint16_t length,
                        std::uint16_t top) {
    const std::uint16_t left = minus(length, top);
    const std::uint16_t n = left > PAGE ? PAGE : left;
    const std::uint8_t* text = record.text() + top;
    // Cell k stands for text character top + k whether it is shown or passed over.
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t at = TEXT_AREA_BEGIN + CELL_BYTES * k;
        if (screen[at + 1] == TEXT_CELL_ATTR) {
            screen[at] = text[k];
        }
    }
    // A page that ends early needs no blanking after its last line: only an article shorter than
    // a page has one, its visit began with a cleared text area and never moves from the top, and
    // below the text area no cell carries the text attribute (the press refuses one there).
    return static_cast<std::uint16_t>(top + n);
}

ViewerMove viewer_move(ScanCode code, std::uint16_t end, std::uint16_t length) {
    switch (code) {
    case scan::PGUP:
        if (end < PAGE + 1) {
            return {false, 0};
        }
        return {true, end <= 2 * PAGE - 1 ? std::uint16_t{0} : minus(end, 2 * PAGE)};
    case scan::PGDN:
        if (end == length) {
            return {false, 0};
        }
        return {true, end < minus(length, PAGE) ? end : minus(length, PAGE)};
    case scan::UP:
        if (end < PAGE + 1) {
            return {false, 0};
        }
        return {true, minus(end, PAGE + LINE)};
    case scan::DOWN:
        if (minus(length, end) < LINE) {
            return {false, 0};
        }
        return {true, minus(end, PAGE - LINE)};
    case scan::HOME:
        return {true, 0};
    case scan::END:
        return {true, length < PAGE ? std::uint16_t{0} : minus(length, PAGE)};
    default:
        return {false, 0};
    }
}

void view_article(Magazine& magazine, ArticleRecord record) {
    TextScreen& screen = magazine.screen();
    const std::uint16_t length = record.text_length();
    std::uint16_t top = 0;
    clear_text_area(screen);
    for (;;) {
        const std::uint16_t end = show_page(screen, record, length, top);
        draw_viewer_frame(screen, magazine.issue.main_screen, length, end);
        for (;;) {
            const ScanCode code = magazine.platform.read_key();
            if (code == scan::ESC) {
                return;
            }
            if (code == scan::P) {
                export_article(magazine, record);
                continue;
            }
            const ViewerMove move = viewer_move(code, end, length);
            if (move.moves) {
                top = move.top;
                break;
            }
        }
    }
}

} // namespace textzine
