// pack_issue.cpp -- an issue folder packed as one input of the issue fuzzer
//
//   textzine_pack_issue OUTPUT FOLDER [KIND:PATH[=BYTES]]...
//
// Packs every regular file and symbolic link beneath FOLDER, in path order, under the folder's
// own name (issue_archive.h). Each further argument is an entry put before the folder's own, and
// in its place where the folder has the same path: "l:articles/1-1.txt=/etc/passwd" is a link,
// "p:articles/1-2.txt" a named pipe, "d:screens/main.bin" a folder, "f:issue.ini=..." a file.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "issue_archive.h"

using namespace textzine::fuzzing;
namespace fs = std::filesystem;

namespace {

int fail(const std::string& what) {
    std::fprintf(stderr, "textzine_pack_issue: %s\n", what.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return fail("usage: textzine_pack_issue OUTPUT FOLDER [KIND:PATH[=BYTES]]...");
    }
    const fs::path folder = fs::canonical(argv[2]);
    Archive archive;
    archive.folder_name = folder.filename().string();
    std::set<std::string> given;
    for (int i = 3; i < argc; ++i) {
        const std::string extra = argv[i];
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

    std::vector<fs::path> paths;
    for (const fs::directory_entry& each : fs::recursive_directory_iterator(folder)) {
        if (each.is_symlink() || each.is_regular_file()) {
            paths.push_back(each.path());
        }
    }
    std::sort(paths.begin(), paths.end());
    for (const fs::path& path : paths) {
        const std::string relative = path.lexically_relative(folder).string();
        if (given.count(relative) != 0) {
            continue;
        }
        ArchiveEntry entry{'f', relative, ""};
        if (fs::is_symlink(path)) {
            entry.kind = 'l';
            entry.bytes = fs::read_symlink(path).string();
        } else {
            std::ifstream in(path, std::ios::binary);
            entry.bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        if (entry.bytes.find(ARCHIVE_SEPARATOR) != std::string::npos) {
            return fail(path.string() + " holds the archive's separator");
        }
        archive.entries.push_back(std::move(entry));
    }

    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << pack_archive(archive);
    out.close();
    return out ? 0 : fail(std::string("cannot write ") + argv[1]);
}
