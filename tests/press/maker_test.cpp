// maker_test.cpp -- the maker's commands: render, new and picture, in-process and as processes
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <tuple>

#include "content/screen_layout.h"
#include "intro/intro.h"
#include "press/folder.h"
#include "press/generate.h"
#include "press/picture.h"
#include "press/picture_convert.h"
#include "press/render.h"
#include "press/stored_issue.h"
#include "press_test_support.h"
#include "support/process.h"
#include "support/tmux_pane.h"

namespace textzine::issues {
// Without extern, a const object at namespace scope has internal linkage, and this line would
// define an object private to this file. With it, the line only declares fixture, and the
// definition has to be linked into the test program.
extern const IssueAssets fixture; // NOLINT(readability-identifier-naming): named by the press
}

namespace textzine::press::test {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// Opens and loads the fixture folder afresh for each caller, so a test owns its Issue and shares
// nothing with another. The checks are EXPECT rather than ASSERT because GoogleTest's fatal
// assertions compile only in functions that return void. The issue is moved out of the load
// result, which is discarded here.
Issue fixture_issue() {
    std::string error;
    const auto folder = IssueFolder::open(FIXTURE_FOLDER, error);
    EXPECT_TRUE(folder) << error;
    LoadResult loaded = load_issue(*folder);
    EXPECT_TRUE(loaded.issue.has_value());
    return std::move(*loaded.issue);
}

// Runs the press binary as a child process and hands back its exit code and its captured output.
// Relative paths in args are resolved by the child against directory, so the tests can use short
// names and compare messages that quote them word for word. env holds extra settings such as
// TEXTZINE_COLORS=16, which are passed through clean_env.
testing::Outcome press(const std::vector<std::string>& args, const fs::path& directory,
                       const std::vector<std::string>& env = {}) {
    testing::Launch launch;
    launch.argv = {TEXTZINE_PRESS};
    launch.argv.insert(launch.argv.end(), args.begin(), args.end());
    launch.dir = directory;
    launch.env = testing::clean_env(env);
    return testing::run(launch);
}

// A decoded image: three bytes for each pixel, rows from the top with no padding between them, so
// pixel (x, y) starts at (y * width + x) * 3.
struct Png {
    std::size_t width = 0;
    std::size_t height = 0;
    std::vector<std::uint8_t> rgb;
};

// Reads a PNG in the two steps of libpng's simplified API: the first fills in the size from the
// header, the second decodes into a buffer that the caller has sized. A file that is missing or is
// not a PNG gives an empty result instead of a failed check, so the caller decides what that
// means.
std::optional<Png> read_png(const fs::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return std::nullopt;
    }
    // The format must be set between the two calls: begin_read stores the file's own format here,
    // and overwriting it asks libpng to convert to 8-bit RGB. PNG_IMAGE_SIZE on the next line
    // depends on it too, so setting it later would size the buffer for the wrong layout.
    image.format = PNG_FORMAT_RGB;
    Png png{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
    if (png_image_finish_read(&image, nullptr, png.rgb.data(), 0, nullptr) == 0) {
        return std::nullopt;
    }
    return png;
}

// A 320x200 PNG of any layout that libpng's simplified API writes: format PNG_FORMAT_RGB,
// _RGBA or _GRAY, one sample set per pixel from `pixel`.
Bytes write_png(std::uint32_t format, std::size_t channels,
                const std::function<std::vector<std::uint8_t>(int x, int y)>& pixel,
                std::uint32_t width = GRAPHICS_WIDTH, std::uint32_t height = GRAPHICS_HEIGHT) {
    // Holds the rows from the top, packed without padding, which is what the row stride of 0
    // passed below means. For the default size and three channels that is 320 * 200 * 3 = 192,000
    // bytes. The callback must return at least as many samples as there are channels; those beyond
    // that are dropped.
    std::vector<std::uint8_t> samples;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const auto p = pixel(static_cast<int>(x), static_cast<int>(y));
            samples.insert(samples.end(), p.begin(), p.begin() + static_cast<long>(channels));
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = format;
    // The writer is called twice with the same samples. With a null buffer it only computes the
    // length and stores it in size; the second call reads size as the room available, writes the
    // PNG and stores the length used, to which the vector is then cut.
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, samples.data(), 0, nullptr);
    Bytes png(size);
    EXPECT_NE(png_image_write_to_memory(&image, png.data(), &size, 0, samples.data(), 0, nullptr),
              0);
    png.resize(size);
    return png;
}

