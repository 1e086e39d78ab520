// page_breaks_test.cpp -- check --layout's notes on what the viewer's pages of 21 lines cut
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "press/article.h"
#include "press/page_breaks.h"
#include "press_test_support.h"
#include "viewer/viewer.h"

namespace textzine::press::test {
namespace {

// An article of `count` lines, "line N", with the lines given (from 1) put in their place.
std::string article(std::size_t count, const std::vector<std::pair<std::size_t, std::string>>& at) {
    // When `at` names a line twice, the later entry wins, and an entry past `count` is dropped
    // without a word, so a case has to ask for enough lines to hold its replacements.
    std::string out;
    for (std::size_t n = 1; n <= count; ++n) {
        std::string line = "line " + std::to_string(n);
        for (const auto& [where, text] : at) {
            if (where == n) {
                line = text;
            }
        }
        out += line + "\n";
    }
    return out;
}

// The first lines (from 1) of the pages that the viewer shows, from the top, PgDn after PgDn.
std::set<std::size_t> pages_by_pgdn(std::size_t lines) {
    // Text lengths and page tops are 16-bit byte offsets here, so the product must stay below
    // 65536; the longest article in these tests has 60 lines.
    const auto length = static_cast<std::uint16_t>(lines * ARTICLE_LINE_BYTES);
    constexpr std::uint16_t PAGE = 21 * ARTICLE_LINE_BYTES;
    std::set<std::size_t> tops = {1};
    std::uint16_t top = 0;
    for (ViewerMove move{};
         (move = viewer_move(scan::PGDN, std::min(length, static_cast<std::uint16_t>(top + PAGE)),
                             length))
             .moves;) {
        // The next turn works out the end of the page from `top`, so it has to follow each move.
        top = move.top;
        tops.insert(top / ARTICLE_LINE_BYTES + 1);
    }
    return tops;
}

// Parses the source under the file name "a", which is why the expected notes start with "a:", and
// runs only the page break check on the result. Each call also compares the pages named in the
// notes with the viewer's own paging, so every case below tests that agreement too.
std::vector<std::string> notes(const std::string& source, ArticleForm form = ArticleForm::utf8) {
    Report report;
    FileReport file(report, "a");
    const auto text = parse_article(form, as_bytes(source), file);
    EXPECT_TRUE(text.has_value()) << source;
    note_page_breaks(*text, file);
    // A page that a note names is one the viewer shows, whatever page PgDn shows after it.
    const std::set<std::size_t> shown = pages_by_pgdn(text->size() / ARTICLE_LINE_BYTES);
    // Notes without the phrase, such as the one on an article of 22 lines, name no page and are
    // passed over.
    for (const std::string& note : formatted(report)) {
        constexpr std::string_view PAGE_OF = "the page of lines ";
        const std::size_t at = note.find(PAGE_OF);
        if (at != std::string::npos) {
            // std::stoul stops at the hyphen, so "22-42" gives 22, the first line of the page.
            const std::size_t first = std::stoul(note.substr(at + PAGE_OF.size()));
            EXPECT_TRUE(shown.contains(first)) << note;
        }
    }
    return formatted(report);
}

// The note on a heading on the last line of the page of lines first-last.
std::string heading_note(const std::string& pages) {
    // Holds the text after the position only; each case puts "a:line:column: " before it, because
    // the column depends on the heading's indent.
    return "note: this heading is the last line of the page of lines " + pages +
           ", which shows it without its rule; move the heading down, e.g. with a blank line "
           "before it";
}

TEST(PageBreaks, AHeadingOnTheLastLineOfAPage) {
    struct Case {
        const char* name;
        std::string source;
        std::vector<std::string> expected;
    };
    // The column is that of the heading's first printed character, so "  NEWS" is reported at
    // column 3. The cases with an empty list each miss one condition: the position, the length of
    // the rule, a rule of nothing but rule characters, or words above it.
    const std::vector<Case> cases = {
        {"a rule of ═",
         article(30, {{21, "  NEWS"}, {22, "  ════"}}),
         {"a:21:3: " + heading_note("1-21")}},
        {"a rule of ─",
         article(30, {{21, "News"}, {22, "────"}}),
         {"a:21:1: " + heading_note("1-21")}},
        {"a rule of -",
         article(30, {{21, "News"}, {22, "----"}}),
         {"a:21:1: " + heading_note("1-21")}},
        {"a rule of =",
         article(30, {{21, "News"}, {22, "= = ="}}),
         {"a:21:1: " + heading_note("1-21")}},
        // PgDn shows lines 12-32 next, the heading and its rule together: the note says only
        // what the first page holds.
        {"a 32-line article",
         article(32, {{21, "News"}, {22, "===="}}),
         {"a:21:1: " + heading_note("1-21")}},
        {"the third page's break",
         article(50, {{42, "News"}, {43, "===="}}),
         {"a:42:1: " + heading_note("22-42")}},
        {"the heading and its rule on one page", article(30, {{20, "News"}, {21, "===="}}), {}},
        {"the heading first on a page", article(30, {{22, "News"}, {23, "===="}}), {}},
        {"two rule characters are no rule", article(30, {{21, "News"}, {22, "=="}}), {}},
        {"a rule with words in it", article(30, {{21, "News"}, {22, "== more =="}}), {}},
        {"a blank line over a rule", article(30, {{21, ""}, {22, "===="}}), {}},
        {"a rule over a rule", article(30, {{21, "----"}, {22, "===="}}), {}},
        {"the heading last in the article", article(21, {{21, "News"}}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(notes(c.source), c.expected);
    }
}

TEST(PageBreaks, ADrawingCutByAPageBreak) {
    struct Case {
        const char* name;
        std::string source;
        ArticleForm form = ArticleForm::utf8;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"a box across the first break",
         article(40, {{19, " ╔══╗"}, {20, " ║ab║"}, {21, " ║cd║"}, {22, " ╚══╝"}}),
         ArticleForm::utf8,
         {"a:19:2: note: the drawing on lines 19-22 runs past the end of the page of lines "
          "1-21, which shows only lines 19-21 of it; move it onto one page, e.g. with blank "
          "lines before it"}},
        // The next page PgDn shows is lines 4-24, which holds the whole box.
        {"a box across the break of a 24-line article",
         article(24, {{19, "┌─┐"}, {20, "│ │"}, {21, "│ │"}, {22, "│ │"}, {23, "└─┘"}}),
         ArticleForm::utf8,
         {"a:19:1: note: the drawing on lines 19-23 runs past the end of the page of lines "
          "1-21, which shows only lines 19-21 of it; move it onto one page, e.g. with blank "
          "lines before it"}},
        {"block elements across the second break",
         article(60, {{42, "▀▀▄▄"}, {43, "██░░"}}),
         ArticleForm::utf8,
         {"a:42:1: note: the drawing on lines 42-43 runs past the end of the page of lines "
          "22-42, which shows only line 42 of it; move it onto one page, e.g. with blank lines "
          "before it"}},
        {"raw code page 437 art",
         "\xDA\xC4\xBF\r\n" + article(19, {}) + "\xB3x\xB3\r\n\xC0\xC4\xD9\r\nend\r\n",
         ArticleForm::cp437,
         {"a:21:1: note: the drawing on lines 21-22 runs past the end of the page of lines "
          "1-21, which shows only line 21 of it; move it onto one page, e.g. with blank lines "
          "before it"}},
        {"a box that ends a page", article(40, {{20, "┌─┐"}, {21, "└─┘"}}), ArticleForm::utf8, {}},
        {"a box that starts a page",
         article(40, {{22, "┌─┐"}, {23, "└─┘"}}),
         ArticleForm::utf8,
         {}},
        {"one line of drawing at a break",
         article(40, {{21, "──"}, {22, "text"}}),
         ArticleForm::utf8,
         {}},
        // A drawing longer than a page is cut wherever it stands.
        {"a drawing longer than a page",
         article(40,
                 [] {
                     std::vector<std::pair<std::size_t, std::string>> lines;
                     for (std::size_t n = 5; n <= 26; ++n) {
                         lines.emplace_back(n, "║ x ║");
                     }
                     return lines;
                 }()),
         ArticleForm::utf8,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole list is compared, so an extra note fails a case just as a missing one does.
        EXPECT_EQ(notes(c.source, c.form), c.expected);
    }
}

TEST(PageBreaks, AnArticleOfTwentyTwoLines) {
    EXPECT_EQ(notes(article(22, {})),
              std::vector<std::string>{
                  "a:22:1: note: the article has 22 lines, one more than a page: its last line is "
                  "off the first page, and PgDn moves on by that one line; cut a line, or make "
                  "the article longer"});
    // The note belongs to 22 lines alone. One and 21 lines fit on a page, 23 is already two lines
    // over, and 43, one more than two full pages, shows that the rule is not repeated at later
    // breaks.
    for (const std::size_t lines : {1u, 21u, 23u, 43u}) {
        EXPECT_EQ(notes(article(lines, {})), std::vector<std::string>{}) << lines;
    }
}

} // namespace
} // namespace textzine::press::test
