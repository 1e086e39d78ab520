// signals_test.cpp -- the reader in terminal mode ended by signals and by the break key, as a
// whole process on a pseudo-terminal: the terminal's settings and screen always come back
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <string>

#include "platform/terminal/terminal_sequences.h"
#include "process_support.h"

namespace textzine::reliability {
namespace {

const std::string READER = TEXTZINE_FIXTURE_READER;

// Where the reader is when the signal comes.
enum class Moment { menu, viewer, intro };

struct Case {
    const char* what;
    Moment moment;
    int signal;           // sent with kill(); 0: the break key is typed instead
    int ends_with_signal; // the signal the reader then dies of, 0 for an exit
};

// Each case gets a fresh reader and waits until it has drawn the state the case names, since a
// signal sent earlier would test start-up instead. The exit, the settings and the last bytes are
// compared only after wait() has seen the process end.
TEST(ReaderSignals, EveryWayOutGivesTheTerminalBack) {
    const Case cases[] = {
        {"SIGTERM in the menu", Moment::menu, SIGTERM, SIGTERM},
        {"SIGHUP in the menu", Moment::menu, SIGHUP, SIGHUP},
        {"SIGINT in the menu", Moment::menu, SIGINT, SIGINT},
        {"SIGQUIT in the menu", Moment::menu, SIGQUIT, SIGQUIT},
        {"SIGTERM in the viewer", Moment::viewer, SIGTERM, SIGTERM},
        {"SIGTERM during the intro", Moment::intro, SIGTERM, SIGTERM},
        {"SIGSEGV sent by kill in the menu", Moment::menu, SIGSEGV, SIGSEGV},
        {"SIGSEGV sent by kill during the intro", Moment::intro, SIGSEGV, SIGSEGV},
        {"SIGABRT in the viewer", Moment::viewer, SIGABRT, SIGABRT},
        {"the break key (Ctrl+C) in the viewer", Moment::viewer, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Launch launch{{READER},
                      clean_env({"TERM=xterm-256color"}),
                      ".",
                      Stream::terminal,
                      Stream::terminal,
                      Stream::pipe};
        if (c.moment != Moment::intro) {
            launch.argv.push_back("skip");
        }
        Process reader(launch);
        // The intro has no menu text to wait for, so its case waits for the switch to the
        // alternate screen, the sequence that the exit has to undo.
        const std::string shown = c.moment == Moment::intro ? "\x1b[?1049h" : "ONE";
        ASSERT_TRUE(reader.wait_for_output([&](const std::string& out) {
            return contains(out, shown);
        })) << "the reader never drew";
        // Enter opens the first article. Waiting for its first line keeps the signal from arriving
        // while the menu is still up.
        if (c.moment == Moment::viewer) {
            reader.type("\r");
            ASSERT_TRUE(reader.wait_for_output(
                [](const std::string& out) { return contains(out, "1-1 line 001"); }));
        }
        // Without this check, a reader that never changed the settings would also pass the
        // comparison with settings_before() below.
        EXPECT_EQ(reader.settings().c_lflag & (ICANON | ECHO), 0u)
            << "the terminal was not taken over";

        // Marks the end of the output before the signal, so that the restore sequence has to come
        // from the way out and not from anything printed earlier.
        const std::size_t shown_so_far = reader.output().size();
        if (c.signal != 0) {
            ASSERT_EQ(kill(reader.pid(), c.signal), 0);
        } else {
            // Ctrl+C arrives as byte 3 through the terminal and has to lead to a normal exit with
            // code 0, whereas the SIGINT case sent with kill() has to end in death by SIGINT.
            reader.type("\x03");
        }
        const Outcome outcome = reader.wait();
        ASSERT_TRUE(outcome.ended) << "the reader did not end";
        // Dying of the same signal lets a parent such as a shell see why the reader ended;
        // cleaning up and then exiting normally would fail here.
        EXPECT_EQ(outcome.signal, c.ends_with_signal);
        if (c.ends_with_signal == 0) {
            EXPECT_EQ(outcome.exit_code, 0);
        }
        EXPECT_TRUE(same_settings(reader.settings_before(), reader.settings()))
            << "the terminal's settings were not restored";
        const std::string last = reader.output().substr(shown_so_far);
        EXPECT_TRUE(last.ends_with(terminal::RESTORE_SEQUENCE))
            << "the screen was not given back; the reader's last bytes were not the restore: "
            << ::testing::PrintToString(last.substr(last.size() > 80 ? last.size() - 80 : 0))
            << " of " << last.size();
        EXPECT_FALSE(contains(outcome.err, "AddressSanitizer")) << outcome.err;
    }
}

} // namespace
} // namespace textzine::reliability
