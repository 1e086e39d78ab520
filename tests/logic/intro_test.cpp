// intro_test.cpp -- the intro's steps, waits, blocks and type-ahead on the scripted back end
#include <gtest/gtest.h>

#include <cstring>

#include "intro/intro.h"
#include "logic_support.h"

namespace textzine::testing {
namespace {

using namespace scan;
const IssueAssets& ISSUE = issues::fixture;
constexpr std::uint64_t LATER = 1'000'000; // a frame that no part of the intro reaches

std::vector<ScriptedOp> ops_of(const ScriptedPlatform& p) {
    std::vector<ScriptedOp> ops;
    for (const ScriptedEvent& e : p.events()) {
        ops.push_back(e.op);
    }
    return ops;
}

TEST(Intro, StepsAndWaitsComeInTheirOrder) {
    ScriptedPlatform platform({{0x39, LATER}, {0x39, LATER + 1}}, 0);
    run_intro(platform, ISSUE);
    using enum ScriptedOp;
    std::vector<ScriptedOp> expected = {set_graphics_mode, load_palette, wait_vertical_retrace};
    expected.insert(expected.end(), 160, wait_vertical_retrace);
    for (ScriptedOp op : {read_key, wait_vertical_retrace, blank_display, load_palette,
                          unblank_display, read_key}) {
        expected.push_back(op);
    }
    expected.insert(expected.end(), 160, wait_vertical_retrace);
    EXPECT_EQ(ops_of(platform), expected);
    EXPECT_EQ(platform.count(wait_vertical_retrace), 161u + 1u + 160u);
}

TEST(Intro, RevealsPictureOneBlockByBlockUnderItsOwnPalette) {
    ScriptedPlatform platform({{0x39, LATER}, {0x39, LATER + 1}}, 0);
    platform.record_graphics_snapshots(true);
    run_intro(platform, ISSUE);
    const auto& shots = platform.snapshots();
    ASSERT_EQ(shots.size(), 322u);
    const std::uint8_t* first = ISSUE.pictures[0];
    const std::uint8_t* second = ISSUE.pictures[1];
    // The first wait: nothing drawn yet, picture 1's palette already loaded.
    EXPECT_TRUE(
        std::all_of(shots[0].pixels.begin(), shots[0].pixels.end(), [](auto v) { return v == 0; }));
    EXPECT_EQ(0, std::memcmp(shots[0].palette.data(), first, PALETTE_BYTES));
    // After block k's wait, exactly blocks 0..k show picture 1; everything else is index 0.
    for (std::size_t k = 0; k < INTRO_BLOCKS; ++k) {
        const auto& px = shots[1 + k].pixels;
        for (std::size_t n = 0; n < GRAPHICS_PIXELS; ++n) {
            const std::size_t block = (n / GRAPHICS_WIDTH / 20) * 16 + (n % GRAPHICS_WIDTH) / 20;
            const std::uint8_t expected = block <= k ? first[PICTURE_PALETTE_BYTES + n] : 0;
            ASSERT_EQ(px[n], expected) << "pixel " << n << " after block " << k;
        }
        EXPECT_TRUE(shots[1 + k].display_on);
    }
    // The wait before the swap still shows picture 1 whole; after it, picture 2 then the wipe.
    EXPECT_EQ(
        0, std::memcmp(shots[161].pixels.data(), first + PICTURE_PALETTE_BYTES, GRAPHICS_PIXELS));
    for (std::size_t k = 0; k < INTRO_BLOCKS; ++k) {
        const auto& shot = shots[162 + k];
        EXPECT_EQ(0, std::memcmp(shot.palette.data(), second, PALETTE_BYTES));
        for (std::size_t n = 0; n < GRAPHICS_PIXELS; ++n) {
            const std::size_t block = (n / GRAPHICS_WIDTH / 20) * 16 + (n % GRAPHICS_WIDTH) / 20;
            const std::uint8_t expected = block <= k ? 0 : second[PICTURE_PALETTE_BYTES + n];
            ASSERT_EQ(shot.pixels[n], expected) << "pixel " << n << " after wiping block " << k;
        }
    }
}

TEST(Intro, BlockWalkStartsAndEndsWhereTheGridSays) {
    EXPECT_EQ(intro_block_offset(0), 0u);
    EXPECT_EQ(intro_block_offset(15), 300u);
    EXPECT_EQ(intro_block_offset(16), 6400u);
    EXPECT_EQ(intro_block_offset(159) + 19 * GRAPHICS_WIDTH + 19, 63999u);
}

TEST(Intro, TheDisplayIsOffFromTheSwapToTheUnblank) {
    ScriptedPlatform platform({{0x39, LATER}, {0x39, LATER + 1}}, 0);
    run_intro(platform, ISSUE);
    const auto& events = platform.events();
    const auto blank = std::find_if(events.begin(), events.end(), [](const auto& e) {
        return e.op == ScriptedOp::blank_display;
    });
    ASSERT_NE(blank, events.end());
    // Off at the start of a retrace, and back on before anything else waits or reads.
    EXPECT_EQ((blank - 1)->op, ScriptedOp::wait_vertical_retrace);
    EXPECT_EQ((blank + 1)->op, ScriptedOp::load_palette);
    EXPECT_EQ((blank + 2)->op, ScriptedOp::unblank_display);
    EXPECT_EQ(blank->frame, (blank + 2)->frame);
}

struct TypeAheadCase {
    const char* name;
    std::vector<ScriptedKey> keys;
    std::uint64_t first_read_at;  // frame at which the intro's first key is read
    std::uint64_t second_read_at; // and its second
};

class IntroTypeAhead : public ::testing::TestWithParam<TypeAheadCase> {};

TEST_P(IntroTypeAhead, KeysNeverShortenTheIntroAndAreTakenInOrder) {
    ScriptedPlatform platform(GetParam().keys, 0);
    run_intro(platform, ISSUE);
    std::vector<std::uint64_t> reads;
    for (const ScriptedEvent& e : platform.events()) {
        if (e.op == ScriptedOp::read_key) {
            reads.push_back(e.frame);
        }
    }
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0], GetParam().first_read_at);
    EXPECT_EQ(reads[1], GetParam().second_read_at);
    EXPECT_EQ(platform.count(ScriptedOp::wait_vertical_retrace), 322u);
}

