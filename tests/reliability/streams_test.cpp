// streams_test.cpp -- the reader started without a display, without a terminal, or with its
// standard streams closed or redirected: one clear line and exit 1, or a clean run, never a hang
// or a crash
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/terminal/terminal_sequences.h"
#include "process_support.h"

namespace textzine::reliability {
namespace {

// Keep this above SKIP_INTRO, which copies it: objects at namespace scope in one file are
// initialized in the order they are defined.
const std::string READER = TEXTZINE_FIXTURE_READER;
// Any argument skips the intro.
const std::vector<std::string> SKIP_INTRO = {READER, "skip"};

// The whole of stderr is one line that starts so.
::testing::AssertionResult one_line(const std::string& err, const std::string& start) {
    // One newline in all and a newline at the end together mean that nothing follows the line.
    // "a\nb" has one newline but fails the last test, and "a\nb\n" fails the count.
    if (!err.starts_with(start) || std::count(err.begin(), err.end(), '\n') != 1 ||
        !err.ends_with("\n")) {
        return ::testing::AssertionFailure() << "stderr was: \"" << err << "\"";
    }
    return ::testing::AssertionSuccess();
}

// Each case starts the reader with its own environment and three streams. They differ in what
// stderr must say, but all must end by themselves with exit code 1, no signal and nothing on
// stdout.
TEST(ReaderStreams, WithoutADisplayOrATerminalOneLineAndExitOne) {
    struct Case {
        const char* what;
        std::vector<std::string> env;
        Stream in, out, err;
        const char* line; // the start of the one line on stderr; null where stderr is closed
    };
    // Several cases keep a pointer from c_str() into this string, so it has to outlive the table
    // and stay unchanged.
    const std::string no_display = "textzine: no display: no graphical display (DISPLAY is not "
                                   "set), and standard input is not a terminal";
    const Case cases[] = {
        {"no display, input from /dev/null",
         {},
         Stream::dev_null,
         Stream::pipe,
         Stream::pipe,
         no_display.c_str()},
        {"stdout closed", {}, Stream::dev_null, Stream::closed, Stream::pipe, no_display.c_str()},
        {"stdin closed", {}, Stream::closed, Stream::pipe, Stream::pipe, no_display.c_str()},
        {"stderr closed", {}, Stream::dev_null, Stream::pipe, Stream::closed, nullptr},
        {"every stream closed", {}, Stream::closed, Stream::closed, Stream::closed, nullptr},
        {"a display that nothing answers",
         {"DISPLAY=:93"},
         Stream::dev_null,
         Stream::pipe,
         Stream::pipe,
         "textzine: no display: "},
        {"the terminal asked for, none there",
         {"TEXTZINE_DISPLAY=terminal"},
         Stream::dev_null,
         Stream::pipe,
         Stream::pipe,
         "textzine: no terminal: standard input is not a terminal"},
        {"the window asked for, no display",
         {"TEXTZINE_DISPLAY=window"},
         Stream::dev_null,
         Stream::pipe,
         Stream::pipe,
         "textzine: no window: "},
        {"an unknown display setting",
         {"TEXTZINE_DISPLAY=vga"},
         Stream::dev_null,
         Stream::pipe,
         Stream::pipe,
         "textzine: TEXTZINE_DISPLAY must be \"window\" or \"terminal\", not \"vga\""},
        {"a display setting that would clear the screen, break the line and reverse the rest",
         {"TEXTZINE_DISPLAY=\x1b[2J\n\xE2\x80\xAEvga"},
         Stream::dev_null,
         Stream::pipe,
         Stream::pipe,
         "textzine: TEXTZINE_DISPLAY must be \"window\" or \"terminal\", not "
         "\"\\x1b[2J\\n\\u202evga\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = run({SKIP_INTRO, clean_env(c.env), ".", c.in, c.out, c.err});
        ASSERT_TRUE(outcome.ended) << "still running at the timeout";
        EXPECT_EQ(outcome.signal, 0);
        EXPECT_EQ(outcome.exit_code, 1);
        if (c.line != nullptr) {
            EXPECT_TRUE(one_line(outcome.err, c.line));
        }
        EXPECT_EQ(outcome.out, "");
    }
}

// Here stdin is a terminal and only stdout is not, so the message has to name standard output. The
// pipe and the terminal are checked separately: outcome.out is what went down the pipe,
// reader.output() what reached the terminal.
TEST(ReaderStreams, OutputThatIsNotATerminalIsRefusedBeforeTheTerminalIsTouched) {
    // As in `textzine-fixture x | cat` typed in a terminal.
    Process reader(
        {SKIP_INTRO, clean_env({"TERM=xterm"}), ".", Stream::terminal, Stream::pipe, Stream::pipe});
    const Outcome outcome = reader.wait();
    ASSERT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_TRUE(one_line(outcome.err, "textzine: no display: no graphical display (DISPLAY is "
                                      "not set), and standard output is not a terminal"));
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(reader.output(), "") << "nothing may reach the terminal";
    EXPECT_TRUE(same_settings(reader.settings_before(), reader.settings()));
}

// For each kind of stderr the reader goes from the menu to an article, back to the menu and out,
// so a stray write to stderr at any of these steps would show up in the pipe case.
TEST(ReaderStreams, StderrClosedOrAPipeInTheTerminalRunsCleanly) {
    for (const Stream err : {Stream::closed, Stream::pipe, Stream::dev_null}) {
        SCOPED_TRACE(static_cast<int>(err));
        Process reader({SKIP_INTRO, clean_env({"TERM=xterm-256color"}), ".", Stream::terminal,
                        Stream::terminal, err});
        ASSERT_TRUE(reader.wait_for_output(
            [](const std::string& out) { return out.find("ONE") != std::string::npos; }));
        // Both keys go out in one write, so the reader has to take the first three bytes as Right,
        // not as Esc, and still see the Enter behind them. From section 1 that opens 2-1.
        reader.type("\x1b[C\r"); // Right, Enter: an article of section 2
        ASSERT_TRUE(reader.wait_for_output(
            [](const std::string& out) { return out.find("2-1 line 001") != std::string::npos; }));
        reader.type("\x1b"); // Esc alone leaves the viewer, once the wait for more has passed
        // The output only grows, so the "ONE" of the first menu is still in it. The last "ONE" has
        // to lie beyond the article's first line: with the article at offset 5000, one at 900 does
        // not count and one at 9000 does.
        reader.wait_for_output([](const std::string& out) {
            return out.find("2-1 line 001") != std::string::npos &&
                   out.rfind("ONE") > out.find("2-1 line 001");
        });
        // This Esc is meant for the menu, where it ends the reader, so it is typed after the wait
        // for the menu's return.
        reader.type("\x1b");
        const Outcome outcome = reader.wait();
        ASSERT_TRUE(outcome.ended);
        EXPECT_EQ(outcome.signal, 0);
        EXPECT_EQ(outcome.exit_code, 0);
        EXPECT_TRUE(reader.output().ends_with(terminal::RESTORE_SEQUENCE));
        EXPECT_EQ(outcome.err, "");
    }
}

} // namespace
} // namespace textzine::reliability
