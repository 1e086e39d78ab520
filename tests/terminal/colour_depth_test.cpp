// colour_depth_test.cpp -- the colour depth from the environment, and compiled terminfo entries
#include "platform/terminal/colour_depth.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_folder.h"

namespace textzine::terminal {
namespace {

// One row of the table below; the label is printed when its check fails.
struct DepthCase {
    const char* what;
    ColourEnvironment environment;
    ColourDepth depth;
};

// An entry that was found and has cup, so that a case varies only the colours and the
// direct-colour flag.
TerminfoEntry entry(int colours, bool direct) {
    return {true, colours, direct, true};
}

// TEXTZINE_COLORS, NO_COLOR, COLORTERM, TERM, and what terminfo says.
ColourEnvironment env(std::optional<std::string> textzine_colors,
                      std::optional<std::string> no_color, std::optional<std::string> colorterm,
                      std::optional<std::string> term = std::nullopt, TerminfoEntry terminfo = {}) {
    // Leaving out the last argument stands for a terminal without a terminfo entry, which is what
    // the "no entry" cases rely on.
    return {std::move(textzine_colors), std::move(no_color), std::move(colorterm), std::move(term),
            terminfo};
}
// A variable that is not set, as distinct from one set to the empty string; the table has cases
// for both.
constexpr std::nullopt_t UNSET = std::nullopt;

// The cases fix an order of precedence: TEXTZINE_COLORS beats NO_COLOR, NO_COLOR beats COLORTERM,
// and the terminfo entry beats what the name in TERM suggests. For example, "xterm-256color" with
// an entry of 8 colours gives ansi16, and only without an entry does the name give indexed256. An
// empty TEXTZINE_COLORS or NO_COLOR counts as unset.
TEST(ColourDepth, ChosenFromTheEnvironment) {
    const std::vector<DepthCase> cases = {
        {"nothing known", env(UNSET, UNSET, UNSET), ColourDepth::ansi16},
        {"COLORTERM truecolor", env(UNSET, UNSET, "truecolor"), ColourDepth::truecolour},
        {"COLORTERM 24bit", env(UNSET, UNSET, "24bit"), ColourDepth::truecolour},
        {"COLORTERM of another kind", env(UNSET, UNSET, "yes"), ColourDepth::ansi16},
        {"terminfo RGB", env(UNSET, UNSET, UNSET, "x", entry(256, true)), ColourDepth::truecolour},
        {"terminfo 256", env(UNSET, UNSET, UNSET, "x", entry(256, false)), ColourDepth::indexed256},
        {"terminfo 8", env(UNSET, UNSET, UNSET, "linux", entry(8, false)), ColourDepth::ansi16},
        {"terminfo beats the name", env(UNSET, UNSET, UNSET, "xterm-256color", entry(8, false)),
         ColourDepth::ansi16},
        {"no entry: the name says 256", env(UNSET, UNSET, UNSET, "screen-256color"),
         ColourDepth::indexed256},
        {"no entry: a plain name", env(UNSET, UNSET, UNSET, "vt100"), ColourDepth::ansi16},
        {"NO_COLOR", env(UNSET, "1", "truecolor"), ColourDepth::none},
        {"empty NO_COLOR", env(UNSET, "", "truecolor"), ColourDepth::truecolour},
        {"override to 16", env("16", UNSET, "truecolor"), ColourDepth::ansi16},
        {"override to 256", env("256", UNSET, UNSET), ColourDepth::indexed256},
        {"override to truecolor", env("truecolor", UNSET, UNSET), ColourDepth::truecolour},
        {"override beats NO_COLOR", env("256", "1", UNSET), ColourDepth::indexed256},
        {"empty override", env("", UNSET, "24bit"), ColourDepth::truecolour},
    };
    for (const DepthCase& c : cases) {
        const ColourChoice choice = choose_colour_depth(c.environment);
        EXPECT_EQ(choice.depth, c.depth) << c.what;
        // None of these cases may report an error, not even those with an unknown COLORTERM; only
        // a bad override does, as AnUnknownOverrideIsAnError checks.
        EXPECT_EQ(choice.error, "") << c.what;
    }
}

// An empty string means that the terminal is accepted. "dumb" is refused by its name, with or
// without an entry; another name is refused only when its entry was found and lacks cup, so an
// unknown terminal passes.
TEST(TerminalShortcoming, OnlyATerminalThatCannotMoveItsCursorIsRefused) {
    // Found, with no colours, no direct colour and no cursor movement.
    const TerminfoEntry no_cup{true, 0, false, false};
    const std::vector<std::pair<ColourEnvironment, std::string>> cases = {
        {env(UNSET, UNSET, UNSET, "dumb"),
         "TERM is \"dumb\", a terminal that cannot move its cursor"},
        {env(UNSET, UNSET, UNSET, "dumb", no_cup),
         "TERM is \"dumb\", a terminal that cannot move its cursor"},
        {env(UNSET, UNSET, "truecolor", "glass", no_cup),
         "the terminal \"glass\" cannot move its cursor: its terminfo entry has no cup"},
        {env(UNSET, UNSET, UNSET, "glass\x1b]0;x\a\"", no_cup),
         "the terminal \"glass\\x1B]0;x\\x07\\x22\" cannot move its cursor: its terminfo entry has "
         "no cup"},
        // Taken for the ANSI terminal that nearly every terminal emulator is.
        {env(UNSET, UNSET, UNSET), ""},
        {env(UNSET, UNSET, UNSET, ""), ""},
        {env(UNSET, UNSET, UNSET, "no-such-terminal"), ""},
        {env(UNSET, UNSET, UNSET, "xterm", entry(8, false)), ""},
    };
    // TERM is echoed in the message, so its control bytes and quotes must come out escaped: ESC as
    // \x1B, BEL as \x07 and the quote as \x22. Printed raw, the name in the fourth case would act
    // as an escape sequence on the user's terminal.
    for (const auto& [environment, refusal] : cases) {
        EXPECT_EQ(terminal_shortcoming(environment), refusal) << environment.term.value_or("unset");
    }
}

// The message quotes the value it was given and lists the accepted ones. The depth that comes with
// an error is not pinned down here.
TEST(ColourDepth, AnUnknownOverrideIsAnError) {
    const ColourChoice choice = choose_colour_depth(env("lots", UNSET, UNSET));
    EXPECT_EQ(choice.error, "TEXTZINE_COLORS is \"lots\"; it takes truecolor, 256 or 16");
}

// Terminal descriptions compiled by the system's own tic, into a temporary folder.
class CompiledEntries : public ::testing::Test {
  protected:
    // Writes a one-entry source file, has tic compile it into the fixture's folder and returns the
    // compiled bytes. A failed tic is reported with EXPECT because ASSERT cannot be used in a
    // function that returns a value, so the callers check for empty bytes where they need them.
    std::vector<std::uint8_t> compile(const std::string& name, const std::string& capabilities) {
        const std::filesystem::path source = folder_ / (name + ".src");
        // The stream is a temporary, closed at the end of this statement, so the source is
        // complete on disk before tic reads it.
        std::ofstream(source) << name << "|a test terminal,\n\t" << capabilities << "\n";
        // Without -x, tic would drop the names it does not know as standard, such as RGB and Tc,
        // which these tests depend on.
        const testing::Outcome compiled =
            testing::run({{testing::find_tool("tic").value_or("tic").string(), "-x", "-o",
                           folder_.path().string(), source.string()}});
        EXPECT_EQ(compiled.status(), 0) << compiled.err;
        // tic files an entry under the first letter of its name: "tz-256" ends up in t/tz-256.
        const std::string bytes = testing::read_file(folder_ / name.substr(0, 1) / name);
        return {bytes.begin(), bytes.end()};
    }

