// folder.cpp -- finding each file of the issue, reading it safely, and checking it
#include "press/folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>

#include "press/article.h"
#include "press/layout.h"
#include "press/screen.h"
#include "press/screen_rules.h"

namespace textzine::press {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + 32);
        }
    }
    return out;
}

std::optional<std::string> real_path(const std::string& path) {
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved)) {
        return std::nullopt;
    }
    return std::string(resolved);
}

bool has_parent_part(std::string_view path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (path.substr(start, end - start) == "..") {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// Closes a file descriptor when it goes out of scope.
struct Descriptor {
    int fd;
    explicit Descriptor(int descriptor) : fd(descriptor) {}
    Descriptor(Descriptor&& other) noexcept : fd(other.fd) { other.fd = -1; }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&&) = delete;
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// As many links as the kernel follows in one lookup.
constexpr int MAX_LINKS = 40;

int open_by_kernel(int root, const std::string& relative, int flags) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags) | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    // EAGAIN: a rename somewhere in the folder raced a ".." of a link; the kernel asks to retry.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const long fd = ::syscall(SYS_openat2, root, relative.c_str(), &how, sizeof how);
        if (fd >= 0 || errno != EAGAIN) {
            return static_cast<int>(fd);
        }
    }
    return -1;
}

// The parts still to walk, as a path.
std::string joined(const std::deque<std::string>& parts) {
    std::string path;
    for (const std::string& part : parts) {
        path += (path.empty() ? "" : "/") + part;
    }
    return path;
}

void push_parts(std::deque<std::string>& parts, std::string_view path) {
    std::vector<std::string> split;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        split.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    parts.insert(parts.begin(), split.begin(), split.end());
}

// Whether the name, whose open with O_NOFOLLOW failed with error, was a link then, but readlinkat
// found none: another process replaced it in between, and it must be looked at again.
bool swapped_since(int folder, const std::string& name, int error) {
    // ELOOP: the last part was a link when it was opened.
    if (error == ELOOP) {
        return true;
    }
    // ENOTDIR: a part on the way was a link, or is no folder at all.
    struct stat now {};
    return error == ENOTDIR && ::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
           (S_ISDIR(now.st_mode) || S_ISLNK(now.st_mode));
}

// Each component is opened with O_NOFOLLOW from the descriptor of the folder before it; a link
// is read and its target walked the same way, and ".." goes back to a descriptor already held,
// never to the kernel's idea of the parent, so nothing done meanwhile can lead the walk out.
// Where the walk would leave root, escape (when given) says where it was leading.
int open_by_component(int root, const std::string& relative, int flags, Escape* escape) {
    std::vector<Descriptor> walked; // the folders below root on the way; root itself is not ours
    const auto here = [&] { return walked.empty() ? root : walked.back().fd; };
    std::deque<std::string> parts;
    push_parts(parts, relative);
    int links = 0;
    while (!parts.empty()) {
        const std::string part = parts.front();
        parts.pop_front();
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            if (walked.empty()) {
                if (escape != nullptr) {
                    *escape = {false, ".." + (parts.empty() ? "" : "/" + joined(parts))};
                }
                errno = EXDEV;
                return -1;
            }
            walked.pop_back();
            continue;
        }
        const bool last = parts.empty();
        const int fd = ::openat(here(), part.c_str(),
                                (last ? flags : O_PATH | O_DIRECTORY) | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            if (last) {
                return fd;
            }
            walked.emplace_back(fd);
            continue;
        }
        const int error = errno;
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlinkat(here(), part.c_str(), target.data(), target.size());
        if (length < 0 && errno == EINVAL && swapped_since(here(), part, error) &&
            ++links <= MAX_LINKS) {
            parts.push_front(part); // no link any more, but it was one: look again
            continue;
        }
        if (length < 0) {
            errno = error; // not a link: the open's own failure
            return -1;
        }
        if (++links > MAX_LINKS) {
            errno = ELOOP;
            return -1;
        }
        target.resize(static_cast<std::size_t>(length));
        if (target.starts_with('/')) {
            if (escape != nullptr) {
                *escape = {true, target + (parts.empty() ? "" : "/" + joined(parts))};
            }
            errno = EXDEV;
            return -1;
        }
        push_parts(parts, target);
    }
    // The path ended at a folder ("", "." or ".." last).
    return ::openat(here(), ".", flags | O_CLOEXEC);
}