// Building the string from a range keeps the zero bytes that a PNG contains; building it from a
// character pointer would stop at the first of them.
std::string as_text(const Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

// --- render ------------------------------------------------------------------------------------

TEST(IssueInMemory, HoldsExactlyTheBytesOfTheGeneratedSource) {
    // Compares two routes from the same folder: the one built in memory at run time and the one
    // compiled into this program. The fields are compared by content, with memcmp or as strings,
    // since the pointers of the two can't be equal.
    const Issue issue = fixture_issue();
    const IssueInMemory memory(issue);
    const IssueAssets& a = memory.assets();
    const IssueAssets& b = issues::fixture; // built from the press's generated source
    EXPECT_EQ(0, std::memcmp(a.main_screen, b.main_screen, SCREEN_IMAGE_BYTES));
    EXPECT_EQ(0, std::memcmp(a.footer_strip, b.footer_strip, FOOTER_STRIP_BYTES));
    for (std::size_t s = 0; s < SECTIONS; ++s) {
        EXPECT_EQ(0, std::memcmp(a.item_boxes[s], b.item_boxes[s], ITEM_BOX_BYTES)) << s;
    }
    EXPECT_EQ(0, std::memcmp(a.hidden_screen, b.hidden_screen, SCREEN_IMAGE_BYTES));
    EXPECT_EQ(a.hidden_screen_xor, b.hidden_screen_xor);
    EXPECT_EQ(a.hidden_screen_ice, b.hidden_screen_ice);
    EXPECT_EQ(a.hidden_sequence, b.hidden_sequence);
    // This has to be fatal: the memcmp that follows reads a.article_block_size bytes from both
    // blocks, and would run past the end of b's if that one were shorter.
    ASSERT_EQ(a.article_block_size, b.article_block_size);
    EXPECT_EQ(0, std::memcmp(a.article_block, b.article_block, a.article_block_size));
    EXPECT_EQ(a.article_offsets, b.article_offsets);
    for (std::size_t p = 0; p < PICTURES; ++p) {
        EXPECT_EQ(0, std::memcmp(a.pictures[p], b.pictures[p], PICTURE_RECORD_BYTES)) << p;
    }
    // Fatal for the same reason as the block size: the loop indexes both tables up to a's count.
    ASSERT_EQ(a.checksum_count, b.checksum_count);
    for (std::size_t n = 0; n < a.checksum_count; ++n) {
        EXPECT_STREQ(a.checksums[n].name, b.checksums[n].name);
        EXPECT_EQ(a.checksums[n].size, b.checksums[n].size);
        EXPECT_EQ(a.checksums[n].crc32, b.checksums[n].crc32) << a.checksums[n].name;
    }
    EXPECT_STREQ(a.title, b.title);
}

TEST(Render, EachViewIsTheReadersStateThere) {
    const Issue issue = fixture_issue();
    std::string error;
    // Takes the same words as the command line, parses them and draws the view into video memory
    // without starting a process. It serves requests that must succeed; the refused one further
    // down calls the two steps itself so that it can look at the error.
    const auto state = [&](const std::vector<std::string>& words) {
        const auto request = parse_render_request(words, error);
        EXPECT_TRUE(request) << error;
        return render_state(issue, *request, error).value();
    };

    // The menu: the label and the entry of the section asked for, in their highlights.
    for (const auto& [section, entry] :
         std::vector<std::pair<std::size_t, std::size_t>>{{1, 1}, {3, 7}, {5, 6}}) {
        // A text cell is two bytes, the character and then its attribute. So + 1 is the attribute
        // of the label's first cell, and + 3 below is the attribute of the second cell in the
        // entry's row.
        const VideoMemory video = state({"menu", std::to_string(section), std::to_string(entry)});
        EXPECT_EQ(video.text[label_span_offset(section) + 1], LABEL_HIGHLIGHT_ATTR);
        // Checks both directions at once: the entry asked for has the highlight and the others do
        // not. For section 3, entry 7, the comparison must be false for entries 1 to 6 and true
        // for 7, so a highlight left on a second entry fails as well.
        for (std::size_t e = 1; e <= ENTRIES; ++e) {
            EXPECT_EQ(video.text[entry_row_offset(section, e) + 3] == item_highlight_attr(section),
                      e == entry)
                << section << "-" << e;
        }
    }

    // The viewer's page from line 5 of the 30-line article 1-2: line 5 on row 1, in red.
    const VideoMemory page = state({"article", "1-2", "5"});
    const Bytes& text = issue.articles[1];
    // Columns 0 and 79 are left out, so only the 78 columns between the screen's edges are
    // compared with the article.
    for (std::size_t column = 1; column < 79; ++column) {
        EXPECT_EQ(page.text[cell_offset(1, column)], text[4 * ARTICLE_LINE_BYTES + column]);
        EXPECT_EQ(page.text[cell_offset(1, column) + 1], TEXT_CELL_ATTR);
    }
    // The last page of the 30 lines starts at line 10; line 11 is past it.
    EXPECT_EQ(state({"article", "1-2", "10"}).text[cell_offset(21, 1)],
              text[29 * ARTICLE_LINE_BYTES + 1]);
    // Parsing succeeds here, because the parser sees only the words and does not know how long the
    // article is; the refusal comes from render_state, which has the issue. A page shows 21 lines,
    // on rows 1 to 21, so the last start for 30 lines is 30 - 21 + 1 = 10.
    const auto too_far = parse_render_request({"article", "1-2", "11"}, error);
    EXPECT_FALSE(render_state(issue, *too_far, error));
    EXPECT_EQ(error, "article 1-2 has 30 lines; its last page starts at line 10");

    // The hidden screen, unscrambled over the whole screen.
    const VideoMemory hidden = state({"hidden"});
    EXPECT_EQ(0, std::memcmp(hidden.text.data(), issue.hidden_screen.data(), SCREEN_IMAGE_BYTES));

    // The intro after N blocks: blocks 0 to N-1 of picture 1, index 0 elsewhere, picture 1's
    // palette; the cover is picture 2 whole in its own palette.
    const Bytes& first = issue.pictures[0].record;
    // The counts cover nothing revealed, the first block, a partial reveal and the whole picture.
    // The palette is expected to be picture 1's even at 0 blocks, when no pixel of it is shown
    // yet.
    for (const std::size_t blocks : {0u, 1u, 17u, 160u}) {
        const VideoMemory intro = state({"intro", std::to_string(blocks)});
        EXPECT_EQ(intro.mode, VideoMode::graphics);
        EXPECT_TRUE(std::equal(intro.palette.begin(), intro.palette.end(), first.begin()));
        for (std::size_t k = 0; k < INTRO_BLOCKS; ++k) {
            // Samples the far corner of each block. 160 blocks over 320 * 200 = 64,000 pixels
            // leave 400 pixels each, a square of 20 by 20, so 19 rows down and 19 pixels across is
            // the block's last pixel. A block copied one row or column short would be caught here.
            const std::size_t at = intro_block_offset(k) + 19 * GRAPHICS_WIDTH + 19;
            EXPECT_EQ(intro.pixels[at], k < blocks ? first[PICTURE_PALETTE_BYTES + at] : 0)
                << blocks << " blocks, block " << k;
        }
    }
    const VideoMemory cover = state({"cover"});
    // A picture record is the palette followed by one byte for each pixel, which is why the pixels
    // are compared from PICTURE_PALETTE_BYTES on.
    const Bytes& second = issue.pictures[1].record;
    EXPECT_TRUE(cover.display_on);
    EXPECT_TRUE(std::equal(cover.palette.begin(), cover.palette.end(), second.begin()));
    EXPECT_TRUE(std::equal(cover.pixels.begin(), cover.pixels.end(),
                           second.begin() + PICTURE_PALETTE_BYTES));
}

TEST(Render, WhatIsNotAViewIsRefusedWithWhatItTakes) {
    struct Case {
        std::vector<std::string> words;
        std::string error;
    };
    const std::string menu = "menu takes a section from 1 to 5 and an entry from 1 to 7, e.g. "
                             "'menu 2 3'";
    const std::string article = "article takes S-E, section 1-4 and entry 1-7, e.g. 'article 2-5'";
    const std::string views =
        "render draws one of: menu S E, article S-E [LINE], hidden, intro N, cover";
    // Two kinds of refusal are told apart. A known view with the right number of words but a bad
    // value gets the message for that view, while an unknown view or a wrong number of words, as
    // in 'menu 1' or 'hidden 1', gets the list of views. The numeric cases sit just outside the
    // ranges: sections 0 and 6, entry 8, and block counts -1 and 161.
    const std::vector<Case> cases = {
        {{"menu", "0", "1"}, menu},
        {{"menu", "6", "1"}, menu},
        {{"menu", "1", "8"}, menu},
        {{"menu", "1", "x"}, menu},
        {{"menu", "1"}, views},
        {{"article", "5-1"}, article},
        {{"article", "1-8"}, article},
        {{"article", "12"}, article},
        {{"article", "1-1", "0"}, "the article's line counts from 1, e.g. 'article 2-5 22'"},
        {{"intro", "161"}, "intro takes the blocks revealed so far, 0 to 160, e.g. 'intro 40'"},
        {{"intro", "-1"}, "intro takes the blocks revealed so far, 0 to 160, e.g. 'intro 40'"},
        {{"hidden", "1"}, views},
        {{"viewer"}, views},
        {{}, views},
    };
    // No issue is loaded for these: the parser has to refuse them from the words alone. The whole
    // message is compared, so a change to its wording has to be made here too.
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(parse_render_request(c.words, error)) << ::testing::PrintToString(c.words);
        EXPECT_EQ(error, c.error) << ::testing::PrintToString(c.words);
    }
}

