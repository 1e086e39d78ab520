// temp_folder.cpp -- fresh folders for a test, and whole files
#include "support/temp_folder.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace textzine::testing {

namespace fs = std::filesystem;

// Puts a test's folders and files on the real disk and cleans up after them. The constructors
// throw when their folder cannot be made or entered, while the destructors collect errors in a
// code that nothing reads. A WorkingFolder inside a TempFolder should be destroyed first, so that
// the process has left the folder before it is removed.
TempFolder::TempFolder(std::string_view name, const fs::path& parent) {
    std::string pattern = (parent / name).string() + "-XXXXXX";
    // mkdtemp writes the chosen name over the six X's in place, so pattern holds the real folder's
    // path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder like " + pattern);
    }
    path_ = pattern;
}

TempFolder::~TempFolder() {
    // A test may have taken the owner's rights away; folders need them back to be emptied.
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    // The iterator opens a subfolder only when it advances past its entry, so the rights restored
    // in the body are in place before the descent.
    for (const auto& entry : fs::recursive_directory_iterator(path_, ignored)) {
        // is_directory follows links; the second test keeps a link's target outside this folder
        // from having its rights changed.
        if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }
    fs::remove_all(path_, ignored);
}

WorkingFolder::WorkingFolder(const fs::path& folder) : previous_(fs::current_path()) {
    fs::current_path(folder);
}

WorkingFolder::~WorkingFolder() {
    std::error_code ignored;
    fs::current_path(previous_, ignored);
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> folder_entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace textzine::testing
