// logic_support.h -- running the magazine on the scripted back end, on records made to measure
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "content/issue.h"
#include "magazine/magazine.h"
#include "menu/startup.h"
#include "platform/scripted/scripted_platform.h"
#include "support/text_screen.h"

namespace textzine::issues {
extern const IssueAssets fixture;
}

namespace textzine::testing {

// An article record of the given number of lines, each line "line NNN" from column 1, blank
// columns 0 and 79, with room for the 14 bytes of fill after it.
inline std::vector<std::uint8_t> make_record(std::size_t lines) {
    const std::size_t length = lines * ARTICLE_LINE_BYTES;
    std::vector<std::uint8_t> record(2 + length + 14, 0);
    record[0] = static_cast<std::uint8_t>(length & 0xFF);
    record[1] = static_cast<std::uint8_t>(length >> 8);
    for (std::size_t i = 0; i < lines; ++i) {
        std::uint8_t* line = record.data() + 2 + i * ARTICLE_LINE_BYTES;
        std::fill(line, line + ARTICLE_LINE_BYTES, std::uint8_t{0x20});
        const std::string text = "line " + std::string(3 - std::to_string(i).size(), '0') +
                                 std::to_string(i) + " " +
                                 std::string(60, static_cast<char>('a' + i % 26));
        std::copy(text.begin(), text.end(), line + 1);
    }
    return record;
}

// Runs the real start-up until the keys run out or the process ends; yields the exit code, or
// -1 when the keys ran out first.
inline int run_until_done(ScriptedPlatform& platform, const IssueAssets& issue = issues::fixture) {
    try {
        start_up(platform, issue);
    } catch (const ProcessEnded& ended) {
        return ended.exit_code;
    } catch (const KeysExhausted&) {
        return -1;
    }
}

} // namespace textzine::testing
