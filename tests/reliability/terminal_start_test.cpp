// terminal_start_test.cpp -- the reader in terminal mode started in a hostile environment: files
// at start-up that are not what they seem, terminals that cannot show it, terminals of any size
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/terminal/terminal_sequences.h"
#include "process_support.h"

namespace textzine::reliability {
namespace {

const std::string READER = TEXTZINE_FIXTURE_READER;

// Starts the reader past the intro in a terminal, waits for the menu, leaves with Esc.
Outcome menu_then_escape(const std::vector<std::string>& env, std::string& shown) {
    Process reader(
        {{READER, "skip"}, clean_env(env), ".", Stream::terminal, Stream::terminal, Stream::pipe});
    if (reader.wait_for_output([](const std::string& out) { return contains(out, "ONE"); }, 10s)) {
        reader.type("\x1b");
    }
    Outcome outcome = reader.wait(10s);
    shown = reader.output();
    return outcome;
}

// Every file the terminal back end reads at start-up is the compiled terminfo entry. Whatever
// stands where the entry should be, the reader neither hangs nor reads it, and starts.
TEST(TerminalStart, ATerminfoEntryThatIsNoRegularFileIsPassedOver) {
    const TempFolder dir;
    const fs::path fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::string terminfo;                      // the value of TERMINFO
        std::function<void(const fs::path&)> make; // makes <folder>/x/xterm-tz
    };
    const std::vector<Case> cases = {
        {"TERMINFO names a named pipe", fifo.string(), nullptr},
        {"the entry is a named pipe", (dir.path() / "a").string(),
         [](const fs::path& entry) { ASSERT_EQ(::mkfifo(entry.c_str(), 0600), 0); }},
        {"the entry is a link to a named pipe", (dir.path() / "b").string(),
         [&fifo](const fs::path& entry) { fs::create_symlink(fifo, entry); }},
        {"the entry is a link to /dev/zero", (dir.path() / "c").string(),
         [](const fs::path& entry) { fs::create_symlink("/dev/zero", entry); }},
        {"the entry is a folder", (dir.path() / "d").string(),
         [](const fs::path& entry) { fs::create_directory(entry); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.make) {
            fs::create_directories(fs::path(c.terminfo) / "x");
            c.make(fs::path(c.terminfo) / "x" / "xterm-tz");
        }
        std::string shown;
        const Outcome outcome =
            menu_then_escape({"TERM=xterm-tz", "TERMINFO=" + c.terminfo}, shown);
        EXPECT_TRUE(outcome.ended) << "the reader hung";
        EXPECT_EQ(outcome.signal, 0);
        EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
        EXPECT_TRUE(contains(shown, "ONE")) << "the menu never showed";
        EXPECT_TRUE(shown.ends_with(terminal::RESTORE_SEQUENCE));
    }
}

// A terminal that cannot move its cursor cannot show the magazine: one line says so, and not one
// byte reaches it. With no TERM, or none that terminfo knows, the terminal is taken for an ANSI
// one, as nearly every terminal emulator is.
TEST(TerminalStart, ATerminalThatCannotMoveItsCursorIsRefusedInOneLine) {
    const TempFolder dir;
    const fs::path source = dir.path() / "glass.src";
    write_file(source,
               "glass|a terminal with no cursor addressing,\n\tbel=^G, cr=\\r, cud1=\\n,\n");
    const Outcome tic = run(
        {{find_tool("tic").value_or("tic").string(), "-o", dir.path().string(), source.string()},
         clean_env(),
         dir.path()});
    ASSERT_EQ(tic.exit_code, 0) << tic.err;

    const std::string dumb = "TERM is \"dumb\", a terminal that cannot move its cursor\n";
    const std::string no_display = "textzine: no display: no graphical display (DISPLAY is not "
                                   "set), and ";
    struct Case {
        const char* what;
        std::vector<std::string> env;
        std::string err; // the whole of stderr; empty: the reader runs
    };
    const std::vector<Case> cases = {
        {"TERM=dumb, the terminal asked for",
         {"TERM=dumb", "TEXTZINE_DISPLAY=terminal"},
         "textzine: no terminal: " + dumb},
        {"TERM=dumb, no display", {"TERM=dumb"}, no_display + dumb},
        {"an entry without cup",
         {"TERM=glass", "TERMINFO=" + dir.path().string()},
         no_display + "the terminal \"glass\" cannot move its cursor: its terminfo entry has no "
                      "cup\n"},
        {"no TERM", {}, ""},
        {"a TERM that terminfo does not know", {"TERM=no-such-terminal"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string shown;
        const Outcome outcome = menu_then_escape(c.env, shown);
        ASSERT_TRUE(outcome.ended) << "the reader hung";
        EXPECT_EQ(outcome.signal, 0);
        if (c.err.empty()) {
            EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
            EXPECT_TRUE(contains(shown, "ONE")) << "the menu never showed";
        } else {
            EXPECT_EQ(outcome.exit_code, 1);
            EXPECT_EQ(outcome.err, c.err);
            EXPECT_TRUE(shown.empty())
                << shown.size() << " bytes reached a terminal that cannot show them";
        }
    }
}

// The intro in a terminal of any size the kernel allows: memory follows the picture, never the
// terminal. The picture is drawn at most at its own resolution, centred; the text screen beyond
// 80x25 is blank.
TEST(TerminalStart, TheIntroInATerminalOfAnySizeTakesLittleMemory) {
    struct Size {
        unsigned short columns;
        unsigned short rows;
    };
    const std::vector<Size> sizes = {{80, 25}, {4000, 10000}, {65535, 65535}};
    long at_80_by_25 = 0;
    for (const Size size : sizes) {
        const std::string what = std::to_string(size.columns) + "x" + std::to_string(size.rows);
        SCOPED_TRACE(what);
        Launch launch{{READER},
                      clean_env({"TERM=xterm-256color", "COLORTERM=truecolor"}),
                      ".",
                      Stream::terminal,
                      Stream::terminal,
                      Stream::pipe};
        launch.columns = size.columns;
        launch.rows = size.rows;
        Process reader(launch);
        // A key for each of the intro's two waits; the menu follows the wipe.
        ASSERT_TRUE(reader.wait_for_output(
            [](const std::string& out) { return contains(out, "\u2580"); }, 20s))
            << "the picture never showed";
        reader.type("  ");
        if (reader.wait_for_output([](const std::string& out) { return contains(out, "ONE"); },
                                   30s)) {
            reader.type("\x1b");
        }
        const Outcome outcome = reader.wait(30s);
        ASSERT_TRUE(outcome.ended) << "the reader did not end";
        EXPECT_EQ(outcome.signal, 0);
        EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
        EXPECT_TRUE(reader.output().ends_with(terminal::RESTORE_SEQUENCE));
        RecordProperty("peak_rss_kib_" + what, std::to_string(outcome.peak_rss_kib));
        if (at_80_by_25 == 0) {
            at_80_by_25 = outcome.peak_rss_kib;
        }
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizers' own memory comes on top; what the size adds is what counts.
        EXPECT_LT(outcome.peak_rss_kib - at_80_by_25, 8 * 1024) << "KiB more than at 80x25";
#else
        EXPECT_LE(outcome.peak_rss_kib, 16 * 1024) << "KiB at the peak";
#endif
    }
}

} // namespace
} // namespace textzine::reliability
