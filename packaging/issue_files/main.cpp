// main.cpp -- textzine-issue-files: the files an issue's package carries beside its reader
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "icon.h"
#include "issue_files.h"
#include "press/folder.h"
#include "press/generate.h"
#include "text/printable.h"

namespace {

using namespace textzine;
using namespace textzine::packaging;

constexpr int EXIT_DONE = 0;
constexpr int EXIT_FAILED = 1;
// A wrong command line ends with 2 and the usage text; a well-formed command that could not do its
// work ends with 1 and the reason alone.
constexpr int EXIT_USAGE = 2;

constexpr const char* USAGE =
    "usage: textzine-issue-files issue <folder> <output folder> --manual <textzine.1>\n"
    "           --licence <LICENSE> --font-notes <README.md> --font-licence <LICENSE>\n"
    "           --maintainer <name <address>> --textzine-version <version>\n"
    "           [--depfile <file.d>]\n"
    "       textzine-issue-files gzip <file> <file.gz>\n";

// The options of the issue command, each required once.
constexpr std::string_view ISSUE_OPTIONS[] = {"--manual",     "--licence",
                                              "--font-notes", "--font-licence",
                                              "--maintainer", "--textzine-version"};
// Where to list what was read of the issue folder, for make or ninja; optional.
constexpr std::string_view DEPFILE_OPTION = "--depfile";

// pictures/2.png, shown whole after the intro: the issue's cover.
constexpr std::size_t COVER_PICTURE = 1;

// Returns the exit code, so that a caller can report and leave in one return statement. The
// message may quote an argument, hence printable().
int usage_error(const std::string& what) {
    std::cerr << "textzine-issue-files: " << printable(what) << "\n" << USAGE;
    return EXIT_USAGE;
}

int failure(const std::string& what) {
    std::cerr << "textzine-issue-files: " << printable(what) << "\n";
    return EXIT_FAILED;
}

std::optional<std::string> read_text(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (!(in && text << in.rdbuf())) {
        error = path + ": cannot read: " + std::strerror(errno);
        return std::nullopt;
    }
    return text.str();
}

// The changelog's date: SOURCE_DATE_EPOCH where the build is to be reproducible, else the time
// the folder's newest file was changed, so that the same folder always gives the same package.
// The changelog's date: SOURCE_DATE_EPOCH, or the time of the newest file the press read.
std::optional<std::int64_t> issue_date(const press::IssueFolder& folder,
                                       const std::vector<std::string>& inputs, std::string& error) {
    // A variable that is set but empty counts as unset, and the files' times decide.
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch != nullptr && *epoch != 0) {
        const std::string_view text = epoch;
        std::int64_t seconds = 0;
        // from_chars stops at the first character that is no digit, so success alone is not
        // enough: "12x" gives 12 with end at the x, and only the comparison with the text's end
        // refuses it. A leading space or plus sign is refused too.
        const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), seconds);
        if (failed != std::errc() || end != text.data() + text.size()) {
            error = "SOURCE_DATE_EPOCH must be whole seconds since 1970, not \"" +
                    std::string(text) + "\"";
            return std::nullopt;
        }
        return seconds;
    }
    // With no regular file among the inputs, the date stays at the start of 1970.
    std::int64_t newest = 0;
    for (const std::string& input : inputs) {
        struct stat info {};
        if (::stat(folder.path(input).c_str(), &info) != 0) {
            error = folder.label(input) + ": " + std::strerror(errno);
            return std::nullopt;
        }
        // An input that is not a regular file must still exist, but its time does not count: a
        // folder's time also moves when entries are added or removed, even if no file that was
        // read has changed.
        if (S_ISREG(info.st_mode)) {
            newest = std::max<std::int64_t>(newest, info.st_mtim.tv_sec);
        }
    }
    return newest;
}

int compress(const std::vector<std::string_view>& args) {
    // args[0] is the command word itself, so two paths make three arguments.
    if (args.size() != 3) {
        return usage_error("gzip needs a file and the file to write");
    }
    std::string error;
    const auto text = read_text(std::string(args[1]), error);
    if (!text) {
        return failure(error);
    }
    // write_atomically answers with an empty string on success, otherwise with the reason.
    error = press::write_atomically(std::string(args[2]), gzip(*text));
    return error.empty() ? EXIT_DONE : failure(error);
}

