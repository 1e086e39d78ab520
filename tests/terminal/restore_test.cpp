// restore_test.cpp -- every way out of the reader gives the terminal back as it was
//
// Each case runs the real terminal back end in a child process on a pseudo-terminal, ends it one
// way, and checks the bytes that came out and the terminal's settings afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/backends.h"
#include "platform/terminal/terminal_sequences.h"
#include "support/process.h"

namespace textzine::terminal {
namespace {

using testing::on_terminal;
using testing::Process;
using testing::same_settings;

constexpr const char* READY = "READY";
constexpr int NO_PLATFORM = 99;

void show(Platform& platform, const char* text) {
    for (std::size_t i = 0; text[i] != '\0'; ++i) {
        platform.text_screen()[cell_offset(0, i)] = static_cast<std::uint8_t>(text[i]);
    }
}

// The magazine in miniature: text mode, a word on the screen, and Esc to quit_program.
void reader() {
    ::setenv("TEXTZINE_COLORS", "truecolor", 1);
    std::string why_not;
    std::unique_ptr<Platform> platform = open_terminal_platform(1, why_not);
    if (!platform) {
        std::fprintf(stderr, "%s\n", why_not.c_str());
        ::_exit(NO_PLATFORM);
    }
    platform->set_text_mode();
    platform->hide_cursor();
    show(*platform, READY);
    for (;;) {
        if (platform->read_key() == scan::ESC) {
            platform->set_text_mode();
            platform->end_process(0);
        }
    }
}

// What must hold after the reader ended: the restore sequence was the last thing written, and
// the terminal's settings are the ones it found.
void expect_restored(const Process& child) {
    const std::string& out = child.output();
    ASSERT_GE(out.size(), RESTORE_SEQUENCE.size());
    EXPECT_EQ(out.substr(out.size() - RESTORE_SEQUENCE.size()), RESTORE_SEQUENCE);
    EXPECT_TRUE(same_settings(child.settings(), child.settings_before()));
}

TEST(TerminalRestore, TheRestoreSequence) {
    EXPECT_EQ(RESTORE_SEQUENCE, "\x1b[?2026l\x1b[0m\x1b[?25h\x1b[?7h\x1b[<u\x1b[?1049l");
}

TEST(TerminalRestore, TakingOverSetsRawModeAndTheAlternateScreen) {
    Process child(on_terminal(reader));
    ASSERT_TRUE(child.wait_for_output(READY));
    EXPECT_EQ(child.output().find(ENTER_SEQUENCE), 0u);
    const termios raw = child.settings();
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_FALSE(same_settings(raw, child.settings_before()));
    child.type("\x1b");
    EXPECT_EQ(child.wait().status(), 0);
}

TEST(TerminalRestore, EscInTheMenuEndsWithZero) {
    Process child(on_terminal(reader));
    ASSERT_TRUE(child.wait_for_output(READY));
    child.type("\x1b");
    EXPECT_EQ(child.wait().status(), 0);
    expect_restored(child);
}

TEST(TerminalRestore, CtrlCIsTheBreakKey) {
    Process child(on_terminal(reader));
    ASSERT_TRUE(child.wait_for_output(READY));
    child.type("\x03");
    EXPECT_EQ(child.wait().status(), 0);
    expect_restored(child);
}

TEST(TerminalRestore, ASignalEndsWithItsStatusAfterRestoring) {
    for (const int signal :
         {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        Process child(on_terminal(reader));
        ASSERT_TRUE(child.wait_for_output(READY)) << strsignal(signal);
        ::kill(child.pid(), signal);
        EXPECT_EQ(child.wait().status(), 128 + signal) << strsignal(signal);
        expect_restored(child);
    }
}

TEST(TerminalRestore, ACrashRestoresBeforeTheDefaultAction) {
    Process child(on_terminal([] {
        ::setenv("TEXTZINE_COLORS", "16", 1);
        std::string why_not;
        std::unique_ptr<Platform> platform = open_terminal_platform(1, why_not);
        platform->set_text_mode();
        show(*platform, READY);
        platform->wait_vertical_retrace(); // shows the screen
        std::abort();                      // what an uncaught exception or a failed check does
    }));
    EXPECT_EQ(child.wait().status(), 128 + SIGABRT);
    expect_restored(child);
}

TEST(TerminalRestore, SuspendRestoresAndResumeRepaintsWhole) {
    Process child(on_terminal(reader));
    ASSERT_TRUE(child.wait_for_output(READY));

    std::size_t mark = child.output().size();
    ::kill(child.pid(), SIGTSTP);
    ASSERT_TRUE(child.wait_until_stopped());
    ASSERT_TRUE(child.wait_for_output(RESTORE_SEQUENCE, mark));
    EXPECT_TRUE(same_settings(child.settings(), child.settings_before()));

    mark = child.output().size();
    ::kill(child.pid(), SIGCONT);
    ASSERT_TRUE(child.wait_for_output(ENTER_SEQUENCE, mark));
    ASSERT_TRUE(child.wait_for_output(CLEAR_SCREEN, mark));
    ASSERT_TRUE(child.wait_for_output(READY, mark));
    EXPECT_FALSE(same_settings(child.settings(), child.settings_before()));

    child.type("\x1b");
    EXPECT_EQ(child.wait().status(), 0);
    expect_restored(child);
}

TEST(TerminalRestore, ALostTerminalEndsWithOne) {
    // The far end closes. Whether or not a SIGHUP comes with it (a shell would send one, this
    // stand-in does not, and the reader holds it back), the terminal itself now fails.
    Process child(on_terminal([] {
        sigset_t hangup;
        sigemptyset(&hangup);
        sigaddset(&hangup, SIGHUP);
        ::sigprocmask(SIG_BLOCK, &hangup, nullptr);
        reader();
    }));
    ASSERT_TRUE(child.wait_for_output(READY));
    child.hang_up();
    EXPECT_EQ(child.wait().status(), 1);
}

TEST(TerminalRestore, ATooSmallTerminalShowsTheNoticeAndEscStillWorks) {
    Process child(on_terminal(reader, 60, 20));
    ASSERT_TRUE(child.wait_for_output("needs 80\u00D725, have 60\u00D720"));
    EXPECT_EQ(child.output().find(READY), std::string::npos);

    const std::size_t mark = child.output().size();
    child.resize(100, 30);
    ASSERT_TRUE(child.wait_for_output(CLEAR_SCREEN, mark));
    ASSERT_TRUE(child.wait_for_output("\x1b[3;11H", mark)); // row 0, column 0, centred
    ASSERT_TRUE(child.wait_for_output(READY, mark));

    child.type("\x1b");
    EXPECT_EQ(child.wait().status(), 0);
    expect_restored(child);
}

TEST(TerminalRestore, AHundredThousandKeysTypedAheadArriveInOrder) {
    constexpr int KEYS = 100'000;
    constexpr int OUT_OF_ORDER = 3;
    Process child(on_terminal([] {
        ::setenv("TEXTZINE_COLORS", "16", 1);
        std::string why_not;
        std::unique_ptr<Platform> platform = open_terminal_platform(1, why_not);
        platform->set_text_mode();
        show(*platform, READY);
        // Busy for a while, as in the intro, while the keys pile up: the queue fills, and the
        // rest wait in the terminal.
        for (int frame = 0; frame < 30; ++frame) {
            platform->wait_vertical_retrace();
        }
        // Q, W and an Up arrow in turn: keys of one byte and of three.
        const ScanCode expected[] = {0x10, 0x11, scan::UP};
        for (int n = 0; n < KEYS; ++n) {
            if (platform->read_key() != expected[n % 3]) {
                platform->end_process(OUT_OF_ORDER);
            }
        }
        platform->end_process(0);
    }));
    ASSERT_TRUE(child.wait_for_output(READY));
    std::string keys;
    for (int n = 0; n < KEYS; ++n) {
        keys += n % 3 == 0 ? "q" : (n % 3 == 1 ? "w" : "\x1b[A");
    }
    ASSERT_TRUE(child.type(keys));
    EXPECT_EQ(child.wait().status(), 0);
    expect_restored(child);
}

// What the reader says, and does not do, when it cannot have the terminal.
struct RefusalCase {
    const char* what;
    void (*prepare)();
    const char* reason;
};

void stdin_from_null() {
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, STDIN_FILENO);
}
void stdout_to_null() {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
}
void stdout_closed() {
    ::close(STDOUT_FILENO);
}
void unknown_colours() {
    ::setenv("TEXTZINE_COLORS", "many", 1);
}

TEST(TerminalRestore, RefusesWithAReasonAndLeavesTheTerminalAlone) {
    const std::vector<RefusalCase> cases = {
        {"stdin is not a terminal", stdin_from_null, "standard input is not a terminal"},
        {"stdout is not a terminal", stdout_to_null, "standard output is not a terminal"},
        {"stdout is closed", stdout_closed, "standard output is not a terminal"},
        {"unknown TEXTZINE_COLORS", unknown_colours,
         "TEXTZINE_COLORS is \"many\"; it takes truecolor, 256 or 16"},
    };
    for (const RefusalCase& c : cases) {
        Process child(on_terminal([prepare = c.prepare] {
            prepare();
            std::string why_not;
            const bool opened = open_terminal_platform(1, why_not) != nullptr;
            std::fprintf(stderr, "[%s]\n", why_not.c_str());
            ::_exit(opened ? 0 : NO_PLATFORM);
        }));
        EXPECT_EQ(child.wait().status(), NO_PLATFORM) << c.what;
        EXPECT_EQ(child.output(), std::string("[") + c.reason + "]\r\n") << c.what;
        EXPECT_TRUE(same_settings(child.settings(), child.settings_before())) << c.what;
    }
}

} // namespace
} // namespace textzine::terminal
