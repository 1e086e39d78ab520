// page_breaks_test.cpp -- check --layout's notes on what the viewer's pages of 21 lines cut
#include <gtest/gtest.h>

#include <string>

#include "press/article.h"
#include "press/page_breaks.h"
#include "press_test_support.h"

namespace textzine::press::test {
namespace {

// An article of `count` lines, "line N", with the lines given (from 1) put in their place.
std::string article(std::size_t count, const std::vector<std::pair<std::size_t, std::string>>& at) {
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

std::vector<std::string> notes(const std::string& source, ArticleForm form = ArticleForm::utf8) {
    Report report;
    FileReport file(report, "a");
    const auto text = parse_article(form, as_bytes(source), file);
    EXPECT_TRUE(text.has_value()) << source;
    note_page_breaks(*text, file);
    return formatted(report);
}

const std::string HEADING_NOTE = "note: this heading is the last line of a page and its rule the "
                                 "first of the next: PgDn shows them apart; move the heading "
                                 "down, e.g. with a blank line before it";

TEST(PageBreaks, AHeadingOnTheLastLineOfAPage) {
    struct Case {
        const char* name;
        std::string source;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"a rule of ═", article(30, {{21, "  NEWS"}, {22, "  ════"}}), {"a:21:3: " + HEADING_NOTE}},
        {"a rule of ─", article(30, {{21, "News"}, {22, "────"}}), {"a:21:1: " + HEADING_NOTE}},
        {"a rule of -", article(30, {{21, "News"}, {22, "----"}}), {"a:21:1: " + HEADING_NOTE}},
        {"a rule of =", article(30, {{21, "News"}, {22, "= = ="}}), {"a:21:1: " + HEADING_NOTE}},
        {"the third page's break",
         article(50, {{42, "News"}, {43, "===="}}),
         {"a:42:1: " + HEADING_NOTE}},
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
         {"a:19:2: note: the drawing on lines 19-22 is cut by the page break after line 21: PgDn "
          "shows lines 19-21 on one page and line 22 on the next; move it onto one page, e.g. "
          "with blank lines before it"}},
        {"block elements across the second break",
         article(60, {{42, "▀▀▄▄"}, {43, "██░░"}}),
         ArticleForm::utf8,
         {"a:42:1: note: the drawing on lines 42-43 is cut by the page break after line 42: PgDn "
          "shows line 42 on one page and line 43 on the next; move it onto one page, e.g. with "
          "blank lines before it"}},
        {"raw code page 437 art",
         "\xDA\xC4\xBF\r\n" + article(19, {}) + "\xB3x\xB3\r\n\xC0\xC4\xD9\r\nend\r\n",
         ArticleForm::cp437,
         {"a:21:1: note: the drawing on lines 21-22 is cut by the page break after line 21: PgDn "
          "shows line 21 on one page and line 22 on the next; move it onto one page, e.g. with "
          "blank lines before it"}},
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
        EXPECT_EQ(notes(c.source, c.form), c.expected);
    }
}

TEST(PageBreaks, AnArticleOfTwentyTwoLines) {
    EXPECT_EQ(notes(article(22, {})),
              std::vector<std::string>{
                  "a:22:1: note: the article has 22 lines, one more than a page: its last line is "
                  "off the first page, and PgDn moves on by that one line; cut a line, or make "
                  "the article longer"});
    for (const std::size_t lines : {1u, 21u, 23u, 43u}) {
        EXPECT_EQ(notes(article(lines, {})), std::vector<std::string>{}) << lines;
    }
}

} // namespace
} // namespace textzine::press::test
