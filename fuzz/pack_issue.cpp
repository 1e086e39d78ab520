// pack_issue.cpp -- an issue folder packed as one input of the issue fuzzer
//
//   textzine_pack_issue OUTPUT FOLDER [--depfile FILE] [KIND:PATH[=BYTES]]...
//
// Packs every regular file and symbolic link beneath FOLDER, in path order, under the folder's
// own name (issue_archive.h). Each further argument is an entry put before the folder's own, and
// in its place where the folder has the same path: "l:articles/1-1.txt=/etc/passwd" is a link,
// "p:articles/1-2.txt" a named pipe, "d:screens/main.bin" a folder, "f:issue.ini=..." a file.
// With --depfile it lists what it read there, as the press does: every file it packed and every
// folder it listed, so that a changed file or a new name packs the folder again.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <system_error>

#include "issue_archive.h"
#include "press/generate.h"
#include "text/printable.h"

using namespace textzine::fuzzing;
namespace fs = std::filesystem;

namespace {

int fail(const std::string& what) {
    std::fprintf(stderr, "textzine_pack_issue: %s\n", textzine::printable(what).c_str());
    return 1;
}

// What a file system call that failed on the path says, in one line.
std::string failure(const fs::path& path, const std::error_code& error) {
    return path.string() + ": " + error.message();
}

struct Walked {
    std::vector<fs::path> packed;  // regular files and links, in path order
    std::vector<fs::path> folders; // every folder listed, the folder itself first
};

// Every regular file and link beneath the folder, and the folders on the way; or why not.
std::optional<Walked> walk(const fs::path& folder, std::string& error) {
    Walked walked;
    walked.folders.push_back(folder);
    std::error_code failed;
    fs::recursive_directory_iterator each(folder, failed);
    for (; !failed && each != fs::recursive_directory_iterator(); each.increment(failed)) {
        const fs::file_status status = each->symlink_status(failed);
        if (failed) {
            error = failure(each->path(), failed);
            return std::nullopt;
        }
        if (fs::is_directory(status)) {
            walked.folders.push_back(each->path());
        } else if (fs::is_symlink(status) || fs::is_regular_file(status)) {
            walked.packed.push_back(each->path());
        }
    }
    if (failed) {
        error = failure(each == fs::recursive_directory_iterator() ? folder : each->path(), failed);
        return std::nullopt;
    }
    std::sort(walked.packed.begin(), walked.packed.end());
    return walked;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return fail("usage: textzine_pack_issue OUTPUT FOLDER [--depfile FILE] "
                    "[KIND:PATH[=BYTES]]...");
    }
    const std::string output = argv[1];
    const fs::path folder = fs::path(argv[2]).lexically_normal();
    std::optional<std::string> depfile;
    Archive archive;
    archive.folder_name =
        (folder.has_filename() ? folder : folder.parent_path()).filename().string();
    std::set<std::string> given;
    for (int i = 3; i < argc; ++i) {
        const std::string extra = argv[i];
        if (extra == "--depfile" && i + 1 < argc) {
            depfile = argv[++i];
            continue;
        }
        if (extra.size() < 3 || extra[1] != ':') {
            return fail("an entry is KIND:PATH[=BYTES], not " + extra);
        }
        const std::size_t equals = extra.find('=');
        ArchiveEntry entry{extra[0], extra.substr(2, equals - 2), ""};
        if (equals != std::string::npos) {
            entry.bytes = extra.substr(equals + 1);
        }
        given.insert(entry.path);
        archive.entries.push_back(entry);
    }

    std::string error;
    const std::optional<Walked> walked = walk(folder, error);
    if (!walked) {
        return fail(error);
    }
    std::vector<std::string> inputs;
    for (const fs::path& each : walked->folders) {
        inputs.push_back(each.string());
    }
    for (const fs::path& path : walked->packed) {
        const std::string relative = path.lexically_relative(folder).string();
        if (given.count(relative) != 0) {
            continue;
        }
        ArchiveEntry entry{'f', relative, ""};
        std::error_code failed;
        if (fs::is_symlink(fs::symlink_status(path, failed))) {
            entry.kind = 'l';
            entry.bytes = fs::read_symlink(path, failed).string();
        } else if (!failed) {
            std::ifstream in(path, std::ios::binary);
            if (in.is_open()) {
                entry.bytes.assign(std::istreambuf_iterator<char>(in), {});
            }
            if (!in.is_open() || in.bad()) {
                return fail(path.string() + ": cannot read the file");
            }
            // Only files: a link is packed as its own text, and the listing of its folder
            // changes when the link does.
            inputs.push_back(path.string());
        }
        if (failed) {
            return fail(failure(path, failed));
        }
        if (entry.bytes.find(ARCHIVE_SEPARATOR) != std::string::npos) {
            return fail(path.string() + " holds the archive's separator");
        }
        archive.entries.push_back(std::move(entry));
    }

    const std::string packed = pack_archive(archive);
    std::vector<textzine::press::FileToWrite> files;
    std::optional<std::string> listed;
    if (depfile) {
        listed = textzine::press::depfile_text(output, inputs, error);
        if (!listed) {
            return fail(error);
        }
        files.push_back({*depfile, *listed});
    }
    files.push_back({output, packed});
    error = textzine::press::write_atomically(files);
    return error.empty() ? 0 : fail(error);
}
