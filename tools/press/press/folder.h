// folder.h -- reading an issue folder safely, and the issue it holds
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/issue.h"
#include "press/bytes.h"
#include "press/issue_ini.h"
#include "press/messages.h"
#include "press/picture.h"

namespace textzine::press {

inline constexpr std::size_t MAX_TEXT_FILE_BYTES = 1u << 20; // screens, articles, issue.ini
inline constexpr std::size_t MAX_PICTURE_FILE_BYTES = 16u << 20;

// An issue folder as the user named it. Files are read only from inside it: a path with a ".."
// part, or one whose symbolic links lead outside the folder, is refused.
class IssueFolder {
  public:
    // Fails (with a one-line reason) when the folder does not exist or is not a folder.
    static std::optional<IssueFolder> open(const std::string& given, std::string& reason);

    // The names in a subfolder that are base followed by one of the endings, compared without
    // regard to case; empty when the subfolder is missing.
    std::vector<std::string> find(std::string_view subfolder, std::string_view base,
                                  const std::vector<std::string_view>& endings) const;

    // The file's bytes; a refused, unreadable or too large file is reported and gives nothing.
    std::optional<Bytes> read(const std::string& relative, std::size_t limit,
                              FileReport& report) const;

    // The name messages use: the folder as given, then the path inside it.
    std::string label(const std::string& relative) const { return given_ + "/" + relative; }
    // The folder's own name, resolved ("." becomes the folder's real name).
    std::string base_name() const;

  private:
    std::string given_;
    std::string root_; // the folder's real path
};

struct Issue {
    Bytes main_screen;   // 4000 bytes
    Bytes footer_strip;  // 480 bytes
    Bytes boxes_screen;  // 80x7: the five item boxes side by side
    Bytes hidden_screen; // 4000 bytes, as drawn: the press scrambles it only when it writes
    IssueSettings settings;
    std::array<Bytes, ARTICLES> articles; // record text, L bytes each
    std::array<Picture, PICTURES> pictures;
};

struct LoadResult {
    std::optional<Issue> issue; // set only when the folder keeps every rule
    Report report;
};

// Reads and checks the whole folder, reporting every breach.
LoadResult load_issue(const IssueFolder& folder);

} // namespace textzine::press