INSTANTIATE_TEST_SUITE_P(
    Intro, IntroTypeAhead,
    ::testing::Values(
        // A key during the reveal is read the moment the reveal ends.
        TypeAheadCase{"one_key_during_the_reveal", {{0x1C, 10}, {0x39, 500}}, 161, 500},
        // Two keys during the reveal: picture 2 is shown and the wipe starts at once.
        TypeAheadCase{"two_keys_during_the_reveal", {{0x1C, 10}, {0x01, 20}}, 161, 162},
        TypeAheadCase{"keys_typed_before_the_start", {{0x39, 0}, {0x39, 0}}, 161, 162},
        TypeAheadCase{"keys_after_the_reveal", {{0x39, 300}, {0x39, 400}}, 300, 400}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(Intro, EscDuringTheWipeEndsTheProgramOnceTheMenuIsDrawn) {
    ScriptedPlatform platform({{0x39, 5}, {0x39, 170}, {ESC, 200}}, 0);
    EXPECT_EQ(run_until_done(platform), 0);
    const auto& events = platform.events();
    // The wipe runs to its end; start-up then draws the menu and reads Esc first.
    ASSERT_GE(events.size(), 4u);
    const auto esc = std::find_if(events.begin(), events.end(), [](const auto& e) {
        return e.op == ScriptedOp::read_key && e.detail == ESC;
    });
    ASSERT_NE(esc, events.end());
    EXPECT_EQ(
        std::count_if(events.begin(), esc,
                      [](const auto& e) { return e.op == ScriptedOp::wait_vertical_retrace; }),
        322);
    EXPECT_EQ((esc - 2)->op, ScriptedOp::set_text_mode);
    EXPECT_EQ((esc - 1)->op, ScriptedOp::hide_cursor);
    EXPECT_EQ((esc + 1)->op, ScriptedOp::set_text_mode);
}

} // namespace
} // namespace textzine::testing
