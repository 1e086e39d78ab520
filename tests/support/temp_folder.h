// temp_folder.h -- fresh folders for a test, a scoped change of the working folder, and whole
// files read and written in one call
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace textzine::testing {

// A fresh folder "<name>-XXXXXX" in the parent folder, the system's temporary folder unless
// given, which only its owner may enter; removed with everything in it at the end, read-only
// folders inside it too.
class TempFolder {
  public:
    explicit TempFolder(
        std::string_view name = "textzine-test",
        const std::filesystem::path& parent = std::filesystem::temp_directory_path());
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const {
        return path_ / relative;
    }

  private:
    std::filesystem::path path_;
};

// The working folder while the object lives; the one before comes back at the end.
class WorkingFolder {
  public:
    explicit WorkingFolder(const std::filesystem::path& folder);
    ~WorkingFolder();
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

  private:
    std::filesystem::path previous_;
};

// The file's bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);
// Creates or replaces the file with exactly these bytes.
void write_file(const std::filesystem::path& path, std::string_view bytes);
// The names in a folder, sorted.
std::vector<std::string> folder_entries(const std::filesystem::path& folder);

} // namespace textzine::testing
