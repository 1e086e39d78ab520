// issue_ini_test.cpp -- the settings file: keys, values, defaults and every fault
#include <gtest/gtest.h>

#include <string>

#include "press/issue_ini.h"
#include "press_test_support.h"

namespace textzine::press::test {
namespace {

const std::string REQUIRED = "hidden_sequence = Q,W,E,R\nhidden_screen_xor = 0x5A\n";

// The outcome of one parse, kept so that a test can compare settings and messages together. The
// settings are empty when the source has a fault.
struct Parsed {
    std::optional<IssueSettings> settings;
    std::vector<std::string> messages;
};

// Parses the text as a file labelled "i", which is why expected messages start with "i:". The
// folder name "my-issue" is what name and title fall back to. The messages are turned into strings
// here because the report ends with this function.
Parsed parse(const std::string& source) {
    Report report;
    FileReport file(report, "i");
    Parsed parsed;
    parsed.settings = parse_issue_ini(as_bytes(source), "my-issue", file);
    parsed.messages = formatted(report);
    return parsed;
}

TEST(IssueIni, TheTwoRequiredKeysAreEnough) {
    const Parsed p = parse(REQUIRED);
    // Stops the test on any message, since reading the settings through an empty optional would be
    // undefined behaviour.
    ASSERT_EQ(p.messages, std::vector<std::string>{});
    // Q, W, E and R sit side by side on the keyboard, so their scan codes run on from 0x10 to
    // 0x13.
    EXPECT_EQ(p.settings->hidden_sequence, (std::array<std::uint8_t, 4>{0x10, 0x11, 0x12, 0x13}));
    EXPECT_EQ(p.settings->hidden_screen_xor, 0x5A);
    EXPECT_EQ(p.settings->name, "my-issue");
    EXPECT_EQ(p.settings->title, "my-issue");
    EXPECT_EQ(p.settings->version, "1.0");
}

TEST(IssueIni, CommentsBlanksCaseAndSpacing) {
    // One source mixes what the parser must let pass: a byte order mark at the very start, CR LF
    // and plain LF line ends, a blank line, both comment signs, an indented key, tabs around the
    // equals sign and a decimal number.
    const Parsed p = parse("\xEF\xBB\xBF; settings\r\n\r\n# more\r\n  hidden_sequence=z, m ,a,P\r\n"
                           "hidden_screen_xor\t=\t200\r\ntitle = Blink Bit #1 — ünïcode\r\n"
                           "name = blink-bit.01\nversion = 2.0~rc1+x\n");
    ASSERT_EQ(p.messages, std::vector<std::string>{});
    // The codes keep the order in which the keys are written, z, m, a, P, and a letter's case
    // makes no difference.
    EXPECT_EQ(p.settings->hidden_sequence, (std::array<std::uint8_t, 4>{0x2C, 0x32, 0x1E, 0x19}));
    // The letters are kept beside the codes, in upper case and without the blanks and commas.
    EXPECT_EQ(p.settings->hidden_sequence_letters, "ZMAP");
    EXPECT_EQ(p.settings->hidden_screen_xor, 200);
    // A '#' starts a comment only at the head of a line; within a value it stays, as do letters
    // beyond ASCII.
    EXPECT_EQ(p.settings->title, "Blink Bit #1 — ünïcode");
    EXPECT_EQ(p.settings->name, "blink-bit.01");
    EXPECT_EQ(p.settings->version, "2.0~rc1+x");
}

// The package's maintainer and description, and the spelling check's dictionary: empty, empty
// and en_US when not given.
TEST(IssueIni, MaintainerDescriptionAndDictionary) {
    const Parsed defaults = parse(REQUIRED);
    ASSERT_TRUE(defaults.settings.has_value());
    EXPECT_EQ(defaults.settings->maintainer, "");
    EXPECT_EQ(defaults.settings->description, "");
    EXPECT_EQ(defaults.settings->dictionary, "en_US");

    // The semicolon in the description must survive too, since it stands inside a value.
    const Parsed given = parse(REQUIRED + "maintainer = Zoë Quill <zoe@blink-bit.example>\n"
                                          "description = Twelve articles; a hidden staff room.\n"
                                          "dictionary = en_GB\n");
    ASSERT_EQ(given.messages, std::vector<std::string>{});
    EXPECT_EQ(given.settings->maintainer, "Zoë Quill <zoe@blink-bit.example>");
    EXPECT_EQ(given.settings->description, "Twelve articles; a hidden staff room.");
    EXPECT_EQ(given.settings->dictionary, "en_GB");
    // Names with more than one '_' or with a '-' must pass, not just the plain language_COUNTRY
    // form.
    for (const char* name : {"de_DE_frami", "ca_ES-valencia", "sr-Latn"}) {
        EXPECT_TRUE(is_dictionary_name(name)) << name;
    }
}

TEST(IssueIni, EveryLetterHasItsKeyPosition) {
    // Letters in keyboard order, row by row, so that letters[i] belongs to codes[i]. The codes run
    // on within a row and jump between rows: Q to P is 0x10 to 0x19, A to L is 0x1E to 0x26, Z to
    // M is 0x2C to 0x32.
    const std::string letters = "QWERTYUIOPASDFGHJKLZXCVBNM";
    const std::uint8_t codes[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,
                                  0x19, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25,
                                  0x26, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32};
    for (std::size_t i = 0; i < letters.size(); ++i) {
        EXPECT_EQ(letter_scan_code(letters[i]), codes[i]) << letters[i];
        // In ASCII a small letter is 32 above its capital, as 'Q' is 81 and 'q' is 113. The sum is
        // an int, hence the cast.
        EXPECT_EQ(letter_scan_code(static_cast<char>(letters[i] + 32)), codes[i]);
    }
    EXPECT_EQ(letter_scan_code('1'), std::nullopt);
    // '[' comes right after 'Z' in ASCII, so a range check that is one too wide fails here.
    EXPECT_EQ(letter_scan_code('['), std::nullopt);
}

TEST(IssueIni, FaultsAreReportedAtTheirLineAndColumn) {
    struct Case {
        const char* name;
        std::string source;
        // The whole list is compared, so a second message caused by the same fault, or a different
        // order, fails the case.
        std::vector<std::string> expected;
    };
    // With the two required lines apart, a case can spoil one and keep the other good, which
    // leaves a single fault to report.
    const std::string xor_line = "hidden_screen_xor = 0x5A\n";
    const std::string sequence_line = "hidden_sequence = Q,W,E,R\n";
    // Columns count from 1: in "hidden_sequence = Q,W,q,R" the value starts at 19 and the second q
    // stands at 23. A fault in one key or character is reported there, one in the value as a whole
    // at its start, and a missing key at 1:1. The literals with \x01 and \x9B are split because a
    // hex escape would swallow the hex digit after it. The 2001 letters are one more than a
    // description may have.
    const std::vector<Case> cases = {
        {"a repeated letter",
         "hidden_sequence = Q,W,q,R\n" + xor_line,
         {"i:1:23: 'q' is already in hidden_sequence; the four keys must differ"}},
        {"not a letter",
         "hidden_sequence = Q, 1,E,R\n" + xor_line,
         {"i:1:22: '1' is not a letter key A-Z"}},
        {"three keys",
         "hidden_sequence = Q,W,E\n" + xor_line,
         {"i:1:19: hidden_sequence needs four keys, e.g. Q,W,E,R; it has 3"}},
        {"five keys",
         "hidden_sequence = Q,W,E,R,T\n" + xor_line,
         {"i:1:27: hidden_sequence has more than four keys"}},
        {"a word for a key",
         "hidden_sequence = Q,W,E,RR\n" + xor_line,
         {"i:1:25: 'RR' is not a letter key A-Z"}},
        {"a key above 255",
         sequence_line + "hidden_screen_xor = 256\n",
         {"i:2:21: hidden_screen_xor must be one byte, 1-255 or 0x01-0xFF"}},
        {"bad hex",
         sequence_line + "hidden_screen_xor = 0x1G\n",
         {"i:2:21: hidden_screen_xor must be one byte, 1-255 or 0x01-0xFF"}},
        {"a key of 0",
         sequence_line + "hidden_screen_xor = 0x00\n",
         {"i:2:21: hidden_screen_xor 0 would store the hidden screen unscrambled; choose 1-255"}},
        {"an unknown key",
         REQUIRED + "  colour = red\n",
         {"i:3:3: unknown key 'colour'; the keys are hidden_sequence, hidden_screen_xor, "
          "hidden_screen_ice, bright_index0, name, title, version, maintainer, description, "
          "dictionary"}},
        {"a bright index 0 neither true nor false",
         REQUIRED + "bright_index0 = yes\n",
         {"i:3:17: bright_index0 is true or false, not 'yes'"}},
        {"iCE colours neither true nor false",
         REQUIRED + "hidden_screen_ice = yes\n",
         {"i:3:21: hidden_screen_ice is true or false, not 'yes'"}},
        {"a key given twice",
         REQUIRED + "hidden_screen_xor = 1\n",
         {"i:3:1: 'hidden_screen_xor' is already set on line 2"}},
        {"no equals sign", REQUIRED + "title Blink Bit\n", {"i:3:1: expected 'key = value'"}},
        {"no value", REQUIRED + "title =\n", {"i:3:8: 'title' has no value"}},
        {"required keys missing",
         "title = t\n",
         {"i:1:1: 'hidden_sequence' is missing", "i:1:1: 'hidden_screen_xor' is missing"}},
        {"a name that is no package name",
         REQUIRED + "name = Blink_Bit\n",
         {"i:3:8: name must be a package name: at least two of a-z 0-9 + - ., starting with a "
          "letter or digit"}},
        {"a version that does not start with a digit",
         REQUIRED + "version = v1\n",
         {"i:3:11: version must start with a digit and hold only letters, digits and . + ~ -"}},
        {"a maintainer without an address",
         REQUIRED + "maintainer = Ada Lovelace\n",
         {"i:3:14: maintainer is a name and an address, e.g. Ada Lovelace <ada@example.org>, "
          "with no comma in the name"}},
        {"a maintainer's address without an @",
         REQUIRED + "maintainer = Ada <ada.example.org>\n",
         {"i:3:14: maintainer is a name and an address, e.g. Ada Lovelace <ada@example.org>, "
          "with no comma in the name"}},
        {"an address without a name",
         REQUIRED + "maintainer = <ada@example.org>\n",
         {"i:3:14: maintainer is a name and an address, e.g. Ada Lovelace <ada@example.org>, "
          "with no comma in the name"}},
        // A comma parts two maintainers in a control file.
        {"two maintainers",
         REQUIRED + "maintainer = Ada <a@example.org>, Bob <b@example.org>\n",
         {"i:3:14: maintainer is a name and an address, e.g. Ada Lovelace <ada@example.org>, "
          "with no comma in the name"}},
        {"a control character in the description",
         REQUIRED + "description = one\x1B[2J\n",
         {"i:3:18: control character in description"}},
        {"a description too long",
         REQUIRED + "description = " + std::string(2001, 'x') + "\n",
         {"i:3:15: description is longer than 2000 bytes"}},
        {"a dictionary that is a path",
         REQUIRED + "dictionary = /tmp/en_US\n",
         {"i:3:14: dictionary is the name of a hunspell dictionary, e.g. en_GB: a letter first, "
          "then letters, digits, _ and -"}},
        {"a dictionary that is an option",
         REQUIRED + "dictionary = -d\n",
         {"i:3:14: dictionary is the name of a hunspell dictionary, e.g. en_GB: a letter first, "
          "then letters, digits, _ and -"}},
        {"a control character in the title",
         REQUIRED + "title = a\x01"
                    "b\n",
         {"i:3:10: control character in title"}},
        {"a C1 control character in the title",
         REQUIRED + "title = a\xC2\x9B"
                    "2J\n",
         {"i:3:10: control character in title"}},
        {"CR line ends",
         "hidden_sequence = Q,W,E,R\rhidden_screen_xor = 1\r",
         {"i:1:26: CR line ends; save the file with LF or CR LF line ends"}},
        {"a byte order mark in the middle",
         "hidden_sequence = Q,W,E,R\n\xEF\xBB\xBFhidden_screen_xor = 1\n",
         {"i:2:1: a byte order mark in the middle of the file; only its very start may hold one"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed p = parse(c.source);
        EXPECT_EQ(p.messages, c.expected);
        // One fault anywhere withholds all settings, even where both required keys are good, so a
        // caller cannot go on with half a file.
        EXPECT_FALSE(p.settings.has_value());
    }
}

TEST(IssueIni, PackageNamesFromFolderNames) {
    struct Case {
        const char* folder;
        const char* name;
    };
    // Capitals become small, a blank becomes '-', and underscores at the ends are dropped. "x" is
    // shorter than the two characters a package name needs and "___" leaves nothing, so both give
    // the fixed name.
    const std::vector<Case> cases = {
        {"issue", "issue"},      {"Blink Bit 01", "blink-bit-01"}, {"_draft_", "draft"},
        {"x", "textzine-issue"}, {"___", "textzine-issue"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(package_name_from_folder(c.folder), c.name) << c.folder;
    }
}

} // namespace
} // namespace textzine::press::test