// Works in three stages: sort and check the arguments, load the issue and make every text and icon
// in memory, then write the set in one call. A failure before that call leaves earlier output
// files as they were, though the output folder may already have been created.
int make_issue_files(const std::vector<std::string_view>& args) {
    std::vector<std::string> places;
    // The keys are views of the command line's own characters, which last for the whole run; the
    // values are copies.
    std::map<std::string_view, std::string> options;
    for (std::size_t i = 1; i < args.size(); ++i) {
        // Paths and options may come in any order: whatever does not start with "--" and is not an
        // option's value is a path, the issue folder first and the output folder second.
        if (!args[i].starts_with("--")) {
            places.emplace_back(args[i]);
            continue;
        }
        bool known = args[i] == DEPFILE_OPTION;
        for (const std::string_view option : ISSUE_OPTIONS) {
            known = known || option == args[i];
        }
        if (!known) {
            return usage_error("unknown option " + std::string(args[i]));
        }
        // The next argument is taken as the value whatever it looks like: in "--manual --licence",
        // the second word becomes the manual's path, and --licence is later reported as missing.
        if (i + 1 == args.size() || options.contains(args[i])) {
            return usage_error(std::string(args[i]) + " needs one value, once");
        }
        options[args[i]] = args[i + 1];
        // Steps over the value, which would otherwise be read as a path or an option of its own.
        ++i;
    }
    if (places.size() != 2) {
        return usage_error("issue needs the issue folder and the output folder");
    }
    for (const std::string_view option : ISSUE_OPTIONS) {
        if (!options.contains(option)) {
            return usage_error("issue needs " + std::string(option));
        }
    }
    std::string error;
    const auto folder = press::IssueFolder::open(places[0], error);
    if (!folder) {
        return failure(error);
    }
    const press::LoadResult loaded = press::load_issue(*folder);
    // Loading fails in two ways: a file that could not be read gives one reason here, while
    // content that breaks the rules gives a report of messages and no issue.
    if (!loaded.unreadable.empty()) {
        return failure(loaded.unreadable);
    }
    if (!loaded.issue) {
        for (const press::Message& message : loaded.report.sorted()) {
            std::cerr << message.format() << "\n";
        }
        return failure("the issue folder breaks the press's rules; see textzine-press check");
    }
    const auto seconds = issue_date(*folder, loaded.inputs, error);
    if (!seconds) {
        return failure(error);
    }
    const press::IssueSettings& settings = loaded.issue->settings;
    const std::string maintainer = package_maintainer(settings, options["--maintainer"]);

    std::map<std::string, std::string> texts;
    // These four options name files to read; the maintainer and the version are used as given. The
    // texts stay in the map because Licences below holds only views of them.
    for (const char* option : {"--manual", "--licence", "--font-notes", "--font-licence"}) {
        const auto text = read_text(options[option], error);
        if (!text) {
            return failure(error);
        }
        texts[option] = *text;
    }
    // issue_manual sees only the page's text, so the path is put before its error here.
    const auto manual = issue_manual(texts["--manual"], settings, error);
    if (!manual) {
        return failure(options["--manual"] + ": " + error);
    }

    const std::string& out = places[1];
    std::error_code made;
    // A folder that already exists is no error. The error_code form reports a failure instead of
    // throwing.
    std::filesystem::create_directories(out, made);
    if (made) {
        return failure(out + ": cannot make the folder: " + made.message());
    }
    std::vector<std::pair<std::string, std::string>> files = {
        {MANUAL_FILE, gzip(*manual)},
        {DESKTOP_FILE, desktop_entry(settings)},
        {COPYRIGHT_FILE,
         copyright_file(settings, options["--textzine-version"],
                        {texts["--licence"], texts["--font-notes"], texts["--font-licence"]})},
        {CHANGELOG_FILE,
         gzip(changelog_file(settings, options["--textzine-version"], maintainer, *seconds))},
    };
    // Pictures are counted from 0, so index 1 is the second one.
    const press::ByteView cover = loaded.issue->pictures[COVER_PICTURE].record;
    for (const unsigned size : ICON_SIZES) {
        // An empty result means that encoding failed, with the reason in error.
        std::string png = encode_png(make_icon(cover, size), error);
        if (png.empty()) {
            return failure(error);
        }
        files.emplace_back(icon_file(size), std::move(png));
    }
    // The depfile, then the fields file, go last: the build takes the fields file's time as that
    // of the whole set. All are written, or none.
    std::optional<std::string> depfile;
    // This path serves twice: as the file to write and as the target named in the depfile, so a
    // change to any listed input makes the fields file out of date.
    const std::string fields = (std::filesystem::path(out) / FIELDS_FILE).string();
    if (options.contains(DEPFILE_OPTION)) {
        std::vector<std::string> inputs;
        for (const std::string& input : loaded.inputs) {
            // The loader's names are relative to the issue folder; path() resolves them, as
            // issue_date does before asking for their times.
            inputs.push_back(folder->path(input));
        }
        depfile = press::depfile_text(fields, inputs, error);
        if (!depfile) {
            return failure(error);
        }
    }
    const std::string fields_text = fields_file(settings, maintainer);
    std::vector<press::FileToWrite> writes;
    for (const auto& [name, bytes] : files) {
        writes.push_back({(std::filesystem::path(out) / name).string(), bytes});
    }
    if (depfile) {
        writes.push_back({options[DEPFILE_OPTION], *depfile});
    }
    writes.push_back({fields, fields_text});
    // One call takes the whole set, since a call for each file could leave new files beside old
    // ones after a failure.
    error = press::write_atomically(writes);
    if (!error.empty()) {
        return failure(error);
    }
    return EXIT_DONE;
}

} // namespace

int main(int argc, char** argv) {
    // Leaves out the program's name, so args[0] is the command.
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty()) {
        return usage_error("no command given");
    }
    if (args[0] == "issue") {
        return make_issue_files(args);
    }
    if (args[0] == "gzip") {
        return compress(args);
    }
    return usage_error("unknown command " + std::string(args[0]));
}
