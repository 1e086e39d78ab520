// spelling_test.cpp -- check --spelling: hunspell run over the articles, with the issue's words
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "press_test_support.h"
#include "support/process.h"

namespace textzine::press::test {
namespace {

namespace fs = std::filesystem;

const std::string NOT_IN_DICTIONARY = "' is not in the dictionary or the issue's word lists";

testing::Outcome check_spelling(const FixtureCopy& issue,
                                std::vector<std::string> env = testing::clean_env()) {
    testing::Launch launch;
    launch.argv = {TEXTZINE_PRESS, "check", "--spelling", "issue"};
    launch.env = std::move(env);
    launch.dir = issue.path().parent_path();
    return testing::run(launch);
}

// The lines of the output, each cut after the misspelt word's message, before the suggestions
// of the dictionary (which its version decides).
std::vector<std::string> misses(const std::string& out) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < out.size();) {
        const std::size_t end = out.find('\n', start);
        const std::string line = out.substr(start, end - start);
        const std::size_t cut = line.find(NOT_IN_DICTIONARY);
        lines.push_back(cut == std::string::npos ? line
                                                 : line.substr(0, cut + NOT_IN_DICTIONARY.size()));
        start = end == std::string::npos ? out.size() : end + 1;
    }
    return lines;
}

TEST(Spelling, TheFixtureIsSpeltRight) {
    const FixtureCopy issue;
    const testing::Outcome run = check_spelling(issue);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
}

// Each misspelt word at its line and column, in every kind of line: one that hunspell's pipe
// mode would take for a command, one after box drawing, one with characters of two bytes before
// the word. The words of words/*.txt count as spelt right; raw code page 437 articles are art,
// and are left alone.
TEST(Spelling, MisspeltWordsAreNamedAtTheirLineAndColumn) {
    const FixtureCopy issue;
    issue.write("articles/1-1.txt", "Fine words.\n"
                                    " ║ The zine did recieve a letter from Lowbyte, a cat.\n"
                                    "@recieve\n"
                                    "*Teh end\n"
                                    "café ünd recieve\n");
    issue.write("words/names.txt", "\xEF\xBB\xBF"
                                   "Lowbyte\r\n\r\n  ünd  \r\n");
    issue.write("words/MORE.TXT", "café\n");
    issue.write("words/notes.md", "recieve\n"); // not a word list
    issue.remove("articles/2-2.txt");
    issue.write("articles/2-2.asc", "recieve\r\n");
    const testing::Outcome run = check_spelling(issue);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(misses(run.out), (std::vector<std::string>{
                                   "issue/articles/1-1.txt:2:17: 'recieve" + NOT_IN_DICTIONARY,
                                   "issue/articles/1-1.txt:3:2: 'recieve" + NOT_IN_DICTIONARY,
                                   "issue/articles/1-1.txt:4:2: 'Teh" + NOT_IN_DICTIONARY,
                                   "issue/articles/1-1.txt:5:10: 'recieve" + NOT_IN_DICTIONARY,
                               }));
    EXPECT_NE(run.out.find("'recieve' is not in the dictionary or the issue's word lists; "
                           "hunspell suggests receive"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.err, "");
}

// The rules come first: an article that breaks one is not read for its words, and the others
// are, in a folder that is not complete; a word list that is not clean text is a breach of its
// own.
TEST(Spelling, BreachesAndMisspeltWordsTogether) {
    const FixtureCopy issue;
    issue.remove("issue.ini");
    issue.write("articles/1-2.txt", "recieve\tx\n");
    issue.write("articles/3-1.txt", "Speling\n");
    issue.write("words/bad.txt", "good\nb\xFF"
                                 "d\n" +
                                     std::string(101, 'x') + "\n");
    const testing::Outcome run = check_spelling(issue);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(misses(run.out), (std::vector<std::string>{
                                   "issue/articles/1-2.txt:1:8: tab character: expand tabs to "
                                   "spaces",
                                   "issue/articles/3-1.txt:1:1: 'Speling" + NOT_IN_DICTIONARY,
                                   "issue/issue.ini:1:1: missing: the settings (issue.ini)",
                                   "issue/words/bad.txt:2:2: invalid UTF-8 (byte 0xFF)",
                                   "issue/words/bad.txt:3:1: the word is 101 bytes long; a word "
                                   "list holds words of at most 100 bytes, one a line",
                               }));
}

// Without hunspell, or without the dictionary, the check cannot run: it says so in one line, and
// fails as a folder that cannot be read does.
TEST(Spelling, ItSaysPlainlyWhenItCannotRun) {
    const FixtureCopy issue;
    const testing::Outcome missing =
        check_spelling(issue, {"PATH=" + issue.path().string(), "LANG=C.UTF-8",
                               "HOME=" + issue.path().parent_path().string()});
    EXPECT_EQ(missing.exit_code, 2);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "textzine-press: cannot check the spelling: hunspell is not installed "
                           "(on Debian: apt install hunspell hunspell-en-us)\n");

    issue.write("issue.ini", issue.read("issue.ini") + "dictionary = xx_YY\n");
    const testing::Outcome no_dictionary = check_spelling(issue);
    EXPECT_EQ(no_dictionary.exit_code, 2);
    EXPECT_EQ(no_dictionary.out, "");
    EXPECT_TRUE(no_dictionary.err.starts_with("textzine-press: cannot check the spelling with the "
                                              "xx_YY dictionary: hunspell failed"))
        << no_dictionary.err;
    EXPECT_TRUE(no_dictionary.err.ends_with("(on Debian, the dictionary is in hunspell-xx-yy)\n"))
        << no_dictionary.err;
    EXPECT_EQ(std::count(no_dictionary.err.begin(), no_dictionary.err.end(), '\n'), 1);
}

} // namespace
} // namespace textzine::press::test
