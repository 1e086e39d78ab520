// article_test.cpp -- article sources to record text, and every fault at its place
#include <gtest/gtest.h>

#include <string>

#include "content/issue.h"
#include "press/article.h"
#include "press/sauce.h"
#include "press_test_support.h"

namespace textzine::press::test {
namespace {

// Turns article sources into the fixed-width text of a record and checks both the bytes and the
// exact messages. The parse helper runs one source under the file name "a" and returns the
// optional text together with the formatted report, so expected messages read "a:line:column:
// ...", both counted from 1. An error leaves the text empty, while a note is reported and the text
// is still delivered. The folder tests work on a copy of the fixture issue instead, change its
// article files and compare the messages of a check of the whole issue.
struct Parsed {
    std::optional<Bytes> text;
    std::vector<std::string> messages;
};

// The report is formatted only after parse_article has returned, so the messages hold everything
// that was found in the source, in report order.
Parsed parse(ArticleForm form, const std::string& source) {
    Report report;
    FileReport file(report, "a");
    Parsed parsed;
    parsed.text = parse_article(form, as_bytes(source), file);
    parsed.messages = formatted(report);
    return parsed;
}

// Every line ends with LF, and a final LF adds no line, so the count given is exactly the
// article's line count.
std::string lines(std::size_t count) {
    std::string out;
    for (std::size_t n = 0; n < count; ++n) {
        out += "line\n";
    }
    return out;
}

// Line n of the record text, columns 0-79.
std::string record_line(const Bytes& text, std::size_t n) {
    return {text.begin() + static_cast<long>(n * ARTICLE_LINE_BYTES),
            text.begin() + static_cast<long>((n + 1) * ARTICLE_LINE_BYTES)};
}

TEST(Article, EachLineFillsColumnsOneToSeventyEight) {
    const std::string longest(78, 'w');
    // The byte order mark is a literal of its own because a hex escape takes every hex digit that
    // follows: joined to "first", the last escape would read \xBFf. The source covers a CR LF end,
    // an empty line, a line of the full 78 characters and a last line without a line end.
    const Parsed p = parse(ArticleForm::utf8, "\xEF\xBB\xBF"
                                              "first\r\n\n" +
                                                  longest + "\nß░");
    // Fatal, because the checks below dereference the text, which an error leaves empty.
    ASSERT_EQ(p.messages, std::vector<std::string>{});
    ASSERT_EQ(p.text->size(), 4 * ARTICLE_LINE_BYTES);
    EXPECT_EQ(record_line(*p.text, 0), " first" + std::string(74, ' '));
    EXPECT_EQ(record_line(*p.text, 1), std::string(80, ' '));
    EXPECT_EQ(record_line(*p.text, 2), " " + longest + " ");
    // The two characters take 2 and 3 bytes in UTF-8 but one byte each in the record, so the
    // blanks are counted from the converted text: 1 + 2 + 77 = 80.
    EXPECT_EQ(record_line(*p.text, 3), " \xE1\xB0" + std::string(77, ' '));
}

TEST(Article, AFinalLineEndAddsNoLine) {
    EXPECT_EQ(parse(ArticleForm::utf8, "one\ntwo\n").text->size(), 2 * ARTICLE_LINE_BYTES);
    EXPECT_EQ(parse(ArticleForm::utf8, "one\ntwo").text->size(), 2 * ARTICLE_LINE_BYTES);
    // A lone line end makes one blank line, whereas an empty source has no lines and is an error.
    EXPECT_EQ(parse(ArticleForm::utf8, "\n").text->size(), ARTICLE_LINE_BYTES);
}

TEST(Article, RawCodePageFormDropsItsSauceAndEndOfFileMark) {
    std::string source = "\xC9\xCD\xBB\r\n\xB0\xB1\xB2\r\n\x1A";
    const Bytes sauce = sauce_record({.data_type = 1, .file_type = 0});
    // The SAUCE record follows the end-of-file byte 0x1A, as it does in real files. It is appended
    // by iterators, so zero bytes inside it are kept.
    source.append(sauce.begin(), sauce.end());
    const Parsed p = parse(ArticleForm::cp437, source);
    ASSERT_EQ(p.messages, std::vector<std::string>{});
    // Two lines, not three: neither the 0x1A after the last CR LF nor the record behind it may
    // count as text.
    ASSERT_EQ(p.text->size(), 2 * ARTICLE_LINE_BYTES);
    EXPECT_EQ(record_line(*p.text, 0).substr(0, 4), " \xC9\xCD\xBB");
    EXPECT_EQ(record_line(*p.text, 1).substr(0, 4), " \xB0\xB1\xB2");
}

TEST(Article, TheLongestArticleFits) {
    // 819 lines of 80 bytes make 65520, which a 16-bit length can still hold; one more line would
    // make 65600 and pass 65535.
    EXPECT_EQ(parse(ArticleForm::utf8, lines(ARTICLE_MAX_LINES)).text->size(),
              ARTICLE_MAX_LINES * ARTICLE_LINE_BYTES);
}

TEST(Article, FaultsAreReportedAtTheirLineAndColumn) {
    struct Case {
        const char* name;
        ArticleForm form;
        std::string source;
        std::vector<std::string> expected;
    };
    // Columns count characters: 26 letters and three two-byte letters put the tab at column 30,
    // not 33. A line that is too long is reported at column 79, the first that does not fit,
    // whether it has 79 characters or 80. Bytes that are not valid UTF-8 take one column each, so
    // the overlong pair gives two messages. After a lone CR the 90-character line goes unreported,
    // because line lengths mean little until the line ends are put right.
    const std::vector<Case> cases = {
        {"a line too long",
         ArticleForm::utf8,
         "ok\n" + std::string(79, 'x') + "\n",
         {"a:2:79: the line is 79 characters long; at most 78 fit"}},
        {"characters count, not bytes",
         ArticleForm::utf8,
         std::string(26, 'x') + "ééé\tz",
         {"a:1:30: tab character: expand tabs to spaces"}},
        {"a control character", ArticleForm::utf8, "ab\x07", {"a:1:3: control character U+0007"}},
        // CR alone ends no line here: the file is one long line, so it is named once, where the
        // first one stands, and nothing more is said about the file.
        {"CR line ends",
         ArticleForm::utf8,
         "one\rtwo\rthree\r",
         {"a:1:4: CR line ends; save the file with LF or CR LF line ends"}},
        {"a lone CR among CR LF line ends",
         ArticleForm::utf8,
         "one\r\ntwo\rthree\r\n" + std::string(90, 'x'),
         {"a:2:4: CR line ends; save the file with LF or CR LF line ends"}},
        {"raw CR line ends",
         ArticleForm::cp437,
         "\xB0\xB1\r\xB2\r",
         {"a:1:3: CR line ends; save the file with LF or CR LF line ends"}},
        {"a byte order mark in the middle",
         ArticleForm::utf8,
         "\xEF\xBB\xBFone\n\xEF\xBB\xBFtwo\nthree\xEF\xBB\xBF\n",
         {"a:2:1: a byte order mark in the middle of the file; only its very start may hold one",
          "a:3:6: a byte order mark in the middle of the file; only its very start may hold one"}},
        {"DEL", ArticleForm::utf8, "\x7F", {"a:1:1: control character U+007F"}},
        {"invalid UTF-8", ArticleForm::utf8, "line\nab\xC3(", {"a:2:3: invalid UTF-8 (byte 0xC3)"}},
        {"an overlong form",
         ArticleForm::utf8,
         "\xC0\xA0",
         {"a:1:1: invalid UTF-8 (byte 0xC0)", "a:1:2: invalid UTF-8 (byte 0xA0)"}},
        {"no code page 437 form",
         ArticleForm::utf8,
         "x✓",
         {"a:1:2: '✓' (U+2713) has no code page 437 form"}},
        {"a symbol of a control code",
         ArticleForm::utf8,
         "♥",
         {"a:1:1: the symbol '♥' (U+2665) is code page 437 code 0x03, a control byte, which "
          "article text may not hold"}},
        {"no lines",
         ArticleForm::utf8,
         "",
         {"a:1:1: the article has no lines; it needs at least one"}},
        {"only a byte order mark",
         ArticleForm::utf8,
         "\xEF\xBB\xBF",
         {"a:1:1: the article has no lines; it needs at least one"}},
        {"820 lines",
         ArticleForm::utf8,
         lines(820),
         {"a:820:1: the article has 820 lines; at most 819 fit in one record"}},
        {"several faults at once",
         ArticleForm::utf8,
         "\tx\n" + std::string(80, 'y') + "\n\x01",
         {"a:1:1: tab character: expand tabs to spaces",
          "a:2:79: the line is 80 characters long; at most 78 fit",
          "a:3:1: control character U+0001"}},
        {"a raw control byte", ArticleForm::cp437, "a\x07", {"a:1:2: control byte 0x07"}},
        {"a raw tab", ArticleForm::cp437, "\t", {"a:1:1: tab character: expand tabs to spaces"}},
        {"a raw line too long",
         ArticleForm::cp437,
         std::string(79, '\xB0'),
         {"a:1:79: the line is 79 characters long; at most 78 fit"}},
        {"nothing before the end-of-file mark",
         ArticleForm::cp437,
         "\x1Atext",
         {"a:1:1: the article has no lines; it needs at least one"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed p = parse(c.form, c.source);
        // Compares the complete list, so a missing, additional or reordered message fails too. The
        // case with several faults relies on this to show that parsing goes on after an error.
        EXPECT_EQ(p.messages, c.expected);
        // One error is enough to withhold the text, even if the other lines could be converted.
        EXPECT_FALSE(p.text.has_value());
    }
}

// What word processors and web pages put into text: each is named with what to write instead,
// the invisible ones and the look-alikes of plain characters by name.
TEST(Article, TypographicCharactersNameWhatToWriteInstead) {
    struct Case {
        const char* source;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"a—b", "a:1:2: '—' (U+2014) has no code page 437 form; write '--'"},
        {"it’s", "a:1:3: '’' (U+2019) has no code page 437 form; write the plain apostrophe '"},
        {"‘", "a:1:1: '‘' (U+2018) has no code page 437 form; write the plain apostrophe '"},
        {"“", "a:1:1: '“' (U+201C) has no code page 437 form; write the plain quotation mark \""},
        {"”", "a:1:1: '”' (U+201D) has no code page 437 form; write the plain quotation mark \""},
        {"so…", "a:1:3: '…' (U+2026) has no code page 437 form; write '...'"},
        {"1–2", "a:1:2: an en dash (U+2013) has no code page 437 form; write '-'"},
        {"−1", "a:1:1: a minus sign (U+2212) has no code page 437 form; write '-'"},
        {"a\u2003b", "a:1:2: an em space (U+2003) has no code page 437 form; write a plain space"},
        {"a\u200Bb", "a:1:2: a zero-width space (U+200B) has no code page 437 form; delete it"},
        {"80×25", "a:1:3: a multiplication sign (U+00D7) has no code page 437 form; write 'x'"},
        {"ﬁne", "a:1:1: 'ﬁ' (U+FB01) has no code page 437 form; write 'fi'"},
        // Code page 437 has these, but only as the symbols of control codes.
        {"• item",
         "a:1:1: the symbol '•' (U+2022) is code page 437 code 0x07, a control byte, which "
         "article text may not hold; write '∙' or '*'"},
        {"a → b",
         "a:1:3: the symbol '→' (U+2192) is code page 437 code 0x1A, a control byte, which "
         "article text may not hold; write '->'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const Parsed p = parse(ArticleForm::utf8, c.source);
        // Exactly one message per source: the advice is part of the error, not a second entry.
        EXPECT_EQ(p.messages, std::vector<std::string>{c.expected});
        EXPECT_FALSE(p.text.has_value());
    }
}

// A no-break space and a soft hyphen map onto code page 437, so they break no rule; but neither
// shows as what it is, so each kind is noted once a file, where it first stands, with a count.
TEST(Article, NoBreakSpacesAndSoftHyphensAreNotedOnce) {
    const Parsed p = parse(ArticleForm::utf8, "one\ntwo\xC2\xA0three\xC2\xA0x\nsoft\xC2\xADware\n"
                                              "\xC2\xA0\n");
    EXPECT_EQ(p.messages,
              (std::vector<std::string>{
                  "a:2:4: note: a no-break space (U+00A0) is code 0xFF, a blank that is not a "
                  "space, and an article written out with P keeps that byte; write a plain "
                  "space, unless code 0xFF is meant (3 in this file)",
                  "a:3:5: note: a soft hyphen (U+00AD), which most editors do not show, is drawn "
                  "as '-'; delete it, or write '-'"}));
    // Unlike errors, notes must not withhold the text, which the two checks below read.
    ASSERT_TRUE(p.text.has_value());
    // The no-break space stays byte 0xFF and is not turned into a plain space, while the padding
    // up to the line's end is made of ordinary spaces.
    EXPECT_EQ(record_line(*p.text, 1).substr(0, 16), " two\xFFthree\xFFx    ");
    // The soft hyphen, invisible in most editors, becomes a real '-' and takes a column.
    EXPECT_EQ(record_line(*p.text, 2).substr(0, 10), " soft-ware");
    // In raw code page 437, byte 0xFF is what the file says.
    EXPECT_EQ(parse(ArticleForm::cp437, "a\xFF"
                                        "b\n")
                  .messages,
              std::vector<std::string>{});
}

// Both faults are made in one copy, so the check must report the doubled article and still go on
// to the missing one. The missing article is named without an extension, since no file exists to
// point at.
TEST(ArticleFolder, BothFormsOrNeitherIsAnError) {
    const FixtureCopy issue;
    issue.write("articles/2-3.asc", "raw\r\n");
    issue.remove("articles/4-6.txt");
    EXPECT_EQ(issue.check(),
              (std::vector<std::string>{
                  "issue/articles/2-3.asc:1:1: the article of section 2, entry 3 is given in more "
                  "than one form (2-3.asc, 2-3.txt); keep one",
                  "issue/articles/4-6:1:1: missing: the article of section 4, entry 6 (.txt, "
                  ".asc, .nfo)"}));
}

TEST(ArticleFolder, TheRawFormStandsInForTheText) {
    const FixtureCopy issue;
    issue.remove("articles/3-3.txt");
    // The extension is in capitals, so its case must not matter. Two 0xDB bytes in a row are not
    // valid UTF-8, so a check without messages also shows that the file was read as raw code page
    // 437.
    issue.write("articles/3-3.NFO", "\xDB\xDB raw\r\n");
    EXPECT_EQ(issue.check(), std::vector<std::string>{});
}

} // namespace
} // namespace textzine::press::test