TEST(RenderCommand, WritesTheRawFrameOrDrawsInTheTerminal) {
    const FixtureCopy issue;
    // The copy is a folder named issue, and the commands run in its parent. That lets the
    // arguments say just 'issue' and puts out.png beside the folder, not in it.
    const fs::path dir = issue.path().parent_path();
    struct Case {
        std::vector<std::string> what;
        std::size_t width, height;
    };
    const std::vector<Case> cases = {{{"menu", "2", "3"}, 720, 400},
                                     {{"article", "1-1", "80"}, 720, 400},
                                     {{"hidden"}, 720, 400},
                                     {{"intro", "40"}, 320, 200},
                                     {{"cover"}, 320, 200}};
    for (const Case& c : cases) {
        std::vector<std::string> args = {"render", "issue"};
        args.insert(args.end(), c.what.begin(), c.what.end());
        args.emplace_back("out.png");
        const testing::Outcome run = press(args, dir);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        // Success is silent: a note or a warning on either stream would fail this.
        EXPECT_EQ(run.out + run.err, "");
        const auto png = read_png(dir / "out.png");
        ASSERT_TRUE(png) << ::testing::PrintToString(c.what);
        EXPECT_EQ(png->width, c.width);
        EXPECT_EQ(png->height, c.height);
    }

    // In a terminal: one whole frame of the terminal back end, the colours reset after it.
    const testing::Outcome drawn =
        press({"render", "issue", "menu", "1", "1", "--terminal"}, dir, {"TEXTZINE_COLORS=16"});
    EXPECT_EQ(drawn.exit_code, 0) << drawn.err;
    // The frame opens with the start of a synchronized update (mode 2026), a reset of the
    // attributes and a clear of the screen. It closes with another reset and the cursor on row 25,
    // column 1, followed by a line break, so that a shell prompt comes after the picture instead
    // of over it.
    EXPECT_TRUE(drawn.out.starts_with("\x1b[?2026h\x1b[0m\x1b[2J")) << drawn.out.substr(0, 40);
    EXPECT_NE(drawn.out.find("textzine fixture issue"), std::string::npos);
    EXPECT_TRUE(drawn.out.ends_with("\x1b[0m\x1b[25;1H\r\n"));
}

