// files.h -- the export's file service on a POSIX host
//
// The PC would truncate the file and write into it. Here the bytes go to a new file beside it and
// replace the old one only when every byte is written and synced, so a failed export (a full disk,
// a killed process) leaves the previous file, or none, exactly as it was. A symbolic link, a
// directory, anything that is not a regular file, or a file whose owner has no write permission
// (the PC's read-only attribute) is left alone and nothing is written, whoever runs the reader.
// A write past RLIMIT_FSIZE fails like a full disk only because the process ignores SIGXFSZ
// (set_up_process in platform/process.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace textzine {

class FileService {
  public:
    FileService() = default;
    FileService(const FileService&) = delete;
    FileService& operator=(const FileService&) = delete;
    ~FileService();

    // The handle's id indexes the open files; nullopt when the name may not be written.
    std::optional<int> create(const char* name);
    long write(int id, const std::uint8_t* bytes, std::size_t count);
    void close(int id);

  private:
    struct OpenFile {
        int fd = -1;
        bool failed = false;
        std::string name;
        std::string temporary;
    };
    std::array<OpenFile, 4> open_{};
};

} // namespace textzine
