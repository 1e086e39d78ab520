// hidden_screen_test.cpp -- the four-key sequence and the screen it shows
#include <gtest/gtest.h>

#include <set>

#include "logic_support.h"
#include "menu/hidden_screen.h"
#include "menu/menu.h"

namespace textzine::testing {
namespace {

using namespace scan;
const IssueAssets& ISSUE = issues::fixture;

// The keys a test names symbolically: K1-K4 are the issue's hidden sequence.
enum Sym : int { K1 = 1000, K2, K3, K4 };
ScanCode resolve(int key) {
    return key >= K1 ? ISSUE.hidden_sequence[static_cast<std::size_t>(key - K1)]
                     : static_cast<ScanCode>(key);
}

struct SequenceCase {
    const char* name;
    std::vector<int> keys; // typed on the menu; the viewer eats keys up to its Esc
    int shown;             // how many times the hidden screen appears
};

// Runs the menu loop over the keys; counts how often the hidden screen was on the screen when
// a key was read.
int count_hidden_screens(const std::vector<int>& keys) {
    std::vector<ScanCode> codes;
    for (const int key : keys) {
        codes.push_back(resolve(key));
    }
    ScriptedPlatform platform(ScriptedPlatform::typed_ahead(codes), 1);
    TextScreen hidden{};
    for (std::size_t i = 0; i < TEXT_SCREEN_BYTES; ++i) {
        hidden[i] = ISSUE.hidden_screen[i] ^ ISSUE.hidden_screen_xor;
    }
    int shown = 0;
    platform.before_each_key = [&](const ScriptedPlatform& p) {
        shown += p.video().text == hidden ? 1 : 0;
    };
    EXPECT_EQ(run_until_done(platform), -1);
    return shown;
}

class HiddenSequence : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(HiddenSequence, ShowsTheScreenExactlyWhenTheSequenceIsComplete) {
    EXPECT_EQ(count_hidden_screens(GetParam().keys), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Hidden, HiddenSequence,
    ::testing::Values(
        SequenceCase{"whole_sequence", {K1, K2, K3, K4}, 1},
        SequenceCase{"repeated_first_key", {K1, K1, K2, K3, K4}, 0},
        SequenceCase{"restart_after_a_wrong_key", {K1, K2, K1, K1, K2, K3, K4}, 1},
        SequenceCase{"arrows_between_keys", {K1, DOWN, K2, LEFT, K3, UP, K4}, 1},
        SequenceCase{
            "viewer_visit_between_keys", {K1, K2, ENTER, PGDN, K3, K4, DOWN, ESC, K3, K4}, 1},
        SequenceCase{"info_entry_redraw_between_keys", {LEFT, K1, K2, ENTER, K3, K4}, 1},
        SequenceCase{"home_breaks_it", {K1, K2, K3, HOME, K4}, 0},
        SequenceCase{"page_down_breaks_it", {K1, K2, K3, PGDN, K4}, 0},
        SequenceCase{"space_breaks_it", {K1, K2, K3, 0x39, K4}, 0},
        SequenceCase{"digit_breaks_it", {K1, K2, K3, 0x02, K4}, 0},
        SequenceCase{"function_key_breaks_it", {K1, K2, K3, 0x3B, K4}, 0},
        SequenceCase{"fourth_key_alone_after_it", {K1, K2, K3, K4, 0x39, K4}, 1},
        SequenceCase{"twice_in_a_row", {K1, K2, K3, K4, 0x39, K1, K2, K3, K4}, 2},
        SequenceCase{"wrong_order", {K4, K3, K2, K1}, 0}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(Hidden, AnyKeyLeavesItAndTheMenuComesBackAsItWas) {
    for (const ScanCode leave : {ESC, UP, RIGHT, ENTER, ScanCode{0x39}}) {
        const std::vector<ScanCode> keys = {RIGHT,
                                            DOWN,
                                            ISSUE.hidden_sequence[0],
                                            ISSUE.hidden_sequence[1],
                                            ISSUE.hidden_sequence[2],
                                            ISSUE.hidden_sequence[3],
                                            leave};
        ScriptedPlatform platform(ScriptedPlatform::typed_ahead(keys), 1);
        EXPECT_EQ(run_until_done(platform), -1) << "leaving with " << int{leave};
        // Compare with a menu drawn afresh at section 2, entry 2.
        ScriptedPlatform expected_platform({}, 1);
        Magazine expected{expected_platform, ISSUE};
        expected.menu.current_section = 2;
        expected.menu.selected_item[1] = 2;
        redraw_menu(expected);
        EXPECT_EQ(platform.text_screen(), expected_platform.text_screen());
    }
}

TEST(Hidden, IceArtIsShownWithBlinkOffAndTheMenuGetsItsBlinkBack) {
    const std::vector<ScanCode> keys = {ISSUE.hidden_sequence[0],
                                        ISSUE.hidden_sequence[1],
                                        ISSUE.hidden_sequence[2],
                                        ISSUE.hidden_sequence[3],
                                        ESC,
                                        ESC};
    struct Case {
        bool ice;
        std::vector<bool> blink_at_keys; // the video's blink as each key is read
    };
    for (const Case& c : {Case{false, {true, true, true, true, true, true}},
                          Case{true, {true, true, true, true, false, true}}}) {
        SCOPED_TRACE(c.ice ? "iCE" : "blink");
        IssueAssets issue = ISSUE;
        issue.hidden_screen_ice = c.ice;
        ScriptedPlatform platform(ScriptedPlatform::typed_ahead(keys), 1);
        std::vector<bool> blink;
        platform.before_each_key = [&](const ScriptedPlatform& p) {
            blink.push_back(p.video().blink_enabled);
        };
        EXPECT_EQ(run_until_done(platform, issue), 0);
        EXPECT_EQ(blink, c.blink_at_keys);
        EXPECT_EQ(platform.count(ScriptedOp::set_blink), c.ice ? 2u : 0u);
    }
}

// The cases above rest on the fixture's sequence being four different letter keys. The logic
// sees scan codes only; that a letter typed in either case is the same key is the back ends'
// part, which the key decoder's tests and the reader in tmux (the sequence typed in capitals)
// check.
TEST(Hidden, TheFixturesSequenceIsFourDifferentLetterKeys) {
    std::set<ScanCode> letters;
    for (char c = 'A'; c <= 'Z'; ++c) {
        letters.insert(*letter_key(c));
    }
    const std::set<ScanCode> sequence(ISSUE.hidden_sequence.begin(), ISSUE.hidden_sequence.end());
    EXPECT_EQ(sequence.size(), 4u) << "a key comes twice";
    for (const ScanCode key : sequence) {
        EXPECT_EQ(letters.count(key), 1u) << "0x" << std::hex << int{key} << " is no letter key";
    }
}

} // namespace
} // namespace textzine::testing
