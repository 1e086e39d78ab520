// package_files_test.cpp -- the files an issue's package carries: the icon, the text files, and
// textzine-issue-files run as a real process
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

#include "content/issue.h"
#include "install_support.h"
#include "issue_files/icon.h"
#include "issue_files/issue_files.h"
#include "pc/graphics_mode.h"

namespace textzine::packaging {
namespace {

namespace fs = std::filesystem;
using testing::run_shell;
using testing::shell_quoted;
using testing::TempFolder;

// Tests the makers of an issue's package files first by direct calls and then through
// textzine-issue-files run as a process. The icon tests build picture records in memory and
// compare pixels with values worked out by hand or by the reader's own colour conversion. Where
// another program or library consumes a format, the result is read back through it: CMake for the
// fields, man for the manual, gzip and libpng for the packed files. Tests that change an issue
// folder work on a copy in a temporary folder, so the fixture stays as it is.
constexpr std::uint8_t WHITE = 1; // the palette entry

// A picture record whose palette has black at 0 and white (DAC level 63) at 1, and whose pixels
// are black (0) but for a white block in the top left corner.
std::vector<std::uint8_t> picture_with_white_block(std::size_t width, std::size_t height) {
    std::vector<std::uint8_t> record(PICTURE_RECORD_BYTES, 0);
    for (std::size_t c = 0; c < 3; ++c) {
        // Each palette entry is three bytes, so entry 1 takes bytes 3 to 5.
        record[std::size_t{WHITE} * 3 + c] = 63;
    }
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            // Rows are GRAPHICS_WIDTH bytes apart whatever the block's width. The block must fit
            // the picture: a wider one would run into the next row, a taller one past the record.
            record[PICTURE_PALETTE_BYTES + y * GRAPHICS_WIDTH + x] = WHITE;
        }
    }
    return record;
}

// The defaulted comparison lets one assertion check all four channels.
struct Pixel {
    std::uint8_t r, g, b, a;
    friend bool operator==(const Pixel&, const Pixel&) = default;
};

Pixel pixel(const Icon& icon, unsigned x, unsigned y) {
    // Four bytes a pixel, row by row: at size 48, x 20 and y 16 give (16 * 48 + 20) * 4 = 3152.
    // Nothing checks the range, so callers keep x and y below the size.
    const std::size_t at = (std::size_t{y} * icon.size + x) * 4;
    return {icon.rgba[at], icon.rgba[at + 1], icon.rgba[at + 2], icon.rgba[at + 3]};
}

TEST(Icon, ThePictureFillsTheWidthAtFourToThreeBetweenTransparentBars) {
    // No white at all, so picture and bars are both black and only the alpha tells them apart.
    const std::vector<std::uint8_t> record = picture_with_white_block(0, 0);
    for (const unsigned size : ICON_SIZES) {
        SCOPED_TRACE(size);
        const Letterbox box = icon_letterbox(size);
        // At size 48 the height is 36 and the top 6: 36 * 4 = 48 * 3, and 6 * 2 + 36 = 48.
        // Multiplying instead of dividing keeps a rounded height from passing.
        EXPECT_EQ(box.height * 4, size * 3);
        EXPECT_EQ(box.top * 2 + box.height, size);
        const Icon icon = make_icon(record, size);
        // Checked first because pixel() indexes the bytes without a check of its own.
        ASSERT_EQ(icon.rgba.size(), std::size_t{size} * size * 4);
        for (unsigned y = 0; y < size; ++y) {
            const bool in_picture = y >= box.top && y < box.top + box.height;
            const Pixel expected = in_picture ? Pixel{0, 0, 0, 0xFF} : Pixel{0, 0, 0, 0};
            for (unsigned x = 0; x < size; ++x) {
                // ASSERT stops at the first wrong pixel; a shifted picture would otherwise report
                // thousands.
                ASSERT_EQ(pixel(icon, x, y), expected) << "x " << x << " y " << y;
            }
        }
    }
}

