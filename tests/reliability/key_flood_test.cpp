// key_flood_test.cpp -- 100,000 keys typed ahead: every one handled, in order, in bounded memory
//
// The keyboard buffer is KeyQueue, a fixed ring of 1,024 scan codes. When it is full a back end
// stops taking input from its host, which keeps the rest (the terminal's input buffer, tmux, the
// window system's event queue) until read_key makes room; no key is dropped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "content/issue.h"
#include "menu/startup.h"
#include "platform/key_queue.h"
#include "platform/platform.h"
#include "platform/scripted/scripted_platform.h"
#include "process_support.h"
#include "support/text_screen.h"

namespace textzine::issues {
extern const IssueAssets fixture;
}

namespace textzine::reliability {
namespace {

constexpr std::size_t FLOOD = 100'000;

TEST(KeyQueueBound, AFullQueueRefusesTheKeyAndKeepsEveryOneItHas) {
    KeyQueue queue;
    for (std::size_t i = 0; i < KeyQueue::CAPACITY; ++i) {
        ASSERT_TRUE(queue.push(static_cast<std::uint8_t>(i)));
    }
    EXPECT_TRUE(queue.full());
    EXPECT_FALSE(queue.push(0xEE));
    EXPECT_EQ(queue.size(), KeyQueue::CAPACITY);
    for (std::size_t i = 0; i < KeyQueue::CAPACITY; ++i) {
        ASSERT_EQ(queue.pop(), static_cast<std::uint8_t>(i)) << i;
    }
    EXPECT_TRUE(queue.empty());
}

// As a back end uses it: take host keys while there is room, hand them out in bursts; what the
// queue refuses stays with the host and is offered again.
TEST(KeyQueueBound, AFloodThroughTheRingArrivesWholeAndInOrder) {
    std::mt19937 random(7);
    std::vector<std::uint8_t> host(FLOOD);
    for (std::uint8_t& key : host) {
        key = static_cast<std::uint8_t>(random());
    }
    KeyQueue queue;
    std::size_t offered = 0;
    std::vector<std::uint8_t> read;
    while (read.size() < host.size()) {
        while (offered < host.size() && queue.push(host[offered])) {
            ++offered;
        }
        for (std::size_t burst = random() % 1500; burst > 0 && !queue.empty(); --burst) {
            read.push_back(queue.pop());
        }
    }
    EXPECT_EQ(read, host);
}

// The menu keys of the flood: arrows that keep to sections 1-4, so that Enter there later shows
// which entry each section holds, and whose order matters (an Up in another section, or a
// Right dropped, would leave other entries selected).
struct MenuFlood {
    std::vector<ScanCode> codes;
    std::uint8_t section = 1;
    std::array<std::uint8_t, ARTICLE_SECTIONS> entries = {1, 1, 1, 1};
};

MenuFlood menu_flood(std::size_t count) {
    MenuFlood flood;
    std::mt19937 random(2024);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t& entry = flood.entries[flood.section - 1];
        switch (random() % 4) {
        case 0:
            if (flood.section > 1) {
                flood.codes.push_back(scan::LEFT);
                --flood.section;
                break;
            }
            [[fallthrough]];
        case 1:
            if (flood.section < ARTICLE_SECTIONS) {
                flood.codes.push_back(scan::RIGHT);
                ++flood.section;
                break;
            }
            flood.codes.push_back(scan::LEFT);
            --flood.section;
            break;
        case 2:
            flood.codes.push_back(scan::UP);
            entry = entry == 1 ? ENTRIES : entry - 1;
            break;
        default:
            flood.codes.push_back(scan::DOWN);
            entry = entry == ENTRIES ? 1 : entry + 1;
            break;
        }
    }
    return flood;
}

// "S-E line 001" for the article of that section and entry: the first line shows it.
std::string first_line(std::size_t section, std::size_t entry) {
    return std::to_string(section) + "-" + std::to_string(entry) + " line 001";
}

// A child that runs the fixture on the scripted back end with count menu keys typed ahead and
// then Enter; it exits with 0 when the article of the flood's last section and entry opened
// after every key was read in order.
Outcome scripted_flood(std::size_t count) {
    Launch launch;
    launch.body = [count] {
        const MenuFlood flood = menu_flood(count);
        std::vector<ScanCode> codes = flood.codes;
        codes.push_back(scan::ENTER);
        ScriptedPlatform platform(ScriptedPlatform::typed_ahead(codes), 1);
        try {
            start_up(platform, issues::fixture);
        } catch (const KeysExhausted&) {
        }
        std::vector<ScanCode> read;
        for (const ScriptedEvent& event : platform.events()) {
            if (event.op == ScriptedOp::read_key) {
                read.push_back(static_cast<ScanCode>(event.detail));
            }
        }
        const bool in_order = read == codes;
        const bool opened = screen_row(platform.text_screen(), 1, 1, 12) ==
                            first_line(flood.section, flood.entries[flood.section - 1]);
        _exit(in_order && opened ? 0 : 1);
    };
    return run(launch);
}

TEST(KeyFlood, OnTheScriptedBackEndEveryKeyIsReadInOrder) {
    const Outcome small = scripted_flood(1'000);
    const Outcome flood = scripted_flood(FLOOD);
    EXPECT_EQ(small.status(), 0);
    EXPECT_EQ(flood.status(), 0) << "a key was lost, read out of order, or acted on wrongly";
    // The scripted back end holds its whole script and logs every operation by design; this is
    // what that costs, for the note.
    RecordProperty("peak_kib_1000_keys", std::to_string(small.peak_rss_kib));
    RecordProperty("peak_kib_100000_keys", std::to_string(flood.peak_rss_kib));
}

// The real reader under tmux: the flood is pasted into the pane at once, far faster than the
// reader takes it, so tmux and the terminal hold what the queue cannot.
TEST(KeyFlood, TheRealReaderInATerminalHandlesEveryKeyInOrderInBoundedMemory) {
    if (!find_tool("tmux")) {
        GTEST_SKIP() << "needs tmux";
    }
    const TempFolder dir;
    std::vector<std::string> command = {"/usr/bin/env", "-i"};
    for (const std::string& setting : clean_env({"TERM=screen", "TEXTZINE_DISPLAY=terminal"})) {
        command.push_back(setting);
    }
    command.insert(command.end(), {TEXTZINE_FIXTURE_READER, "skip"});
    const TmuxPane pane(command, dir.path());
    ASSERT_TRUE(pane.started());
    const auto shows = [](const std::string& text) {
        return [text](const std::string& screen) { return screen.find(text) != screen.npos; };
    };
    ASSERT_TRUE(pane.wait_for_text(shows("ONE")));
    const pid_t reader = pane.command_pid();
    const long at_start = peak_rss_kib(reader);

    const MenuFlood flood = menu_flood(FLOOD);
    std::string bytes;
    for (const ScanCode code : flood.codes) {
        bytes += code == scan::LEFT    ? "\x1b[D"
                 : code == scan::RIGHT ? "\x1b[C"
                 : code == scan::UP    ? "\x1b[A"
                                       : "\x1b[B";
    }
    pane.paste(bytes);
    // Each section's entry, from the section the flood ends in, by opening its article.
    std::uint8_t section = flood.section;
    for (std::size_t visit = 0; visit < ARTICLE_SECTIONS; ++visit) {
        SCOPED_TRACE("section " + std::to_string(section));
        pane.keys({"Enter"});
        const std::string expected = first_line(section, flood.entries[section - 1]);
        ASSERT_TRUE(pane.wait_for_text(shows(expected), 120s))
            << "expected " << expected << " after the flood, the screen shows:\n"
            << pane.text();
        pane.keys({"Escape"});
        ASSERT_TRUE(pane.wait_for_text(shows("ONE")));
        // Right, or Left from section 4 back to 1 the long way, never through section 5.
        if (section < ARTICLE_SECTIONS) {
            pane.keys({"Right"});
            ++section;
        } else {
            pane.keys({"Left", "Left", "Left"});
            section = 1;
        }
    }
    const long after = peak_rss_kib(reader);
    pane.keys({"Escape"});
    EXPECT_EQ(pane.exit_status(), 0);
    RecordProperty("peak_rss_kib_at_start", std::to_string(at_start));
    RecordProperty("peak_rss_kib_after_100000_keys", std::to_string(after));
    // 100,000 keys kept anywhere in the reader would take at least 100 KB; a queue of events
    // each would take megabytes. The reader's peak may grow only by the bytes of its reads.
    EXPECT_LT(after - at_start, 1024) << "KiB more at the peak after the flood";
}

} // namespace
} // namespace textzine::reliability