// In a real terminal smaller than the text screen, the reader would show only its notice until
// the terminal grew: render, which draws once, says so and fails. A picture scales to any size.
TEST(RenderCommand, ATerminalTooSmallForTheTextScreenFails) {
    const TempFolder work("textzine-render-test");
    // Standard output is the pane, whose size the press reads; standard error goes to a file.
    const auto run_in_pane = [&](const std::string& what) {
        // The shell is there only to redirect standard error. With sh -c, the first argument after
        // the script becomes $0 and the rest $@, so the press and its arguments arrive without
        // further quoting. exec replaces the shell, which makes the pane's exit status that of the
        // press, and 2>err empties the file on each run.
        const testing::TmuxPane pane({"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>err", TEXTZINE_PRESS,
                                      "render", FIXTURE_FOLDER, what, "--terminal"},
                                     work.path(), 40, 10);
        EXPECT_TRUE(pane.started());
        // A pane that yields no exit status becomes -1, which matches neither of the codes
        // expected below.
        return pane.exit_status().value_or(-1);
    };
    // The pane is 40 by 10, too small both ways for 80 by 25. The cover runs in a pane of the same
    // size, so the only difference between the two results is the view.
    EXPECT_EQ(run_in_pane("hidden"), 2);
    EXPECT_EQ(read_file(work / "err"), "textzine-press: --terminal: the screen needs 80×25 cells "
                                       "and this terminal has 40×10: make it larger, or write a "
                                       "PNG\n");
    EXPECT_EQ(run_in_pane("cover"), 0);
    EXPECT_EQ(read_file(work / "err"), "");
}

TEST(RenderCommand, BadInputIsRefusedAndNothingIsWritten) {
    const FixtureCopy issue;
    const fs::path dir = issue.path().parent_path();
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        std::string err_start;
    };
    const std::vector<Case> cases = {
        {{"render", "issue", "menu", "1", "1"}, 2, "textzine-press: render writes a PNG"},
        {{"render", "issue", "menu", "9", "1", "out.png"}, 2, "textzine-press: menu takes"},
        {{"render", "issue", "article", "1-5", "2", "out.png"},
         2,
         "textzine-press: article 1-5 has 1 line; its last page starts at line 1\n"},
        {{"render", "nowhere", "hidden", "out.png"}, 2, "textzine-press: nowhere: No such file"},
        {{"render", "issue", "hidden", "out.png", "--frame"}, 2, "textzine-press: unknown option"},
    };
    for (const Case& c : cases) {
        const testing::Outcome run = press(c.args, dir);
        EXPECT_EQ(run.exit_code, c.exit_code) << ::testing::PrintToString(c.args);
        EXPECT_TRUE(run.err.starts_with(c.err_start)) << run.err;
        // This proves something because out.png is never there beforehand: the folder is new for
        // this test, and no case in it succeeds.
        EXPECT_FALSE(fs::exists(dir / "out.png"));
    }
    // A folder that breaks a rule is rendered no more than it is built.
    issue.write("articles/1-2.txt", "\tindented\n");
    const testing::Outcome broken = press({"render", "issue", "menu", "1", "1", "out.png"}, dir);
    EXPECT_EQ(broken.exit_code, 1);
    EXPECT_EQ(broken.err, "issue/articles/1-2.txt:1:1: tab character: expand tabs to spaces\n");
    EXPECT_FALSE(fs::exists(dir / "out.png"));
}

// The frame never replaces a file that it is drawn from, under whatever name that file is given.
TEST(RenderCommand, RefusesToWriteOverTheFolderItReads) {
    const FixtureCopy issue;
    const fs::path dir = issue.path().parent_path();
    // The target of a symbolic link is resolved from the link's own folder, so this relative path
    // leads from dir to the picture. The hard link is the harder case: it is a second name for the
    // same file, which comparing paths cannot reveal, however they are normalised.
    fs::create_symlink("issue/pictures/1.png", dir / "link.png");
    fs::create_hard_link(issue.path("pictures/2.png"), dir / "hard.png");
    // The contents are taken before any command runs, so that the comparison at the end shows that
    // none of the refused runs changed either picture.
    const std::string picture1 = issue.read("pictures/1.png");
    const std::string picture2 = issue.read("pictures/2.png");
    struct Case {
        std::string output;
        std::string input;
    };
    // The cases name an input directly, by a path with detours, through each kind of link and by
    // its absolute path. Most of them aim at picture 1 although the cover shows picture 2: the
    // refusal covers what render reads from the folder, not just what the view displays.
    const std::vector<Case> cases = {
        {"issue/pictures/2.png", "pictures/2.png"},
        {"./issue/../issue//pictures/1.png", "pictures/1.png"},
        {"link.png", "pictures/1.png"},
        {"hard.png", "pictures/2.png"},
        {(dir / "issue/pictures/1.png").string(), "pictures/1.png"},
    };
    for (const Case& c : cases) {
        const testing::Outcome run = press({"render", "issue", "cover", c.output}, dir);
        EXPECT_EQ(run.exit_code, 2) << c.output;
        EXPECT_EQ(run.err, "textzine-press: " + c.output + " is the folder's own " + c.input +
                               ", which render reads: write the frame to a file of its own\n");
    }
    EXPECT_EQ(issue.read("pictures/1.png"), picture1);
    EXPECT_EQ(issue.read("pictures/2.png"), picture2);
    // The link must survive as a link. Reading picture 1 again would not show that link.png itself
    // had been replaced by a regular file.
    EXPECT_TRUE(fs::is_symlink(dir / "link.png"));
    // A new picture beside them is written.
    EXPECT_EQ(press({"render", "issue", "cover", "issue/pictures/3.png"}, dir).exit_code, 0);
}

// --- new ---------------------------------------------------------------------------------------

