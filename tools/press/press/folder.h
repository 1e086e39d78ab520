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

// How a path beneath the issue folder is looked up: by the kernel (openat2 with
// RESOLVE_BENEATH), or one component at a time by the press itself, with the same rules, where
// the kernel has no openat2.
enum class Lookup { kernel, by_component };

// Where a lookup refused with EXDEV was leading: an absolute link's target, or the path from the
// folder that climbs above it (starting with ".."), each with the rest of the path after it.
struct Escape {
    bool absolute = false;
    std::string path;
};

// Opens a path beneath the folder open as root, never leaving it at any moment of the lookup,
// whatever is renamed or linked meanwhile: symbolic links are followed only while they stay
// beneath root, so an absolute path or link, or a ".." or a link that climbs above root, fails
// with EXDEV. Gives a descriptor (close-on-exec), or -1 with errno set. Kernel lookup falls back
// to the press's own where the kernel lacks openat2.
//
// With escape, a lookup that fails with EXDEV says where it was leading. The kernel does not say
// which link it refused, so then the press's own lookup walks the path once more and records the
// link it meets: the reason is always what that walk found, never a look at the names taken
// afterwards. Where the walk meets no such link (the name was swapped back meanwhile), it opens
// the file it found instead, beneath root as ever.
int open_beneath(int root, const std::string& relative, int flags, Lookup lookup = Lookup::kernel,
                 Escape* escape = nullptr);

// An issue folder as the user named it. Files are read only from inside it, through a descriptor
// of the folder opened once: a path with a ".." part, or a symbolic link that leads outside the
// folder, is refused, even when the link is put there while the press runs.
class IssueFolder {
  public:
    // Fails (with a one-line reason) when the folder does not exist, is not a folder, or cannot
    // be read.
    static std::optional<IssueFolder> open(const std::string& given, std::string& reason);

    IssueFolder(IssueFolder&& other) noexcept;
    IssueFolder& operator=(IssueFolder&& other) noexcept;
    IssueFolder(const IssueFolder&) = delete;
    IssueFolder& operator=(const IssueFolder&) = delete;
    ~IssueFolder();

    // The names in a subfolder, sorted; or nothing, with errno's value in error: ENOENT when the
    // subfolder is missing, EXDEV when it is a link out of the folder, with why in refusal.
    std::optional<std::vector<std::string>> list(const std::string& subfolder, int& error,
                                                 std::string& refusal) const;

    // The file's bytes; a refused, unreadable or too large file is reported and gives nothing.
    // A file that is not there is reported as "missing: " and what, when what is given.
    std::optional<Bytes> read(const std::string& relative, std::size_t limit, FileReport& report,
                              const std::string& what = {}) const;

    // The name messages use: the folder as given, then the path inside it.
    std::string label(const std::string& relative) const { return given_ + "/" + relative; }
    // The path inside the folder from the folder as given, for a depfile.
    std::string path(const std::string& relative) const { return given_ + "/" + relative; }
    // The folder's own name, resolved ("." becomes the folder's real name).
    std::string base_name() const;
    // Why a path that open_beneath refused with EXDEV is refused, from where it was leading.
    std::string refusal(const Escape& escape) const;

  private:
    IssueFolder() = default;

    std::string given_;
    std::string root_; // the folder's real path, for names only: files are opened through fd_
    int fd_ = -1;
};

// The bytes of a regular file of at most limit bytes, named by the user rather than found in a
// folder; anything else is reported and gives nothing.
std::optional<Bytes> read_regular_file(const std::string& path, std::size_t limit,
                                       FileReport& report);

struct Issue {
    Bytes main_screen;   // 4000 bytes
    Bytes footer_strip;  // 480 bytes
    Bytes boxes_screen;  // 80x7: the five item boxes side by side
    Bytes hidden_screen; // 4000 bytes, as drawn: the press scrambles it only when it writes
    bool hidden_screen_ice = false; // from the screen's file or from issue.ini
    IssueSettings settings;
    std::array<Bytes, ARTICLES> articles; // record text, L bytes each
    std::array<Picture, PICTURES> pictures;
};

// What a folder holds, part by part, whether or not the whole keeps every rule: the file that
// gives each part (empty when missing), and whether it keeps its own rules, in which case its
// data is in LoadResult::parts.
struct FoundFile {
    std::string relative;
    bool ok = false;
};
struct Found {
    std::array<FoundFile, 4> screens; // in the order of SCREEN_SHAPES
    bool settings = false;            // issue.ini is there and keeps every rule
    // issue.ini is there and was read: LoadResult::parts holds each setting that keeps its rule
    // (the defaults for the rest), and these name the keys that are missing or break one.
    bool settings_read = false;
    std::vector<std::string_view> settings_missing;
    std::vector<std::string_view> settings_broken;
    std::array<FoundFile, ARTICLES> articles;
    std::array<FoundFile, PICTURES> pictures;
};

struct LoadResult {
    std::optional<Issue> issue; // set only when the folder keeps every rule
    // Every part that was found and keeps its own rules, even when the folder as a whole does not.
    Issue parts;
    Found found;
    Report report;
    // Set when a subfolder cannot be read at all: one line that names it and says why. Then
    // nothing else is checked, and the report is empty.
    std::string unreadable;
    // What the result depends on, as paths inside the folder: every file read, and every
    // subfolder whose listing picked a form.
    std::vector<std::string> inputs;
};

// Reads and checks the whole folder, reporting every breach.
LoadResult load_issue(const IssueFolder& folder);

} // namespace textzine::press