// Whether the files in the folder may be opened: a folder that may be listed but not entered
// would fail every one of them the same way. Sets errno when not.
bool can_enter(int folder) {
    return ::faccessat(folder, ".", X_OK, AT_EACCESS) == 0;
}

std::string size_text(std::size_t bytes) {
    return bytes % (1u << 20) == 0 ? std::to_string(bytes >> 20) + " MiB"
                                   : std::to_string(bytes) + " bytes";
}

} // namespace

int open_beneath(int root, const std::string& relative, int flags, Lookup lookup, Escape* escape) {
    if (lookup == Lookup::kernel) {
        const int fd = open_by_kernel(root, relative, flags);
        // ENOSYS: a kernel before 5.6; EPERM: a system call filter that does not know openat2.
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM && (errno != EXDEV || !escape))) {
            return fd;
        }
    }
    return open_by_component(root, relative, flags, escape);
}

std::optional<IssueFolder> IssueFolder::open(const std::string& given, std::string& reason) {
    IssueFolder folder;
    folder.given_ = given;
    while (folder.given_.size() > 1 && folder.given_.back() == '/') {
        folder.given_.pop_back();
    }
    folder.fd_ = ::open(given.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder.fd_ < 0) {
        if (errno == ENOTDIR) {
            reason = given + ": not a folder";
        } else if (errno == ENOENT) {
            reason = given + ": " + std::strerror(errno);
        } else {
            reason = given + ": cannot read the folder: " + std::strerror(errno);
        }
        return std::nullopt;
    }
    if (!can_enter(folder.fd_)) {
        reason = given + ": cannot read the folder: " + std::strerror(errno);
        return std::nullopt;
    }
    const auto root = real_path(given);
    folder.root_ = root ? *root : folder.given_;
    return folder;
}

IssueFolder::IssueFolder(IssueFolder&& other) noexcept
    : given_(std::move(other.given_)), root_(std::move(other.root_)), fd_(other.fd_) {
    other.fd_ = -1;
}