TEST(NewCommand, WritesAStarterThatPassesCheckAndBuildsAReader) {
    const TempFolder temp("textzine-new-test");
    const testing::Outcome made =
        press({"new", "zine", "--title", "Night Owl, issue 1"}, temp.path());
    // Fatal, because the remaining steps work on the folder that this command was to write.
    ASSERT_EQ(made.exit_code, 0) << made.err;
    EXPECT_NE(made.out.find("a starter issue is in zine"), std::string::npos) << made.out;

    const testing::Outcome checked =
        press({"check", "--spelling", "--layout", "zine"}, temp.path());
    EXPECT_EQ(checked.exit_code, 0);
    EXPECT_EQ(checked.out + checked.err, "") << "not even a note";
    const std::string ini = read_file(temp / "zine/issue.ini");
    // The line breaks at both ends make this match a whole line, so a longer title or a key that
    // merely ends in 'title' would not pass.
    EXPECT_NE(ini.find("\ntitle = Night Owl, issue 1\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("\nname = zine\n"), std::string::npos) << ini;
    // This has to come before the build step, which adds zine.cpp, and the compiler run, which
    // adds zine.o, to the same folder.
    EXPECT_EQ(testing::folder_entries(temp.path()), std::vector<std::string>{"zine"})
        << "nothing is left beside it";

    // The reader's tables from it compile.
    const testing::Outcome built =
        press({"build", "zine", "--output", "zine.cpp", "--symbol", "builtin"}, temp.path());
    ASSERT_EQ(built.exit_code, 0) << built.err;
    // Compiles without linking, which is enough to show that the generated tables are valid C++20
    // and agree with the headers under src. The paths are quoted because the command goes through
    // a shell.
    const testing::ShellRun compiled =
        testing::run_shell(std::string(CXX_COMPILER) + " -std=c++20 -c -o " +
                           testing::shell_quoted((temp / "zine.o").string()) + " -I " +
                           testing::shell_quoted(std::string(TEXTZINE_SOURCE_DIR) + "/src") + " " +
                           testing::shell_quoted((temp / "zine.cpp").string()));
    EXPECT_EQ(compiled.exit_code, 0) << compiled.output;

    // What the folder holds: the house form, index 0 black in both pictures, 28 articles.
    std::string error;
    const auto folder = IssueFolder::open((temp / "zine").string(), error);
    const LoadResult loaded = load_issue(*folder);
    ASSERT_TRUE(loaded.issue);
    for (std::size_t p = 0; p < PICTURES; ++p) {
        // The record starts with the palette, three bytes for each entry, so its first three bytes
        // are the colour of index 0.
        const Bytes& record = loaded.issue->pictures[p].record;
        EXPECT_EQ(Bytes(record.begin(), record.begin() + 3), (Bytes{0, 0, 0})) << p;
        EXPECT_GT(loaded.issue->pictures[p].entries_used, 8u) << "a picture, not a blank";
    }
    for (const Bytes& text : loaded.issue->articles) {
        EXPECT_LE(text.size() / ARTICLE_LINE_BYTES, 21u) << "a stub fits on one page";
        // Skips the first line and looks at column 1 of the second, the first column inside the
        // left edge.
        EXPECT_EQ(text[ARTICLE_LINE_BYTES + 1], ' ') << "a margin before the heading";
    }
    const Bytes& boxes = loaded.issue->boxes_screen;
    std::string entry6;
    // Five sections share 80 columns, 16 each, so the fifth box covers columns 64 to 79. Its entry
    // 6 is on row 5, as rows count from 0. Going through cell_offset picks the characters and
    // skips the attribute bytes between them, so the text can be searched.
    for (std::size_t column = 64; column < 80; ++column) {
        entry6.push_back(static_cast<char>(boxes[cell_offset(5, column)]));
    }
    EXPECT_NE(entry6.find("Quit"), std::string::npos) << "section 5's entry 6 quits: " << entry6;
    // 0xBA is the double vertical line of code page 437.
    EXPECT_EQ(boxes[cell_offset(0, 0)], 0xBA) << "box 1 carries the frame's left edge";
    EXPECT_EQ(boxes[cell_offset(0, 79)], 0xBA) << "box 5 carries the frame's right edge";
}

// The title is drawn on the screens in code page 437: a character by its own code, a typographic
// one by the plain text the press advises for articles; one with neither is refused, never
// drawn as something else. issue.ini keeps the title as given.
TEST(NewCommand, TheTitleIsDrawnInCodePage437OrRefused) {
    const TempFolder temp("textzine-new-test");
    struct Case {
        std::string title;
        std::string drawn; // the main screen's title row, as its .screen file writes it
    };
    // Each title mixes the two kinds. é and ½ have codes of their own and stay as they are, while
    // the dashes, curly quotes and ellipsis are spelled out: an em dash as two hyphens, an en dash
    // as one. The expected text can thus be longer than the title.
    const std::vector<Case> drawn = {
        {"Café — été: the night’s “owls”", "Café -- été: the night's \"owls\""},
        {"Go → there…", "Go → there..."}, // → is code 0x1A's symbol, a glyph on a screen
        {"½ price ‘deals’ – today", "½ price 'deals' - today"},
    };
    for (std::size_t n = 0; n < drawn.size(); ++n) {
        // Each title needs a folder of its own, since new refuses one that already has files in
        // it.
        const std::string name = std::to_string(n);
        const testing::Outcome made = press({"new", name, "--title", drawn[n].title}, temp.path());
        ASSERT_EQ(made.exit_code, 0) << made.err;
        const std::string screen = read_file(temp / name / "screens/main.screen");
        const std::string row = screen.substr(0, screen.find("[fg]"));
        EXPECT_NE(row.find("╡ " + drawn[n].drawn + " ╞"), std::string::npos) << row;
        EXPECT_EQ(row.find('?'), std::string::npos) << row;
        const std::string ini = read_file(temp / name / "issue.ini");
        EXPECT_NE(ini.find(drawn[n].title), std::string::npos) << ini;
        EXPECT_EQ(press({"check", name}, temp.path()).exit_code, 0);
    }
    // The message names the first character that cannot be drawn, not the whole title. The code
    // point is needed because the Cyrillic К looks like a Latin K, and a line separator, which has
    // no visible shape, is described in words.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"Кафе", "'К' (U+041A)"},
        {"one\u2028two", "a line separator (U+2028)"},
    };
    for (const auto& [title, named] : refused) {
        const testing::Outcome run = press({"new", "refused", "--title", title}, temp.path());
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_EQ(run.err, "textzine-press: --title: " + named +
                               " has no code page 437 form, and the starter draws the title on "
                               "its screens and pictures: write the title without it\n");
        // Both refused titles use the same folder name, so this also keeps the second run from
        // being refused for an existing folder instead of for its title.
        EXPECT_FALSE(fs::exists(temp / "refused"));
    }
}

// The package name is made from the folder's name, and said; the commands to run next name the
// folder as a shell reads it, and for make, which runs in the source tree, by its whole path.
TEST(NewCommand, TheHintsNameThePackageAndTheFolderAsTheyAreUsed) {
    const TempFolder temp("textzine-new-test");
    const testing::Outcome made = press({"new", "My Mag!"}, temp.path());
    ASSERT_EQ(made.exit_code, 0) << made.err;
    EXPECT_NE(read_file(temp / "My Mag!/issue.ini").find("\nname = my-mag\n"), std::string::npos);
    // The path is put in canonical form because the temporary folder may itself be reached through
    // a symbolic link, and the hint is expected to print the resolved path.
    const std::string whole = fs::weakly_canonical(temp / "My Mag!").string();
    // The sentence names the folder plainly, while the commands put it in single quotes, as the
    // space and the exclamation mark would otherwise mean something to a shell. The package name
    // is the folder's name in lower case, with a hyphen for the space and without the final '!'.
    for (const std::string& expected :
         {std::string("a starter issue is in My Mag!; its package name is my-mag, its hidden "
                      "sequence "),
          std::string("\n  textzine-press check 'My Mag!'  "),
          "\n  make run ISSUE='" + whole + "'      in textzine's source: "}) {
        EXPECT_NE(made.out.find(expected), std::string::npos) << made.out;
    }
    // Run from the root folder, where the short name would find nothing, so only the full path can
    // make this succeed.
    EXPECT_EQ(press({"check", whole}, fs::path("/")).exit_code, 0) << "the whole path works";
}

TEST(NewCommand, EachStarterHasAFreshHiddenSequenceOfFourLettersWithoutP) {
    const TempFolder temp("textzine-new-test");
    std::set<std::string> sequences;
    for (const std::string name : {"a1", "a2", "a3"}) {
        ASSERT_EQ(press({"new", name}, temp.path()).exit_code, 0);
        const std::string ini = read_file(temp / name / "issue.ini");
        const std::size_t at = ini.find("hidden_sequence = ");
        ASSERT_NE(at, std::string::npos);
        // 18 is the length of 'hidden_sequence = '. The value is four letters with one character
        // between each two, seven characters in all, so the letters are at positions 0, 2, 4 and
        // 6, and the loop below goes in steps of two.
        const std::string sequence = ini.substr(at + 18, 7);
        ASSERT_EQ(sequence.size(), 7u);
        std::set<char> letters;
        for (std::size_t i = 0; i < 7; i += 2) {
            EXPECT_TRUE(sequence[i] >= 'A' && sequence[i] <= 'Z') << sequence;
            EXPECT_NE(sequence[i], 'P') << "P is the viewer's export key";
            letters.insert(sequence[i]);
        }
        // The set drops repeats, so a size of 4 means that the four letters all differ.
        EXPECT_EQ(letters.size(), 4u) << sequence;
        const std::size_t key = ini.find("hidden_screen_xor = 0x");
        // 22 is the length of 'hidden_screen_xor = 0x', after which two hex digits are taken.
        // Sequence and key are stored as one string, so two starters count as the same only if
        // both agree.
        sequences.insert(sequence + ini.substr(key + 22, 2));
    }
    EXPECT_EQ(sequences.size(), 3u) << "three runs, three sequences and keys";
}

TEST(NewCommand, AnEmptyFolderIsUsedAndAnyOtherIsLeftAlone) {
    const TempFolder temp("textzine-new-test");
    fs::create_directory(temp / "empty");
    // The inode number is noted before and after. An equal number shows that the starter was
    // written into the existing folder, rather than into a new one moved to its place. That
    // matters for '.', where the folder is the working directory of the process and perhaps of the
    // shell that started it.
    struct stat before {};
    ::stat((temp / "empty").c_str(), &before);
    const testing::Outcome used = press({"new", "."}, temp / "empty");
    EXPECT_EQ(used.exit_code, 0) << used.err;
    struct stat after {};
    ::stat((temp / "empty").c_str(), &after);
    EXPECT_EQ(before.st_ino, after.st_ino) << "the folder itself is kept";
    EXPECT_EQ(testing::folder_entries(temp / "empty"),
              (std::vector<std::string>{"articles", "issue.ini", "pictures", "screens", "words"}));
    // The argument was '.', so the package name has to come from the real name of the folder and
    // not from the word given.
    EXPECT_NE(read_file(temp / "empty/issue.ini").find("name = empty\n"), std::string::npos);

    fs::create_directory(temp / "full");
    write_file(temp / "full/notes.txt", "mine");
    write_file(temp / "file", "mine");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // The cases cover a folder in use, a plain file, a parent that does not exist, two bad titles
    // and a missing argument. For the missing parent only the program's prefix is compared,
    // leaving the wording of the error open.
    const std::vector<Case> cases = {
        {{"new", "full"},
         "textzine-press: full: the folder is not empty; new writes a starter issue only into an "
         "empty folder or a new one\n"},
        {{"new", "file"}, "textzine-press: file: exists and is not a folder\n"},
        {{"new", "missing/zine"}, "textzine-press: "},
        {{"new", "zine", "--title", "two\nlines"},
         "textzine-press: --title: the title holds a "
         "control character\n"},
        {{"new", "zine", "--title", ""}, "textzine-press: --title: the title is empty\n"},
        {{"new"}, "textzine-press: new needs the folder to write\n"},
    };
    for (const Case& c : cases) {
        const testing::Outcome refused = press(c.args, temp.path());
        EXPECT_EQ(refused.exit_code, 2) << ::testing::PrintToString(c.args);
        EXPECT_TRUE(refused.err.starts_with(c.err)) << refused.err;
    }
    // Besides the refusals themselves, these checks show that the user's files kept their
    // contents. The listing of the parent also proves that neither 'missing' nor 'zine' was
    // created on the way to an error.
    EXPECT_EQ(testing::folder_entries(temp / "full"), std::vector<std::string>{"notes.txt"});
    EXPECT_EQ(read_file(temp / "file"), "mine");
    EXPECT_EQ(testing::folder_entries(temp.path()),
              (std::vector<std::string>{"empty", "file", "full"}))
        << "no half-made folder is left anywhere";
}

// --- picture -----------------------------------------------------------------------------------

// A photograph-like night: a large cream moon, lit from one side, over a noisy dark sky. The
// cream is the picture's most common colour, which a quantiser that orders its palette by
// frequency or by box puts at index 0, where the intro would show it before the reveal.
std::vector<std::uint8_t> moon_pixel(int x, int y) {
    // The picture is computed, not random, so each run converts the same bytes. The moon is a disc
    // of radius 95 around (170, 100), darkened by 1 for every 8 pixels from its centre. The noise
    // runs from 0 to 6; at the centre it is 1, which gives the colour (250, 236, 197). No channel
    // leaves the range of a byte: the highest blue is 196 + 6 = 202.
    const float d = std::hypot(static_cast<float>(x - 170), static_cast<float>(y - 100));
    const auto noise = static_cast<std::uint8_t>((x * 7919 + y * 104729) % 7);
    if (d < 95) {
        const auto shade = static_cast<std::uint8_t>(d / 8);
        return {static_cast<std::uint8_t>(250 - shade), static_cast<std::uint8_t>(236 - shade),
                static_cast<std::uint8_t>(196 - shade + noise)};
    }
    return {static_cast<std::uint8_t>(8 + noise), static_cast<std::uint8_t>(10 + y / 20),
            static_cast<std::uint8_t>(30 + y / 8 + noise)};
}

TEST(Picture, ABrightPhotographKeepsIndexZeroBlack) {
    const Bytes photo = write_png(PNG_FORMAT_RGB, 3, moon_pixel);
    const PictureConversion converted = convert_picture(photo);
    ASSERT_TRUE(converted.png) << converted.failure;
    Report report;
    FileReport file(report, "p");
    // The converter's output goes through the same parser as an issue's pictures, and the report
    // must stay empty, so the result is judged by the rules an issue has to meet.
    const auto picture = parse_picture(*converted.png, file);
    ASSERT_TRUE(picture);
    note_intro_colours(*picture, 1, false, file);
    EXPECT_TRUE(report.empty()) << ::testing::PrintToString(formatted(report));
    EXPECT_EQ(Bytes(picture->record.begin(), picture->record.begin() + 3), (Bytes{0, 0, 0}));
    EXPECT_LE(picture->palette_entries, 256u);
    // The moon's centre is cream, and not index 0.
    const std::size_t centre = PICTURE_PALETTE_BYTES + 100 * GRAPHICS_WIDTH + 170;
    const std::uint8_t index = picture->record[centre];
    EXPECT_NE(index, 0);
    // The palette holds 6-bit levels from 0 to 63, a quarter of the 8-bit values. The centre's red
    // of 250 becomes about 62 and its blue of 197 about 49; the limits of 58 and 44 leave a few
    // levels for colours merged by the reduction to 256 entries.
    EXPECT_GE(picture->record[std::size_t{index} * 3], 58) << "red near full";
    EXPECT_GE(picture->record[std::size_t{index} * 3 + 2], 44) << "a warm, light blue component";

    // Another index 0 when asked, as the DAC shows it; its rounding is said.
    for (const auto& [asked, levels, note] : std::vector<std::tuple<Rgb, Bytes, std::string>>{
             {{0x10, 0x18, 0x2C}, {4, 6, 11}, ""},
             {{0x11, 0x18, 0x2C},
              {4, 6, 11},
              "index 0, 11182C, is 10182C on the VGA's 6-bit palette"}}) {
        // The three levels are the asked colour divided by 4: 0x10, 0x18 and 0x2C are 16, 24 and
        // 44, giving 4, 6 and 11. 0x11 is 17 and falls to 4 as well, which displays as 0x10. So
        // only the second colour is altered, and only there is a note about index 0 expected.
        const PictureConversion dusk = convert_picture(photo, asked);
        ASSERT_TRUE(dusk.png);
        Report dusk_report;
        FileReport dusk_file(dusk_report, "d");
        const auto dusk_picture = parse_picture(*dusk.png, dusk_file);
        EXPECT_EQ(Bytes(dusk_picture->record.begin(), dusk_picture->record.begin() + 3), levels);
        const bool said = std::any_of(dusk.notes.begin(), dusk.notes.end(),
                                      [](const auto& n) { return n.starts_with("index 0,"); });
        // Works in both directions: a note about index 0 must appear when the colour was rounded
        // and must be absent when it was exact.
        EXPECT_EQ(said, !note.empty()) << ::testing::PrintToString(dusk.notes);
        if (said) {
            EXPECT_NE(std::find(dusk.notes.begin(), dusk.notes.end(), note), dusk.notes.end());
        }
    }
}

TEST(Picture, GreyRampsAlphaAndIndexedInputAreTakenAndWhatTheIntroLosesIsSaid) {
    // 256 greys: the DAC has 64 levels, so four greys at a time look the same.
    const Bytes ramp = write_png(PNG_FORMAT_GRAY, 1, [](int x, int) -> std::vector<std::uint8_t> {
        // Spreads 256 levels over 320 columns, from 0 at the left to 319 * 256 / 320 = 255 at the
        // right. The step is less than one level per column, so no level is skipped and the
        // picture really has 256 colours.
        return {static_cast<std::uint8_t>(x * 256 / 320)};
    });
    const PictureConversion grey = convert_picture(ramp);
    ASSERT_TRUE(grey.png) << grey.failure;
    EXPECT_EQ(grey.notes.front(), "the picture's 256 colours are 64 on the VGA's 6-bit palette, "
                                  "which shows colours that differ by less than about 4 of 255 "
                                  "levels as one");
    const Bytes translucent =
        write_png(PNG_FORMAT_RGBA, 4, [](int x, int y) -> std::vector<std::uint8_t> {
            // Odd columns are fully transparent and even ones opaque, but both carry a colour, so
            // dropping the alpha must not blank the odd ones. Red wraps to 0 at column 256, which
            // leaves 256 * 200 = 51,200 colours, far more than a palette can hold.
            return {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 9,
                    static_cast<std::uint8_t>(x % 2 ? 0 : 255)};
        });
    const PictureConversion alpha = convert_picture(translucent);
    ASSERT_TRUE(alpha.png);
    EXPECT_EQ(alpha.notes.front(), "the picture's transparency is ignored, as the intro ignores "
                                   "it: every pixel keeps its colour");
    // An indexed picture goes through too: its colours are kept, and index 0 becomes black.
    const PictureConversion again = convert_picture(*alpha.png);
    EXPECT_TRUE(again.png) << again.failure;
}

TEST(PictureCommand, WritesTheIndexedPictureAndRefusesWhatItCannotUse) {
    const TempFolder temp("textzine-picture-test");
    const Bytes photo = write_png(PNG_FORMAT_RGB, 3, moon_pixel);
    testing::write_file(temp / "moon.png", as_text(photo));
    const testing::Outcome made = press({"picture", "moon.png", "1.png"}, temp.path());
    EXPECT_EQ(made.exit_code, 0) << made.err;
    EXPECT_NE(made.out.find("1.png: "), std::string::npos);
    EXPECT_NE(made.out.find("index 0 is 000000"), std::string::npos) << made.out;

    // The result is what an issue takes, without a note.
    const FixtureCopy issue;
    // Puts the converted picture into a valid issue in place of its own picture 1, so the check
    // below judges it as part of a whole folder.
    issue.write("pictures/1.png", read_file(temp / "1.png"));
    std::string ini = issue.read("issue.ini");
    // 21 is the length of the line 'bright_index0 = true' with its line break, so the line goes
    // entirely and the new picture has to pass without that setting. The fixture's issue.ini must
    // contain the line exactly like this: if it is not found, replace throws.
    issue.write("issue.ini", ini.replace(ini.find("bright_index0 = true\n"), 21, ""));
    EXPECT_EQ(issue.check(), std::vector<std::string>{});

    testing::write_file(temp / "small.png",
                        as_text(write_png(PNG_FORMAT_RGB, 3, moon_pixel, 160, 100)));
    testing::write_file(temp / "text.png", "not a picture");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // Each case is refused for a different reason: output equal to input, a wrong size, a file
    // that is no PNG, a missing file, a malformed colour and a missing argument. None may succeed,
    // or out.png would exist for the cases after it.
    const std::vector<Case> cases = {
        {{"picture", "moon.png", "moon.png"},
         "textzine-press: moon.png is the picture read: write the indexed picture to a file of "
         "its own\n"},
        {{"picture", "small.png", "out.png"},
         "textzine-press: small.png: the picture is 160x100; the intro's pictures are 320x200\n"},
        {{"picture", "text.png", "out.png"}, "textzine-press: text.png: not a PNG that libpng"},
        {{"picture", "none.png", "out.png"}, "textzine-press: none.png: cannot read"},
        {{"picture", "moon.png", "out.png", "--index0", "black"},
         "textzine-press: --index0 takes a colour as RRGGBB in hex"},
        {{"picture", "moon.png"}, "textzine-press: picture needs the PNG to read and the PNG"},
    };
    for (const Case& c : cases) {
        const testing::Outcome refused = press(c.args, temp.path());
        EXPECT_EQ(refused.exit_code, 2) << ::testing::PrintToString(c.args);
        EXPECT_TRUE(refused.err.starts_with(c.err)) << refused.err;
        EXPECT_FALSE(fs::exists(temp / "out.png"));
    }
    // The first refused case named moon.png as its own output, so the source is compared byte for
    // byte at the end.
    EXPECT_EQ(read_file(temp / "moon.png"), as_text(photo));
}

} // namespace
} // namespace textzine::press::test