    // GoogleTest builds a new fixture for each test, so entries compiled in one test are not seen
    // by another.
    const testing::TempFolder folder_{"textzine-terminfo"};
};

// The capabilities are in tic's source syntax. The colours are 0 where the entry gives no number
// of colours.
struct EntryCase {
    const char* name;
    const char* capabilities;
    int colours;
    bool direct;
    bool moves_cursor;
};

// Either RGB or Tc marks direct colour, whatever the number of colours: tz-tc has 256 and still
// counts. The other extended names, flags and strings alike, must not be mistaken for them, and
// RGB must be found between its neighbours, as in tz-among. The cursor moves only with cup; cuf1
// and home do not make up for it.
TEST_F(CompiledEntries, ColoursAndTheDirectColourFlags) {
    const std::vector<EntryCase> cases = {
        {"tz-plain", "cols#80, lines#24,", 0, false, false},
        {"tz-eight", "colors#8, pairs#64, cols#80, cup=\\E[%i%p1%d;%p2%dH,", 8, false, true},
        {"tz-256", "colors#256, pairs#32767, cols#80, lines#24,", 256, false, false},
        // So many colours need the 32-bit number format.
        {"tz-direct", "colors#0x1000000, pairs#0x10000, RGB, cup=\\E[%i%p1%d;%p2%dH,", 0x1000000,
         true, true},
        {"tz-tc", "colors#256, Tc, cols#80,", 256, true, false},
        {"tz-others", "colors#256, AX, XT, Smulx=\\E[4:%p1%dm, Ms=\\E]52;%p1%s;%p2%s\\007,", 256,
         false, false},
        {"tz-among", "colors#256, AX, RGB, XT, Ss=\\E[%p1%d q, E3=\\E[3J,", 256, true, false},
        // Strings before cup and after it, but not cup.
        {"tz-glass", "bel=^G, cr=\\r, cud1=\\n, home=\\E[H, cuf1=\\E[C,", 0, false, false},
    };
    for (const EntryCase& c : cases) {
        const std::vector<std::uint8_t> bytes = compile(c.name, c.capabilities);
        // Stops the whole test, since the checks after it would say nothing about an entry that
        // was not compiled.
        ASSERT_FALSE(bytes.empty()) << c.name;
        const TerminfoEntry colours = parse_terminfo(bytes);
        EXPECT_TRUE(colours.found) << c.name;
        EXPECT_EQ(colours.colours, c.colours) << c.name;
        EXPECT_EQ(colours.direct_colour, c.direct) << c.name;
        EXPECT_EQ(colours.moves_cursor, c.moves_cursor) << c.name;
    }
}

// Looks the entry up by name through the environment, where the test above parses the bytes
// directly.
TEST_F(CompiledEntries, FoundThroughTERMINFO) {
    compile("tz-found", "colors#256, RGB,");
    ::setenv("TERMINFO", folder_.path().c_str(), 1);
    // All three lookups run while TERMINFO is set, and the checks wait until it is unset again:
    // the environment belongs to the process and would carry over into later tests.
    const TerminfoEntry found = read_terminfo("tz-found");
    const TerminfoEntry missing = read_terminfo("tz-not-there");
    // A name that climbs out of its folder must not yield an entry.
    const TerminfoEntry escaping = read_terminfo("../tz-found");
    ::unsetenv("TERMINFO");
    EXPECT_TRUE(found.found);
    EXPECT_TRUE(found.direct_colour);
    EXPECT_FALSE(missing.found);
    EXPECT_FALSE(escaping.found);
}

// Reads the entries installed on the machine, so it needs the system's terminfo database.
TEST(SystemEntries, DumbCannotMoveItsCursorAndXtermCan) {
    const TerminfoEntry dumb = read_terminfo("dumb");
    const TerminfoEntry xterm = read_terminfo("xterm");
    // Without this, a missing "dumb" entry could pass for one that cannot move the cursor.
    ASSERT_TRUE(dumb.found && xterm.found) << "ncurses-base holds both";
    EXPECT_FALSE(dumb.moves_cursor);
    EXPECT_TRUE(xterm.moves_cursor);
}

// Only a regular file no larger than an entry can be is read; anything else in an entry's place is
// passed over, and the search goes on in the next folder.
TEST_F(CompiledEntries, WhatIsNoEntryIsPassedOver) {
    // The good entry lies in the fixture's folder, which TERMINFO_DIRS names below. TERMINFO names
    // "before", which is searched first and holds the bad item at the same relative path,
    // t/tz-next.
    const std::vector<std::uint8_t> bytes = compile("tz-next", "colors#256, RGB,");
    ASSERT_FALSE(bytes.empty());
    const std::filesystem::path before = folder_ / "before";
    const std::filesystem::path entry = before / "t" / "tz-next";
    // Each case puts its own kind of item at the entry's path. The lambdas capture nothing, so
    // they convert to this plain function pointer.
    struct Case {
        const char* what;
        void (*make)(const std::filesystem::path& entry, const std::vector<std::uint8_t>& bytes);
    };
    const std::vector<Case> cases = {
        {"a folder", [](const auto& at, const auto&) { std::filesystem::create_directory(at); }},
        {"a link to /dev/zero",
         [](const auto& at, const auto&) { std::filesystem::create_symlink("/dev/zero", at); }},
        {"the entry padded to 1 MiB",
         [](const auto& at, const auto& entry_bytes) {
             // Starts with the real entry and is filled up with zero bytes to 1,048,576, so the
             // size is what sets it apart.
             std::string padded(entry_bytes.begin(), entry_bytes.end());
             padded.resize(std::size_t{1} << 20);
             std::ofstream(at, std::ios::binary) << padded;
         }},
    };
    for (const Case& c : cases) {
        // Clears what the last case left. Otherwise creating the link would throw because the
        // folder is in its place, and writing the padded file would go through the link to
        // /dev/zero. remove_all deletes the link itself, not its target.
        std::filesystem::remove_all(before);
        std::filesystem::create_directories(entry.parent_path());
        c.make(entry, bytes);
        ::setenv("TERMINFO", before.c_str(), 1);
        ::setenv("TERMINFO_DIRS", folder_.path().c_str(), 1);
        const TerminfoEntry found = read_terminfo("tz-next");
        ::unsetenv("TERMINFO");
        ::unsetenv("TERMINFO_DIRS");
        // The bad item must not end the search: the entry and its RGB flag have to come from the
        // second folder.
        EXPECT_TRUE(found.found) << c.what;
        EXPECT_TRUE(found.direct_colour) << c.what;
    }
}

// Covers a cut within the first 20 bytes, no bytes at all, bytes that are no entry, and a cut near
// the end.
TEST_F(CompiledEntries, ADamagedEntryIsNotFound) {
    std::vector<std::uint8_t> bytes = compile("tz-cut", "colors#256, RGB, cols#80,");
    // Makes sure that 20 bytes are a real cut and that size() - 4 below cannot wrap around.
    ASSERT_GT(bytes.size(), 40u);
    EXPECT_FALSE(parse_terminfo(std::span(bytes).first(20)).found);
    EXPECT_FALSE(parse_terminfo({}).found);
    // Long enough not to be refused merely for being short.
    const std::vector<std::uint8_t> noise(300, 0xA5);
    EXPECT_FALSE(parse_terminfo(noise).found);
    // Cut inside the extended section: the standard part still counts, the flags do not.
    const TerminfoEntry cut = parse_terminfo(std::span(bytes).first(bytes.size() - 4));
    EXPECT_TRUE(cut.found);
    // The number of colours is a standard capability, stored ahead of the extended section, so it
    // survives the cut; RGB is an extended one and is lost with it.
    EXPECT_EQ(cut.colours, 256);
    EXPECT_FALSE(cut.direct_colour);
}

} // namespace
} // namespace textzine::terminal
