// reader_in_tmux_test.cpp -- the real reader of the fixture issue in a real terminal, under tmux
//
// A person's session: the menu, an article, its export, the hidden screen, and Esc back to the
// shell. After every step the pane's characters and colours are read back and compared, cell by
// cell, with the screen that the same keys give on the scripted back end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "content/issue.h"
#include "menu/startup.h"
#include "pc/cp437.h"
#include "platform/scripted/scripted_platform.h"
#include "support/process.h"
#include "support/temp_folder.h"
#include "tmux_session.h"

namespace textzine::issues {
extern const IssueAssets fixture;
}

namespace textzine::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The text screen that these keys leave on the scripted back end, started with an argument;
// an export it makes lands in `folder`. Each run is a process of its own, because an export
// writes line ends into the article, and the next start-up's integrity check would see them.
TextScreen expected_screen(const std::vector<ScanCode>& keys, const fs::path& folder) {
    Launch launch;
    launch.dir = folder;
    launch.body = [&keys] {
        ScriptedPlatform platform(ScriptedPlatform::typed_ahead(keys), 1);
        try {
            start_up(platform, issues::fixture);
        } catch (const KeysExhausted&) {
        } catch (const ProcessEnded&) {
        }
        const TextScreen& screen = platform.video().text;
        std::fwrite(screen.data(), 1, screen.size(), stdout);
    };
    const Outcome outcome = run(launch);
    TextScreen screen{};
    EXPECT_EQ(outcome.status(), 0);
    EXPECT_EQ(outcome.out.size(), screen.size());
    std::copy_n(outcome.out.begin(), std::min(outcome.out.size(), screen.size()), screen.begin());
    return screen;
}

// Waits until the pane shows the screen, and says how it differs when it never does.
std::string wait_for_screen(const TmuxSession& tmux, const TextScreen& screen) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    std::string last;
    while (std::chrono::steady_clock::now() < until) {
        last = differences(tmux.capture(), screen);
        if (last.empty()) {
            return last;
        }
        std::this_thread::sleep_for(20ms);
    }
    return last;
}

constexpr ScanCode KEY_Q = 0x10, KEY_W = 0x11, KEY_E = 0x12, KEY_R = 0x13, SPACE = 0x39;

struct Step {
    const char* what;
    const char* tmux_keys; // as send-keys names them
    std::vector<ScanCode> codes;
};

TEST(ReaderInTmux, MenuArticleExportHiddenScreenAndBackToTheShell) {
    const TempFolder work("textzine-tmux");
    const TempFolder scripted("textzine-scripted");
    TmuxSession tmux(work.path(), TEXT_COLUMNS, TEXT_ROWS);
    ASSERT_TRUE(tmux.wait_for_shell());
    tmux.type_line("stty -g > settings.before");
    tmux.type_line("TEXTZINE_DISPLAY=terminal COLORTERM=truecolor " TEXTZINE_FIXTURE_READER
                   " skip-intro; echo \"exit status $?\"; stty -g > settings.after");

    std::vector<ScanCode> keys;
    ASSERT_EQ(wait_for_screen(tmux, expected_screen(keys, scripted.path())), "") << "the menu";
    EXPECT_EQ(tmux.pane_format("#{alternate_on}"), "1");
    EXPECT_EQ(tmux.pane_format("#{cursor_flag}"), "0");

    const std::vector<Step> steps = {
        {"next section", "Right", {scan::RIGHT}},
        {"two entries down", "Down Down", {scan::DOWN, scan::DOWN}},
        {"back to section 1", "Left", {scan::LEFT}},
        {"the article of entry 1-1", "Enter", {scan::ENTER}},
        {"its next page", "NPage", {scan::PGDN}},
        {"a line back", "Up", {scan::UP}},
        {"the export", "p", {scan::P}},
        {"back to the menu", "Escape", {scan::ESC}},
        {"the hidden sequence", "q w e r", {KEY_Q, KEY_W, KEY_E, KEY_R}},
        {"any key: the menu again", "Space", {SPACE}},
    };
    for (const Step& step : steps) {
        tmux.press(step.tmux_keys);
        keys.insert(keys.end(), step.codes.begin(), step.codes.end());
        ASSERT_EQ(wait_for_screen(tmux, expected_screen(keys, scripted.path())), "") << step.what;
    }

    const fs::path exported = work.path() / "article.1_1";
    ASSERT_TRUE(fs::exists(exported));
    EXPECT_EQ(read_file(exported), read_file(scripted.path() / "article.1_1"));
    EXPECT_FALSE(read_file(exported).empty());

    tmux.press("Escape");
    ASSERT_TRUE(tmux.wait_for_text("exit status 0"));
    // The answer is not in what was typed, so only cmp's success can show it.
    tmux.type_line("cmp settings.before settings.after && echo settings-unchanged-$((6 * 7))");
    EXPECT_TRUE(tmux.wait_for_text("settings-unchanged-42"));
    EXPECT_EQ(tmux.pane_format("#{alternate_on}"), "0");
    EXPECT_EQ(tmux.pane_format("#{cursor_flag}"), "1");
    EXPECT_EQ(tmux.pane_format("#{wrap_flag}"), "1");
    // The shell's own lines are back: the reader drew on the alternate screen only.
    EXPECT_NE(tmux.capture_text().find("stty -g > settings.before"), std::string::npos);
}

TEST(ReaderInTmux, TheIntroPlaysInHalfBlocksThenTheMenu) {
    const TempFolder work("textzine-tmux");
    const TempFolder scripted("textzine-scripted");
    TmuxSession tmux(work.path(), 100, 30);
    ASSERT_TRUE(tmux.wait_for_shell());
    tmux.type_line("TEXTZINE_DISPLAY=terminal COLORTERM=truecolor " TEXTZINE_FIXTURE_READER
                   "; echo \"exit status $?\"");
    ASSERT_TRUE(tmux.wait_for_text("\u2580")) << tmux.capture_text();
    // Two keys during the reveal: picture 2 follows the reveal, and the wipe follows at once.
    tmux.press("Space Space");

    const TextScreen menu = expected_screen({}, scripted.path());
    const auto until = std::chrono::steady_clock::now() + 20s;
    std::string last;
    do {
        // 100x30 shows the 80x25 screen from row 2, column 10.
        PaneGrid pane = tmux.capture();
        PaneGrid centred;
        for (std::size_t row = 2; row < pane.size() && row < 27; ++row) {
            centred.emplace_back(pane[row].begin() + std::min<std::size_t>(10, pane[row].size()),
                                 pane[row].end());
        }
        last = differences(centred, menu);
        std::this_thread::sleep_for(50ms);
    } while (!last.empty() && std::chrono::steady_clock::now() < until);
    ASSERT_EQ(last, "") << "the menu after the intro";

    tmux.press("Escape");
    EXPECT_TRUE(tmux.wait_for_text("exit status 0"));
}

} // namespace
} // namespace textzine::testing
