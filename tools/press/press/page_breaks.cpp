// page_breaks.cpp -- headings, drawings and short articles against the viewer's pages of 21 lines
#include "press/page_breaks.h"

#include <string>

#include "content/issue.h"
#include "content/screen_layout.h"
#include "pc/cp437.h"

namespace textzine::press {

namespace {

constexpr std::size_t PAGE_LINES = TEXT_AREA_ROWS;
constexpr std::size_t MIN_RULE_CHARACTERS = 3;

// The characters of one line of the record, columns 1-78, as codes.
ByteView line_codes(ByteView text, std::size_t line) {
    return text.subspan(line * ARTICLE_LINE_BYTES + 1, ARTICLE_LINE_BYTES - 2);
}

// Where the line's first character stands, from 1; 0 for a blank line.
std::size_t first_column(ByteView codes) {
    for (std::size_t c = 0; c < codes.size(); ++c) {
        if (!draws_blank(codes[c])) {
            return c + 1;
        }
    }
    return 0;
}

// A rule: at least three of ─ ═ - =, and nothing else but blanks.
bool is_rule(ByteView codes) {
    std::size_t marks = 0;
    for (const std::uint8_t code : codes) {
        const char32_t c = cp437_to_unicode(code);
        if (c == U'─' || c == U'═' || c == U'-' || c == U'=') {
            ++marks;
        } else if (!draws_blank(code)) {
            return false;
        }
    }
    return marks >= MIN_RULE_CHARACTERS;
}

// Box drawing (U+2500-U+257F) and block elements (U+2580-U+259F): what drawings are made of.
bool has_drawing(ByteView codes) {
    for (const std::uint8_t code : codes) {
        const char32_t c = cp437_to_unicode(code);
        if (c >= 0x2500 && c <= 0x259F) {
            return true;
        }
    }
    return false;
}

std::string lines_text(std::size_t first, std::size_t last) {
    return first == last ? "line " + std::to_string(first)
                         : "lines " + std::to_string(first) + "-" + std::to_string(last);
}

} // namespace

void note_page_breaks(ByteView text, FileReport& report) {
    const std::size_t lines = text.size() / ARTICLE_LINE_BYTES;
    // Lines are counted from 1 here, as the messages count them; a page ends at each multiple
    // of PAGE_LINES that has a line after it. Each such page is one the viewer shows, first or
    // after a PgDn; the page PgDn shows after it need not be the next so counted, since the last
    // page ends with the article's last line. So a note names the page that cuts, and claims
    // nothing of the next.
    const auto codes = [&](std::size_t line) { return line_codes(text, line - 1); };
    for (std::size_t end = PAGE_LINES; end < lines; end += PAGE_LINES) {
        const std::size_t column = first_column(codes(end));
        if (column != 0 && !is_rule(codes(end)) && is_rule(codes(end + 1))) {
            report.note(end, column,
                        "this heading is the last line of the page of " +
                            lines_text(end - PAGE_LINES + 1, end) +
                            ", which shows it without its rule; move the heading down, e.g. "
                            "with a blank line before it");
        }
    }
    for (std::size_t first = 1; first <= lines;) {
        if (!has_drawing(codes(first))) {
            ++first;
            continue;
        }
        std::size_t last = first;
        while (last < lines && has_drawing(codes(last + 1))) {
            ++last;
        }
        const std::size_t size = last - first + 1;
        const std::size_t page_end = (first + PAGE_LINES - 1) / PAGE_LINES * PAGE_LINES;
        if (size > 1 && size <= PAGE_LINES && page_end < last) {
            report.note(first, first_column(codes(first)),
                        "the drawing on " + lines_text(first, last) +
                            " runs past the end of the page of " +
                            lines_text(page_end - PAGE_LINES + 1, page_end) +
                            ", which shows only " + lines_text(first, page_end) +
                            " of it; move it onto one page, e.g. with blank lines before it");
        }
        first = last + 1;
    }
    if (lines == PAGE_LINES + 1) {
        report.note(lines, 1,
                    "the article has " + std::to_string(lines) +
                        " lines, one more than a page: its last line is off the first page, and "
                        "PgDn moves on by that one line; cut a line, or make the article longer");
    }
}

} // namespace textzine::press