// A white block of 40x25 picture pixels, an eighth of each side, covers an eighth of the
// picture's part of the icon; where the icon's pixel straddles the block's edge it is the share of
// white it covers.
TEST(Icon, EachPixelIsTheAverageOfTheAreaItCovers) {
    struct Case {
        unsigned size;
        unsigned white_columns; // from the left, all white
        unsigned white_rows;    // from the picture's top, all white
        int straddling_row;     // the next row, partly white (-1: none)
        std::uint8_t straddling_value;
    };
    // Size 128 has a picture of 128x96, an eighth of which is 16x12; size 256 has 256x192, which
    // gives 32x24. Both come out whole, so no row straddles the edge. In the last case half of 255
    // is 127.5, rounded up to 128.
    const std::vector<Case> cases = {
        {128, 16, 12, -1, 0},
        {256, 32, 24, -1, 0},
        {48, 6, 4, 4, 128}, // 25 rows of 200 in 36 rows: 4.5 rows, the fifth half white
    };
    const std::vector<std::uint8_t> record = picture_with_white_block(40, 25);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const Icon icon = make_icon(record, c.size);
        const unsigned top = icon_letterbox(c.size).top;
        for (unsigned y = 0; y < icon_letterbox(c.size).height; ++y) {
            for (unsigned x = 0; x < c.size; ++x) {
                std::uint8_t expected = 0;
                if (x < c.white_columns && y < c.white_rows) {
                    expected = 0xFF;
                } else if (x < c.white_columns && static_cast<int>(y) == c.straddling_row) {
                    // A straddling_row of -1 matches no row, since y starts at 0.
                    expected = c.straddling_value;
                }
                // Cases count rows from the picture's top, so the upper bar is added here. Alpha
                // stays 0xFF even in the half-white row: averaging mixes colours, not opacity.
                ASSERT_EQ(pixel(icon, x, top + y), (Pixel{expected, expected, expected, 0xFF}))
                    << "x " << x << " y " << y;
            }
        }
    }
}

TEST(Icon, ColoursAreThoseTheReaderShowsForTheDacLevels) {
    // Every pixel is 0 and so uses entry 0; a picture of one colour averages to that colour, which
    // leaves only the level conversion to test.
    std::vector<std::uint8_t> record(PICTURE_RECORD_BYTES, 0);
    record[0] = 32; // entry 0: red 32, green 1, blue 62, on every pixel
    record[1] = 1;
    record[2] = 62;
    const Icon icon = make_icon(record, 48);
    // Expected values come from dac_to_8bit rather than fixed numbers, so the icon is held to the
    // same conversion function. Three different levels also show up a swap of channels.
    EXPECT_EQ(pixel(icon, 20, icon_letterbox(48).top + 10),
              (Pixel{dac_to_8bit(32), dac_to_8bit(1), dac_to_8bit(62), 0xFF}));
}

// Reads PNG bytes back as 8-bit RGBA.
std::optional<Icon> decode_png(const std::string& bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
        return std::nullopt;
    }
    // The format has to be set before PNG_IMAGE_SIZE is used, since the buffer size depends on it:
    // four bytes a pixel for RGBA.
    image.format = PNG_FORMAT_RGBA;
    Icon icon{image.width, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
    // An Icon has a single size, so a picture that is not square cannot be returned as one.
    if (image.width != image.height ||
        png_image_finish_read(&image, nullptr, icon.rgba.data(), 0, nullptr) == 0) {
        return std::nullopt;
    }
    return icon;
}

TEST(Icon, ThePngHoldsTheIconExactlyAndNoTimeStamp) {
    // Seventy of 200 picture rows cover 33.6 of the 96 icon rows, so the icon also holds greys,
    // which a lossy or palette-reduced file might change.
    const Icon icon = make_icon(picture_with_white_block(100, 70), 128);
    std::string error;
    const std::string png = encode_png(icon, error);
    ASSERT_FALSE(png.empty()) << error;
    const auto decoded = decode_png(png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size, icon.size);
    EXPECT_EQ(decoded->rgba, icon.rgba);
    // tIME is the name of PNG's time chunk; with it the same icon would give different bytes at
    // different times.
    EXPECT_EQ(png.find("tIME"), std::string::npos);
}

