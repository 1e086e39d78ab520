// folder.cpp -- finding each file of the issue, reading it safely, and checking it
#include "press/folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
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
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { ::close(fd); }
};

std::string size_text(std::size_t bytes) {
    return bytes % (1u << 20) == 0 ? std::to_string(bytes >> 20) + " MiB"
                                   : std::to_string(bytes) + " bytes";
}

} // namespace

std::optional<IssueFolder> IssueFolder::open(const std::string& given, std::string& reason) {
    IssueFolder folder;
    folder.given_ = given;
    while (folder.given_.size() > 1 && folder.given_.back() == '/') {
        folder.given_.pop_back();
    }
    struct stat info {};
    if (::stat(given.c_str(), &info) != 0) {
        reason = given + ": " + std::strerror(errno);
        return std::nullopt;
    }
    if (!S_ISDIR(info.st_mode)) {
        reason = given + ": not a folder";
        return std::nullopt;
    }
    const auto root = real_path(given);
    if (!root) {
        reason = given + ": " + std::strerror(errno);
        return std::nullopt;
    }
    folder.root_ = *root;
    return folder;
}

std::string IssueFolder::base_name() const {
    const std::size_t slash = root_.find_last_of('/');
    return slash == std::string::npos ? root_ : root_.substr(slash + 1);
}

std::vector<std::string> IssueFolder::find(std::string_view subfolder, std::string_view base,
                                           const std::vector<std::string_view>& endings) const {
    std::vector<std::string> names;
    const std::string path = root_ + "/" + std::string(subfolder);
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), ::closedir);
    if (!dir) {
        return names;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = lower(entry->d_name);
        for (std::string_view ending : endings) {
            if (name == std::string(base) + std::string(ending)) {
                names.emplace_back(entry->d_name);
            }
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<Bytes> IssueFolder::read(const std::string& relative, std::size_t limit,
                                       FileReport& report) const {
    if (relative.empty() || relative.front() == '/' || has_parent_part(relative)) {
        report.whole_file("refused: the path leads out of the issue folder");
        return std::nullopt;
    }
    const std::string path = root_ + "/" + relative;
    const auto resolved = real_path(path);
    if (!resolved) {
        report.whole_file(std::string("cannot read: ") + std::strerror(errno));
        return std::nullopt;
    }
    if (!resolved->starts_with(root_ + "/")) {
        report.whole_file("refused: a symbolic link leads out of the issue folder, to " +
                          *resolved);
        return std::nullopt;
    }
    // O_NONBLOCK: a FIFO put in the folder must not hang the press; it is refused below.
    const int fd = ::open(resolved->c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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

namespace {

// The one file that holds an asset, given in one of several forms; reports none or several.
std::optional<std::string> pick_form(const IssueFolder& folder, Report& report,
                                     std::string_view subfolder, std::string_view base,
                                     const std::vector<std::string_view>& endings,
                                     const std::string& what) {
    const std::vector<std::string> names = folder.find(subfolder, base, endings);
    const std::string stem = std::string(subfolder) + "/" + std::string(base);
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
        FileReport(report, folder.label(std::string(subfolder) + "/" + names[0]))
            .whole_file(what + " is given in more than one form (" + list + "); keep one");
        return std::nullopt;
    }
    return std::string(subfolder) + "/" + names[0];
}

std::optional<ScreenForm> form_of(const std::string& relative) {
    const std::string name = lower(relative);
    for (const ScreenFormName& form : SCREEN_FORMS) {
        if (name.ends_with(form.extension)) {
            return form.form;
        }
    }
    return std::nullopt;
}

struct LoadedScreen {
    ParsedScreen screen;
    std::unique_ptr<FileReport> report;
    bool ok = false;
};

LoadedScreen load_screen(const IssueFolder& folder, Report& report, const ScreenShape& shape) {
    LoadedScreen loaded;
    std::vector<std::string_view> endings;
    for (const ScreenFormName& form : SCREEN_FORMS) {
        endings.push_back(form.extension);
    }
    const auto relative = pick_form(folder, report, "screens", shape.name, endings,
                                    "the " + std::string(shape.name) + " screen");
    if (!relative) {
        return loaded;
    }
    loaded.report = std::make_unique<FileReport>(report, folder.label(*relative));
    const auto bytes = folder.read(*relative, MAX_TEXT_FILE_BYTES, *loaded.report);
    if (!bytes) {
        return loaded;
    }
    loaded.screen = parse_screen(*form_of(*relative), *bytes, shape.rows, *loaded.report);
    loaded.ok = loaded.screen.rows == shape.rows;
    return loaded;
}

} // namespace

LoadResult load_issue(const IssueFolder& folder) {
    LoadResult result;
    Report& report = result.report;
    Issue issue;
    bool complete = true;

    std::array<LoadedScreen, 4> screens;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        screens[i] = load_screen(folder, report, SCREEN_SHAPES[i]);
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
    if (complete) {
        issue.main_screen = screens[static_cast<std::size_t>(ScreenKind::main)].screen.cells;
        issue.footer_strip = screens[static_cast<std::size_t>(ScreenKind::footer)].screen.cells;
        issue.boxes_screen = screens[static_cast<std::size_t>(ScreenKind::boxes)].screen.cells;
        issue.hidden_screen = screens[static_cast<std::size_t>(ScreenKind::hidden)].screen.cells;
    }

    {
        FileReport ini_report(report, folder.label("issue.ini"));
        const auto bytes = folder.read("issue.ini", MAX_TEXT_FILE_BYTES, ini_report);
        const auto settings =
            bytes
                ? parse_issue_ini(*bytes, package_name_from_folder(folder.base_name()), ini_report)
                : std::nullopt;
        complete = complete && settings.has_value();
        if (settings) {
            issue.settings = *settings;
        }
    }

    for (std::size_t n = 0; n < ARTICLES; ++n) {
        const auto relative =
            pick_form(folder, report, "articles", article_name(n), {".txt", ".asc", ".nfo"},
                      "the article of section " + std::to_string(article_section(n)) + ", entry " +
                          std::to_string(article_entry(n)));
        if (!relative) {
            complete = false;
            continue;
        }
        FileReport file_report(report, folder.label(*relative));
        const auto bytes = folder.read(*relative, MAX_TEXT_FILE_BYTES, file_report);
        const ArticleForm form =
            lower(*relative).ends_with(".txt") ? ArticleForm::utf8 : ArticleForm::cp437;
        const auto text = bytes ? parse_article(form, *bytes, file_report) : std::nullopt;
        complete = complete && text.has_value();
        if (text) {
            issue.articles[n] = *text;
        }
    }

    for (std::size_t p = 0; p < PICTURES; ++p) {
        const auto relative = pick_form(folder, report, "pictures", std::to_string(p + 1), {".png"},
                                        "picture " + std::to_string(p + 1));
        if (!relative) {
            complete = false;
            continue;
        }
        FileReport file_report(report, folder.label(*relative));
        const auto bytes = folder.read(*relative, MAX_PICTURE_FILE_BYTES, file_report);
        const auto picture = bytes ? parse_picture(*bytes, file_report) : std::nullopt;
        complete = complete && picture.has_value();
        if (picture) {
            issue.pictures[p] = *picture;
        }
    }

    if (complete && report.empty()) {
        result.issue = std::move(issue);
    }
    return result;
}

} // namespace textzine::press
