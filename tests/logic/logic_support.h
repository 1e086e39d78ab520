// logic_support.h -- running the magazine on the scripted back end, and reading its screen
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "content/issue.h"
#include "menu/magazine.h"
#include "menu/startup.h"
#include "platform/scripted/scripted_platform.h"

namespace textzine::issues {
extern const IssueAssets fixture;
}

namespace textzine::testing {

inline std::uint8_t char_at(const TextScreen& s, std::size_t row, std::size_t col) {
    return s[cell_offset(row, col)];
}
inline std::uint8_t attr_at(const TextScreen& s, std::size_t row, std::size_t col) {
    return s[cell_offset(row, col) + 1];
}
// The characters of columns [first, first+count) of a row, as bytes.
inline std::string row_chars(const TextScreen& s, std::size_t row, std::size_t first = 0,
                             std::size_t count = TEXT_COLUMNS) {
    std::string out;
    for (std::size_t c = first; c < first + count; ++c) {
        out.push_back(static_cast<char>(char_at(s, row, c)));
    }
    return out;
}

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

// A temporary working directory for the duration of a test.
class TemporaryDirectory {
  public:
    TemporaryDirectory() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "textzine-test-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~TemporaryDirectory() {
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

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