IssueFolder& IssueFolder::operator=(IssueFolder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        given_ = std::move(other.given_);
        root_ = std::move(other.root_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

IssueFolder::~IssueFolder() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::string IssueFolder::base_name() const {
    const std::size_t slash = root_.find_last_of('/');
    return slash == std::string::npos ? root_ : root_.substr(slash + 1);
}

std::optional<std::vector<std::string>> IssueFolder::list(const std::string& subfolder, int& error,
                                                          std::string& refusal) const {
    Escape escape;
    const int fd = open_beneath(fd_, subfolder, O_RDONLY | O_DIRECTORY, Lookup::kernel, &escape);
    if (fd < 0) {
        error = errno;
        if (error == EXDEV) {
            refusal = this->refusal(escape);
        }
        return std::nullopt;
    }
    if (!can_enter(fd)) {
        error = errno;
        ::close(fd);
        return std::nullopt;
    }
    // The listing owns the descriptor from here on.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), ::closedir);
    if (!dir) {
        error = errno;
        ::close(fd);
        return std::nullopt;
    }
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    if (errno != 0) {
        error = errno;
        return std::nullopt;
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string IssueFolder::refusal(const Escape& escape) const {
    // Where the link leads, for the message only: nothing is opened there. The path is resolved
    // from where the walk left the folder, never again through the names inside it.
    const auto resolved = real_path(escape.absolute ? escape.path : root_ + "/" + escape.path);
    const bool inside = resolved && (*resolved == root_ || resolved->starts_with(root_ + "/"));
    if (inside && escape.absolute) {
        return "refused: an absolute symbolic link; a link inside the issue folder must be "
               "relative";
    }
    if (inside) {
        return "refused: a symbolic link climbs out of the issue folder and back in; a link "
               "inside the issue folder must stay inside it";
    }
    return "refused: a symbolic link leads out of the issue folder" +
           (resolved ? ", to " + *resolved : std::string());
}

namespace {

// The bytes of an open file (closed here), which must be a regular file of at most limit bytes;
// a descriptor below 0 is a file that could not be opened.
std::optional<Bytes> read_opened(int fd, std::size_t limit, FileReport& report) {
    if (fd < 0) {
        report.whole_file(std::string("cannot read: ") + std::strerror(errno));
        return std::nullopt;
    }
    const Descriptor closer(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        report.whole_file("not a regular file");
        return std::nullopt;
    }
    if (static_cast<std::size_t>(info.st_size) > limit) {
        report.whole_file("the file is " + std::to_string(info.st_size) +
                          " bytes; the limit for this kind of file is " + size_text(limit));
        return std::nullopt;
    }
    // The size may change while reading; never read past the limit all the same.
    Bytes bytes(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t have = 0;
    while (true) {
        if (have == bytes.size()) {
            if (bytes.size() > limit) {
                report.whole_file("the file grew past the limit of " + size_text(limit) +
                                  " while it was read");
                return std::nullopt;
            }
            bytes.resize(std::min(bytes.size() * 2, limit + 1));
        }
        const ssize_t got = ::read(fd, bytes.data() + have, bytes.size() - have);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            report.whole_file(std::string("cannot read: ") + std::strerror(errno));
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        have += static_cast<std::size_t>(got);
    }
    bytes.resize(have);
    return bytes;
}

} // namespace

std::optional<Bytes> IssueFolder::read(const std::string& relative, std::size_t limit,
                                       FileReport& report, const std::string& what) const {
    if (relative.empty() || relative.front() == '/' || has_parent_part(relative)) {
        report.whole_file("refused: the path leads out of the issue folder");
        return std::nullopt;
    }
    // O_NONBLOCK: a FIFO put in the folder must not hang the press; it is refused below.
    Escape escape;
    const int fd =
        open_beneath(fd_, relative, O_RDONLY | O_NONBLOCK | O_NOCTTY, Lookup::kernel, &escape);
    if (fd < 0 && errno == EXDEV) {
        report.whole_file(refusal(escape));
        return std::nullopt;
    }
    if (fd < 0 && errno == ENOENT && !what.empty()) {
        report.whole_file("missing: " + what);
        return std::nullopt;
    }
    return read_opened(fd, limit, report);
}

std::optional<Bytes> read_regular_file(const std::string& path, std::size_t limit,
                                       FileReport& report) {
    // O_NONBLOCK: a FIFO named here must not hang the press; it is refused as no regular file.
    return read_opened(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC), limit,
                       report);
}

namespace {

// The subfolders whose listings pick each asset's form. A missing one leaves its assets missing;
// a link out of the folder is refused once, for the subfolder; one that cannot be read at all
// makes the folder unreadable.
struct Subfolder {
    std::string name;
    std::vector<std::string> names; // empty when missing
    bool refused = false;
};

// The one file that holds an asset, given in one of several forms; reports none or several.
std::optional<std::string> pick_form(const IssueFolder& folder, Report& report,
                                     const Subfolder& subfolder, std::string_view base,
                                     const std::vector<std::string_view>& endings,
                                     const std::string& what) {
    if (subfolder.refused) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (const std::string& name : subfolder.names) {
        for (std::string_view ending : endings) {
            if (lower(name) == std::string(base) + std::string(ending)) {
                names.push_back(name);
            }
        }
    }
    const std::string stem = subfolder.name + "/" + std::string(base);
    if (names.empty()) {
        std::string forms;
        for (std::string_view ending : endings) {
            forms += (forms.empty() ? "" : ", ") + std::string(ending);
        }
        FileReport(report, folder.label(stem)).whole_file("missing: " + what + " (" + forms + ")");
        return std::nullopt;
    }
    if (names.size() > 1) {
        std::string list;
        for (const std::string& name : names) {
            list += (list.empty() ? "" : ", ") + name;
        }
        FileReport(report, folder.label(subfolder.name + "/" + names[0]))
            .whole_file(what + " is given in more than one form (" + list + "); keep one");
        return std::nullopt;
    }
    return subfolder.name + "/" + names[0];
}

struct LoadedScreen {
    std::string relative; // the file read, once a form was picked
    ParsedScreen screen;
    std::unique_ptr<FileReport> report;
    bool ok = false;
};

LoadedScreen load_screen(const IssueFolder& folder, Report& report, const Subfolder& screens,
                         const ScreenShape& shape) {
    LoadedScreen loaded;
    std::vector<std::string_view> endings;
    for (const ScreenFormName& form : SCREEN_FORMS) {
        endings.push_back(form.extension);
    }
    const auto relative = pick_form(folder, report, screens, shape.name, endings,
                                    "the " + std::string(shape.name) + " screen");
    if (!relative) {
        return loaded;
    }
    loaded.relative = *relative;
    loaded.report = std::make_unique<FileReport>(report, folder.label(*relative));
    const auto bytes = folder.read(*relative, MAX_TEXT_FILE_BYTES, *loaded.report);
    if (!bytes) {
        return loaded;
    }
    loaded.screen = parse_screen(*screen_form_of(*relative), *bytes, shape.rows, *loaded.report);
    loaded.ok = loaded.screen.rows == shape.rows;
    return loaded;
}

} // namespace

LoadResult load_issue(const IssueFolder& folder) {
    LoadResult result;
    Report& report = result.report;
    Issue issue;
    bool complete = true;

    Subfolder screen_folder{"screens", {}, false};
    Subfolder article_folder{"articles", {}, false};
    Subfolder picture_folder{"pictures", {}, false};
    for (Subfolder* each : {&screen_folder, &article_folder, &picture_folder}) {
        Subfolder& subfolder = *each;
        // A name added to the listing may change which form is picked.
        result.inputs.push_back(subfolder.name);
        int error = 0;
        std::string refusal;
        if (auto names = folder.list(subfolder.name, error, refusal)) {
            subfolder.names = std::move(*names);
        } else if (error == EXDEV) {
            subfolder.refused = true;
            FileReport(report, folder.label(subfolder.name)).whole_file(refusal);
        } else if (error != ENOENT) {
            result.unreadable =
                folder.label(subfolder.name) + ": cannot read the folder: " + std::strerror(error);
            result.report = Report();
            return result;
        }
    }

    std::array<LoadedScreen, 4> screens;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        screens[i] = load_screen(folder, report, screen_folder, SCREEN_SHAPES[i]);
        if (!screens[i].relative.empty()) {
            result.inputs.push_back(screens[i].relative);
        }
    }
    const auto target = [&](ScreenKind kind) {
        LoadedScreen& s = screens[static_cast<std::size_t>(kind)];
        return ScreenToCheck{s.ok ? &s.screen : nullptr, s.report.get()};
    };
    check_menu_screens(target(ScreenKind::main), target(ScreenKind::footer),
                       target(ScreenKind::boxes));
    for (const LoadedScreen& s : screens) {
        complete = complete && s.ok;
    }
    issue.main_screen = screens[static_cast<std::size_t>(ScreenKind::main)].screen.cells;
    issue.footer_strip = screens[static_cast<std::size_t>(ScreenKind::footer)].screen.cells;
    issue.boxes_screen = screens[static_cast<std::size_t>(ScreenKind::boxes)].screen.cells;
    issue.hidden_screen = screens[static_cast<std::size_t>(ScreenKind::hidden)].screen.cells;
    const LoadedScreen& hidden = screens[static_cast<std::size_t>(ScreenKind::hidden)];
    bool hidden_screen_ice = hidden.screen.ice_colours;
    // Whether issue.ini says what bit 7 of the hidden screen means; without readable settings
    // that is not known yet, and no note is made.
    bool bit7_settled = true;
    bool settings_valid = false;

    {
        FileReport ini_report(report, folder.label("issue.ini"));
        const auto bytes =
            folder.read("issue.ini", MAX_TEXT_FILE_BYTES, ini_report, "the settings (issue.ini)");
        result.inputs.emplace_back("issue.ini");
        std::optional<IssueIni> ini;
        if (bytes) {
            ini = read_issue_ini(*bytes, package_name_from_folder(folder.base_name()), ini_report);
            // What was read is listed even where the rest of the file breaks a rule.
            issue.settings = ini->settings;
            result.found.settings_read = true;
            result.found.settings_missing = ini->missing;
            result.found.settings_broken = ini->broken;
        }
        const IssueSettings* settings = ini && ini->keeps_rules ? &ini->settings : nullptr;
        complete = complete && settings != nullptr;
        settings_valid = settings != nullptr;
        result.found.settings = settings != nullptr;
        if (settings) {
            bit7_settled = settings->hidden_screen_ice.has_value();
            if (bit7_settled && *settings->hidden_screen_ice) {
                hidden_screen_ice = true;
            } else if (bit7_settled && hidden_screen_ice && hidden.report) {
                hidden.report->whole_file("the file says iCE colours, but issue.ini sets "
                                          "hidden_screen_ice = false: keep one of the two");
            }
        }
    }
    issue.hidden_screen_ice = hidden_screen_ice;
    if (const auto form = screen_form_of(hidden.relative); form && !bit7_settled) {
        note_blinking_cells(target(ScreenKind::hidden), hidden_screen_ice,
                            ice_marking(*form) +
                                " or set hidden_screen_ice = true in issue.ini; "
                                "hidden_screen_ice = false says the blink is meant");
    }

    // A screen keeps its rules when nothing was said against it, the menu's rules included.
    for (std::size_t i = 0; i < screens.size(); ++i) {
        result.found.screens[i] = {screens[i].relative,
                                   screens[i].ok && screens[i].report->errors() == 0};
    }

    for (std::size_t n = 0; n < ARTICLES; ++n) {
        const auto relative =
            pick_form(folder, report, article_folder, article_name(n), {".txt", ".asc", ".nfo"},
                      "the article of section " + std::to_string(article_section(n)) + ", entry " +
                          std::to_string(article_entry(n)));
        if (!relative) {
            complete = false;
            continue;
        }
        FileReport file_report(report, folder.label(*relative));
        const auto bytes = folder.read(*relative, MAX_TEXT_FILE_BYTES, file_report);
        result.inputs.push_back(*relative);
        const ArticleForm form =
            lower(*relative).ends_with(".txt") ? ArticleForm::utf8 : ArticleForm::cp437;
        const auto text = bytes ? parse_article(form, *bytes, file_report) : std::nullopt;
        complete = complete && text.has_value();
        result.found.articles[n] = {*relative, text.has_value()};
        if (text) {
            issue.articles[n] = *text;
        }
    }

    for (std::size_t p = 0; p < PICTURES; ++p) {
        const auto relative = pick_form(folder, report, picture_folder, std::to_string(p + 1),
                                        {".png"}, "picture " + std::to_string(p + 1));
        if (!relative) {
            complete = false;
            continue;
        }
        FileReport file_report(report, folder.label(*relative));
        const auto bytes = folder.read(*relative, MAX_PICTURE_FILE_BYTES, file_report);
        result.inputs.push_back(*relative);
        const auto picture = bytes ? parse_picture(*bytes, file_report) : std::nullopt;
        complete = complete && picture.has_value();
        result.found.pictures[p] = {*relative, picture.has_value()};
        if (picture) {
            // Without readable settings it is not known whether a bright index 0 is meant.
            note_intro_colours(*picture, p + 1, issue.settings.bright_index0 || !settings_valid,
                               file_report);
            issue.pictures[p] = *picture;
        }
    }

    if (complete && !report.has_breaches()) {
        result.issue = issue;
    }
    result.parts = std::move(issue);
    return result;
}

} // namespace textzine::press
