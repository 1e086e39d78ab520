// startup_test.cpp -- start-up: the intro only without arguments, then text mode and the menu
#include <gtest/gtest.h>

#include <cstring>

#include "content/integrity.h"
#include "logic_support.h"
#include "platform/process.h"

namespace textzine::testing {
namespace {

using namespace scan;
const IssueAssets& ISSUE = issues::fixture;

TEST(Startup, CommandTailLengthCountsEveryArgument) {
    struct Case {
        std::vector<const char*> argv;
        std::size_t length;
    };
    const Case cases[] = {
        {{"textzine"}, 0},      {{"textzine", ""}, 1},        {{"textzine", " "}, 2},
        {{"textzine", "x"}, 2}, {{"textzine", "ab", "c"}, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(command_tail_length(static_cast<int>(c.argv.size()), c.argv.data()), c.length);
    }
}

TEST(Startup, AnyTailSkipsTheIntroAndAnEmptyOnePlaysIt) {
    for (const std::size_t tail : {0u, 1u, 2u, 40u}) {
        ScriptedPlatform platform(ScriptedPlatform::typed_ahead({0x39, 0x39, ESC}), tail);
        EXPECT_EQ(run_until_done(platform), 0);
        EXPECT_EQ(platform.count(ScriptedOp::set_graphics_mode), tail == 0 ? 1u : 0u);
        // After the intro, or at once: text mode, the cursor off, the menu, then the keys.
        const auto& e = platform.events();
        const auto text = std::find_if(
            e.begin(), e.end(), [](const auto& ev) { return ev.op == ScriptedOp::set_text_mode; });
        ASSERT_NE(text, e.end());
        EXPECT_EQ((text + 1)->op, ScriptedOp::hide_cursor);
        EXPECT_EQ(platform.keys_left(), 0u);
    }
}

TEST(Startup, TheMenuIsShownInTextModeWithTheCursorOff) {
    ScriptedPlatform platform(ScriptedPlatform::typed_ahead({}), 1);
    EXPECT_EQ(run_until_done(platform), -1);
    EXPECT_EQ(platform.video().mode, VideoMode::text);
    EXPECT_FALSE(platform.video().cursor_visible);
    EXPECT_EQ(0, std::memcmp(platform.text_screen().data(), ISSUE.main_screen, 160));
}

TEST(Startup, ADamagedAssetEndsTheReaderWithOneLine) {
    EXPECT_EQ(find_damaged_asset(ISSUE), nullptr);
    for (std::size_t i = 0; i < ISSUE.checksum_count; ++i) {
        const AssetChecksum& asset = ISSUE.checksums[i];
        std::vector<std::uint8_t> copy(asset.bytes, asset.bytes + asset.size);
        copy[copy.size() / 2] ^= 0x01;
        std::vector<AssetChecksum> sums(ISSUE.checksums, ISSUE.checksums + ISSUE.checksum_count);
        sums[i].bytes = copy.data();
        IssueAssets damaged = ISSUE;
        damaged.checksums = sums.data();
        ScriptedPlatform platform(ScriptedPlatform::typed_ahead({ESC}), 1);
        // The line it ends with, which names the asset, is the real reader's test
        // (ReaderIntegrity in the reliability suite).
        EXPECT_EQ(run_until_done(platform, damaged), 1) << asset.name;
        EXPECT_EQ(platform.keys_left(), 1u);
    }
}

} // namespace
} // namespace textzine::testing
