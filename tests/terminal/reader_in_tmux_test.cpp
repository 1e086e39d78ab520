// reader_in_tmux_test.cpp -- the real reader of the fixture issue in a real terminal, under tmux
//
// A person's session: the menu, an article, its export, the hidden screen, and Esc back to the
// shell. After every step the pane's characters and colours are read back and compared, cell by
// cell, with the screen that the same keys give on the scripted back end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "content/issue.h"
#include "menu/startup.h"
#include "pc/keyboard.h"
#include "platform/scripted/scripted_platform.h"
#include "support/process.h"
#include "support/temp_folder.h"
#include "support/tmux_pane.h"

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

struct Step {
    const char* what;
    std::vector<std::string> tmux_keys; // as send-keys names them
    std::vector<ScanCode> codes;
};

TEST(ReaderInTmux, MenuArticleExportHiddenScreenAndBackToTheShell) {
    const TempFolder work("textzine-tmux");
    const TempFolder scripted("textzine-scripted");
    const TmuxPane tmux({"/bin/sh"}, work.path());
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.wait_for_shell());
    tmux.type_line("stty -g > settings.before");
    tmux.type_line("TEXTZINE_DISPLAY=terminal COLORTERM=truecolor " TEXTZINE_FIXTURE_READER
                   " skip-intro; echo \"exit status $?\"; stty -g > settings.after");

    std::vector<ScanCode> keys;
    ASSERT_EQ(tmux.wait_for_screen(expected_screen(keys, scripted.path())), "") << "the menu";
    EXPECT_EQ(tmux.format("#{alternate_on}"), "1");
    EXPECT_EQ(tmux.format("#{cursor_flag}"), "0");

    const std::vector<Step> steps = {
        {"next section", {"Right"}, {scan::RIGHT}},
        {"two entries down", {"Down", "Down"}, {scan::DOWN, scan::DOWN}},
        {"back to section 1", {"Left"}, {scan::LEFT}},
        {"the article of entry 1-1", {"Enter"}, {scan::ENTER}},
        {"its next page", {"NPage"}, {scan::PGDN}},
        {"a line back", {"Up"}, {scan::UP}},
        {"the export", {"p"}, {scan::P}},
        {"back to the menu", {"Escape"}, {scan::ESC}},
        {"the hidden sequence",
         {"q", "w", "e", "r"},
         {key_typing('q'), key_typing('w'), key_typing('e'), key_typing('r')}},
        {"any key: the menu again", {"Space"}, {scan::SPACE}},
        {"the hidden sequence in capitals",
         {"Q", "W", "E", "R"},
         {key_typing('q'), key_typing('w'), key_typing('e'), key_typing('r')}},
        {"any key: the menu once more", {"Space"}, {scan::SPACE}},
    };
    for (const Step& step : steps) {
        tmux.keys(step.tmux_keys);
        keys.insert(keys.end(), step.codes.begin(), step.codes.end());
        ASSERT_EQ(tmux.wait_for_screen(expected_screen(keys, scripted.path())), "") << step.what;
    }

    const fs::path exported = work.path() / "article.1_1";
    ASSERT_TRUE(fs::exists(exported));
    EXPECT_EQ(read_file(exported), read_file(scripted.path() / "article.1_1"));
    EXPECT_FALSE(read_file(exported).empty());

    tmux.keys({"Escape"});
    ASSERT_TRUE(tmux.wait_for_text("exit status 0"));
    // The answer is not in what was typed, so only cmp's success can show it.
    tmux.type_line("cmp settings.before settings.after && echo settings-unchanged-$((6 * 7))");
    EXPECT_TRUE(tmux.wait_for_text("settings-unchanged-42"));
    EXPECT_EQ(tmux.format("#{alternate_on}"), "0");
    EXPECT_EQ(tmux.format("#{cursor_flag}"), "1");
    EXPECT_EQ(tmux.format("#{wrap_flag}"), "1");
    // The shell's own lines are back: the reader drew on the alternate screen only.
    EXPECT_NE(tmux.text().find("stty -g > settings.before"), std::string::npos);
}

TEST(ReaderInTmux, TheIntroPlaysInHalfBlocksThenTheMenu) {
    const TempFolder work("textzine-tmux");
    const TempFolder scripted("textzine-scripted");
    const TmuxPane tmux({"/bin/sh"}, work.path(), 100, 30);
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.wait_for_shell());
    tmux.type_line("TEXTZINE_DISPLAY=terminal COLORTERM=truecolor " TEXTZINE_FIXTURE_READER
                   "; echo \"exit status $?\"");
    ASSERT_TRUE(tmux.wait_for_text("\u2580")) << tmux.text();
    // Two keys during the reveal: picture 2 follows the reveal, and the wipe follows at once.
    tmux.keys({"Space", "Space"});

    // 100x30 shows the 80x25 screen from row 2, column 10.
    ASSERT_EQ(tmux.wait_for_screen(expected_screen({}, scripted.path()), PROCESS_TIMEOUT, 2, 10),
              "")
        << "the menu after the intro";

    tmux.keys({"Escape"});
    EXPECT_TRUE(tmux.wait_for_text("exit status 0"));
}

} // namespace
} // namespace textzine::testing