TEST(Synopsis, FitsEightyCharactersAndNeverCutsACharacter) {
    struct Case {
        std::string title;
        std::string synopsis;
    };
    const std::string sixty(60, 'x');
    // Ninety characters in 180 bytes: too long by either count, but a cut at a byte position could
    // split a character.
    const std::string ninety_e_acute = [] {
        std::string text;
        for (int i = 0; i < 90; ++i) {
            text += "\xC3\xA9"; // é: two bytes, one character
        }
        return text;
    }();
    // The added words take 33 characters: 19 + 33 = 52 fits, while 60 + 33 = 93 does not and the
    // title stands alone. Longer titles keep 77 characters and three dots, 80 in all; for the
    // accented one that is 154 bytes before the dots.
    const std::vector<Case> cases = {
        {"Blink Bit, issue 01", "Blink Bit, issue 01, a text-mode electronic magazine"},
        {sixty, sixty}, // the title alone fits, with the kind of package it would not
        {std::string(100, 'y'), std::string(77, 'y') + "..."},
        {ninety_e_acute, ninety_e_acute.substr(0, std::size_t{77} * 2) + "..."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(package_synopsis(c.title), c.synopsis);
    }
}

TEST(Wrap, LinesKeepToTheWidthWithTheirIndents) {
    // The width is inclusive: "four five" is exactly 9 characters.
    EXPECT_EQ(wrap("one two three four five", 9), "one two\nthree\nfour five");
    // The indent counts towards the width, so "* one two" fills the 9.
    EXPECT_EQ(wrap("one two three", 9, "* ", "  "), "* one two\n  three");
    // A word longer than the width gets a line to itself and is not cut.
    EXPECT_EQ(wrap("a enormously-long-word b", 6), "a\nenormously-long-word\nb");
    // Seven characters but ten bytes, so a count of bytes would break the line.
    EXPECT_EQ(wrap("\xC3\xA9\xC3\xA9\xC3\xA9 abc", 7), "\xC3\xA9\xC3\xA9\xC3\xA9 abc");
}

// The title is free text, so every format that carries it must keep it intact.
const std::string AWKWARD_TITLE = "\"Quoted\" ${HOME} ]] ]=] back\\slash; semi";

IssueSettings settings(const std::string& title) {
    IssueSettings s;
    // The name and version reappear in the expected texts of later tests; a change here has to be
    // made there too.
    s.name = "odd-issue";
    s.title = title;
    s.version = "2.0~rc1";
    return s;
}

TEST(FieldsFile, CMakeReadsEveryFieldBackUnchanged) {
    TempFolder folder("textzine-fields");
    const fs::path fields = folder.path() / FIELDS_FILE;
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before CMake reads it. The other one-statement streams in these tests rely on the same.
    std::ofstream(fields) << fields_file(settings(AWKWARD_TITLE), "Zoë <zoe@example.org>");
    const fs::path script = folder.path() / "print.cmake";
    std::ofstream(script) << "include(\"" << fields.string() << "\")\n"
                          << "message(\"name=${TEXTZINE_ISSUE_NAME}\")\n"
                          << "message(\"title=${TEXTZINE_ISSUE_TITLE}\")\n"
                          << "message(\"version=${TEXTZINE_ISSUE_VERSION}\")\n"
                          << "message(\"maintainer=${TEXTZINE_ISSUE_MAINTAINER}\")\n"
                          << "list(LENGTH TEXTZINE_ISSUE_ICONS icons)\n"
                          << "message(\"icons=${icons}\")\n";
    const auto ran =
        run_shell(shell_quoted(TEXTZINE_CMAKE) + " -P " + shell_quoted(script.string()));
    ASSERT_EQ(ran.exit_code, 0) << ran.output;
    // The title has to come back character for character: ${HOME} not expanded, the semicolon not
    // taken as a list separator, and neither ]] nor ]=] ending a bracket argument early.
    EXPECT_EQ(ran.output, "name=odd-issue\ntitle=" + AWKWARD_TITLE +
                              "\nversion=2.0~rc1\nmaintainer=Zoë <zoe@example.org>\nicons=" +
                              std::to_string(ICON_SIZES.size()) + "\n");
}

// issue.ini's description stands first, wrapped, in place of the one made from the title; its
// maintainer in place of the build's.
TEST(PackageFields, TheIssuesOwnDescriptionAndMaintainer) {
    IssueSettings s = settings("Blink Bit");
    // Starts with the blank line between paragraphs, so both checks also show that only the first
    // paragraph depends on the issue's own description.
    const std::string reader = "\n\nThe reader shows the issue's 80x25 colour text menu";
    EXPECT_TRUE(package_description(s).starts_with(
        "Blink Bit: one issue of a text-mode electronic magazine, in a reader of\nits own." +
        reader))
        << package_description(s);
    // No maintainer is set in the issue yet, so the build's is used.
    EXPECT_EQ(package_maintainer(s, "Build <build@example.org>"), "Build <build@example.org>");

    s.description = "Twelve articles about the last bulletin boards of a small town, told by the "
                    "people who ran them.";
    s.maintainer = "Zoë Quill <zoe@example.org>";
    EXPECT_TRUE(package_description(s).starts_with(
        "Twelve articles about the last bulletin boards of a small town, told by\nthe people "
        "who ran them." +
        reader))
        << package_description(s);
    EXPECT_EQ(package_maintainer(s, "Build <build@example.org>"), "Zoë Quill <zoe@example.org>");
}

TEST(DesktopEntry, NamesTheReaderAndItsIconByTheIssueAndEscapesTheTitle) {
    const std::string entry = desktop_entry(settings("Back\\slash"));
    EXPECT_TRUE(entry.starts_with("[Desktop Entry]\n"));
    // The line breaks around each entry make it match as a whole line, not as part of a longer
    // one. The title's single backslash is expected doubled.
    for (const char* line : {"\nName=Back\\\\slash\n", "\nExec=odd-issue\n", "\nIcon=odd-issue\n",
                             "\nStartupWMClass=odd-issue\n", "\nTerminal=false\n"}) {
        EXPECT_NE(entry.find(line), std::string::npos) << line;
    }
}

std::string generic_manual() {
    return testing::read_file(TEXTZINE_GENERIC_MANUAL);
}

TEST(IssueManual, RendersWithTheIssuesNameAndTitle) {
    if (!testing::find_tool("man")) {
        GTEST_SKIP() << "man is not installed";
    }
    std::string error;
    // A dot at the start of a roff line begins a request and a backslash begins an escape, so this
    // title would vanish or turn into something else if it were copied in raw.
    const auto page = issue_manual(generic_manual(), settings(".Dot \\first"), error);
    ASSERT_TRUE(page) << error;
    TempFolder folder("textzine-manual");
    const fs::path file = folder.path() / "odd-issue.1";
    std::ofstream(file) << *page;
    const auto ran = testing::render_manual(file);
    ASSERT_EQ(ran.exit_code, 0) << ran.output;
    // An exit status of 0 is not enough, as man can warn about a page and still show it.
    EXPECT_EQ(ran.output.find("warning"), std::string::npos) << ran.output;
    EXPECT_TRUE(ran.output.starts_with("ODD-ISSUE(1)")) << ran.output.substr(0, 200);
    EXPECT_NE(ran.output.find("odd-issue - .Dot \\first, a text-mode electronic magazine"),
              std::string::npos)
        << ran.output.substr(0, 400);
    EXPECT_NE(ran.output.find("odd-issue is the reader of .Dot \\first,"), std::string::npos);
}

TEST(IssueManual, APageWithoutALineTheCopyRewritesIsRefused) {
    std::string page = generic_manual();
    const std::size_t at = page.find(".ds It ");
    ASSERT_NE(at, std::string::npos);
    // Removes the whole line with its line break, so that no empty line stays behind and the lost
    // definition is the only difference.
    page.erase(at, page.find('\n', at) + 1 - at);
    std::string error;
    EXPECT_FALSE(issue_manual(page, settings("T"), error));
    // The message has to name the line that was not found.
    EXPECT_NE(error.find(".ds It"), std::string::npos) << error;
}

TEST(Copyright, CarriesBothLicencesAndTheFontsAttributionOnly) {
    const std::string notes =
        "# The font\n\nThe attribution line.\n\n## Making it again\n\nSteps.\n";
    const std::string text =
        copyright_file(settings("T"), "9.9", {"PROGRAM LICENCE\n", notes, "FONT LICENCE\n"});
    for (const char* part : {"PROGRAM LICENCE", "The attribution line.", "FONT LICENCE", "9.9"}) {
        EXPECT_NE(text.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(text.find("Making it again"), std::string::npos);
}

TEST(Changelog, DatesAreWrittenInTheDebianForm) {
    struct Case {
        std::int64_t seconds;
        const char* date;
    };
    // The start of the epoch, a leap day in a century year, and a time of day with hours, minutes
    // and seconds all nonzero. The first also shows that the day is padded to two digits.
    const std::vector<Case> cases = {
        {0, "Thu, 01 Jan 1970 00:00:00 +0000"},
        {951782400, "Tue, 29 Feb 2000 00:00:00 +0000"},
        {1798022565, "Wed, 23 Dec 2026 10:42:45 +0000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(changelog_date(c.seconds), c.date);
    }
    const std::string log = changelog_file(settings("T"), "9.9", "Who <who@example.org>", 0);
    EXPECT_TRUE(log.starts_with("odd-issue (2.0~rc1) stable; urgency=medium\n\n  * T, pressed"))
        << log;
    // The Debian changelog form wants two blanks between the maintainer and the date.
    EXPECT_TRUE(log.ends_with("\n -- Who <who@example.org>  Thu, 01 Jan 1970 00:00:00 +0000\n"))
        << log;
}

std::string gunzip(const fs::path& file) {
    // Unpacks with the gzip program and not with the code under test, so an error shared by packer
    // and unpacker cannot hide.
    return run_shell("gzip -dc " + shell_quoted(file.string())).output;
}

TEST(Gzip, IsWhatGunzipReadsWithNoNameOrTimeAndTheBestCompressionMark) {
    std::string text;
    for (int i = 0; i < 2000; ++i) {
        text += "line " + std::to_string(i) + "\n";
    }
    const std::string packed = gzip(text);
    // The fixed part of a gzip header is 10 bytes, so this must hold before the bytes below are
    // read.
    ASSERT_GT(packed.size(), 10u);
    EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x1F);
    EXPECT_EQ(static_cast<unsigned char>(packed[1]), 0x8B);
    EXPECT_EQ(packed[3], 0) << "no name, no comment";
    // Four zero bytes mean that no time is recorded, so equal text packs to equal bytes whenever
    // it is done.
    EXPECT_EQ(packed.substr(4, 4), std::string(4, '\0')) << "no time";
    EXPECT_EQ(packed[8], 2) << "the mark of the best compression";

    TempFolder folder("textzine-gzip");
    std::ofstream(folder.path() / "t.gz", std::ios::binary) << packed;
    EXPECT_EQ(gunzip(folder.path() / "t.gz"), text);
}

// textzine-issue-files as the build runs it.
std::string issue_files_command(const fs::path& folder, const fs::path& out) {
    // Returns text for the shell, so a caller can put an environment setting in front. Folders are
    // quoted because their paths may hold blanks; the maintainer is quoted because the shell would
    // take < and > as redirections.
    return shell_quoted(TEXTZINE_ISSUE_FILES) + " issue " + shell_quoted(folder.string()) + " " +
           shell_quoted(out.string()) + " --manual " + shell_quoted(TEXTZINE_GENERIC_MANUAL) +
           " --licence " + shell_quoted(TEXTZINE_LICENCE) + " --font-notes " +
           shell_quoted(TEXTZINE_FONT_NOTES) + " --font-licence " +
           shell_quoted(TEXTZINE_FONT_LICENCE) +
           " --maintainer 'Who <who@example.org>' --textzine-version 9.9";
}

TEST(IssueFilesTool, MakesEveryFileTheInstallNeedsFromAValidFolder) {
    TempFolder out("textzine-issue-files");
    // The folder "made" does not exist yet, so the tool has to create it.
    const auto ran = run_shell(issue_files_command(TEXTZINE_FIXTURE_FOLDER, out.path() / "made"));
    ASSERT_EQ(ran.exit_code, 0) << ran.output;
    std::vector<std::string> expected = {FIELDS_FILE, MANUAL_FILE, DESKTOP_FILE, COPYRIGHT_FILE,
                                         CHANGELOG_FILE};
    for (const unsigned size : ICON_SIZES) {
        expected.push_back(icon_file(size));
    }
    for (const std::string& name : expected) {
        EXPECT_GT(fs::file_size(out.path() / "made" / name), 0u) << name;
    }
    // A file that is merely not empty could still be no picture, so one icon is decoded and its
    // size compared with its name.
    const auto icon = decode_png(testing::read_file(out.path() / "made" / icon_file(48)));
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->size, 48u);
}

// The fixture copied, with every file changed at one time and one file later; a note that the
// press does not read is later still.
fs::path fixture_changed_at(const fs::path& work, fs::file_time_type all,
                            fs::file_time_type newest) {
    const fs::path issue = work / "issue";
    fs::copy(TEXTZINE_FIXTURE_FOLDER, issue, fs::copy_options::recursive);
    for (const auto& file : fs::recursive_directory_iterator(issue)) {
        if (file.is_regular_file()) {
            // Gives every file a known time, whatever times the copy left on them.
            fs::last_write_time(file.path(), all);
        }
    }
    // Has to follow the loop, which would overwrite this time with the common one.
    fs::last_write_time(issue / "articles/2-3.txt", newest);
    testing::write_file(issue / "notes.md", "notes\n");
    // A day later than everything else: if the tool took the newest file of any kind, the
    // changelog would show the wrong day.
    fs::last_write_time(issue / "notes.md", newest + std::chrono::hours(24));
    return issue;
}

TEST(IssueFilesTool, TheChangelogIsDatedByTheNewestFileThePressReadsOrSourceDateEpoch) {
    using std::chrono::seconds;
    const auto at = [](std::int64_t since_1970) {
        // The file clock may count from another epoch than 1970, so the seconds go through the
        // system clock first.
        return std::chrono::file_clock::from_sys(std::chrono::sys_seconds(seconds(since_1970)));
    };
    TempFolder work("textzine-issue-date");
    const fs::path issue = fixture_changed_at(work.path(), at(900000000), at(1000000000));
    struct Case {
        std::string environment;
        std::string date; // empty: the tool refuses
    };
    // unset is a command of its own and ends with a semicolon, while an assignment in front of a
    // command holds for that command alone. The unset is needed because the test may itself run
    // with the variable set. One billion seconds, the newest file's time, is the first date; 86400
    // is one day after the epoch.
    const std::vector<Case> cases = {
        {"unset SOURCE_DATE_EPOCH;", "Sun, 09 Sep 2001 01:46:40 +0000"},
        {"SOURCE_DATE_EPOCH=86400", "Fri, 02 Jan 1970 00:00:00 +0000"},
        {"SOURCE_DATE_EPOCH=yesterday", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment);
        const fs::path out = work.path() / "made";
        // Each case starts without the folder; otherwise files from the case before would defeat
        // the check that a refusal writes nothing.
        fs::remove_all(out);
        const auto ran = run_shell(c.environment + " " + issue_files_command(issue, out));
        if (c.date.empty()) {
            EXPECT_EQ(ran.exit_code, 1);
            EXPECT_NE(ran.output.find("SOURCE_DATE_EPOCH must be whole seconds"), std::string::npos)
                << ran.output;
            EXPECT_FALSE(fs::exists(out / FIELDS_FILE));
            continue;
        }
        ASSERT_EQ(ran.exit_code, 0) << ran.output;
        EXPECT_TRUE(gunzip(out / CHANGELOG_FILE).ends_with("  " + c.date + "\n"))
            << gunzip(out / CHANGELOG_FILE);
    }
}

TEST(IssueFilesTool, ABrokenFolderGetsThePressMessagesAndTouchesNothing) {
    TempFolder work("textzine-broken-issue");
    const fs::path issue = work.path() / "issue";
    fs::copy(TEXTZINE_FIXTURE_FOLDER, issue, fs::copy_options::recursive);
    std::ofstream(issue / "issue.ini") << "hidden_sequence = Q,W,E\nhidden_screen_xor = 0x5A\n";
    const fs::path out = work.path() / "made";
    fs::create_directory(out);
    // Stands for the result of an earlier run, which a failed one must leave in place.
    std::ofstream(out / FIELDS_FILE) << "# from an earlier build\n";

    const auto ran = run_shell(issue_files_command(issue, out));
    EXPECT_EQ(ran.exit_code, 1);
    EXPECT_NE(ran.output.find("/issue.ini:1:"), std::string::npos) << ran.output;
    EXPECT_EQ(testing::read_file(out / FIELDS_FILE), "# from an earlier build\n");
    // The count shows that no new file was put beside the old one, not even a partial one.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
}

TEST(IssueFilesTool, UsageErrorsExitWithTwo) {
    // The strings go to the shell unquoted, so it splits them into arguments. The last one has the
    // shell run printf, which puts a real escape character and a line break into an option name.
    const std::vector<std::string> commands = {
        "",
        "bake",
        "issue only-one-place",
        "issue a b --manual",
        "issue a b --unknown x",
        "gzip one-file",
        "issue a b --\"$(printf '\\033[2J\\nx')\"",
    };
    for (const std::string& arguments : commands) {
        const auto ran = run_shell(shell_quoted(TEXTZINE_ISSUE_FILES) + " " + arguments);
        // Status 2 marks a bad command line, as opposed to the 1 expected above for a refused
        // issue or date.
        EXPECT_EQ(ran.exit_code, 2) << arguments << "\n" << ran.output;
        EXPECT_NE(ran.output.find("usage:"), std::string::npos) << arguments;
        // What the line quotes is kept printable.
        EXPECT_EQ(ran.output.find('\x1b'), std::string::npos) << arguments;
    }
    // The escape character becomes the four characters \x1b, as printable() writes it, and the
    // rest of the option stays readable.
    EXPECT_NE(
        run_shell(shell_quoted(TEXTZINE_ISSUE_FILES) + " issue a b --\"$(printf '\\033[2J')\"")
            .output.find("unknown option --\\x1b[2J\n"),
        std::string::npos);
}

} // namespace
} // namespace textzine::packaging
