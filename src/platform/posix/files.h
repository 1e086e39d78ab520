// files.h -- the export's file service on a POSIX host
//
// The PC truncates the file and writes into it, so it writes exactly what its user could write
// with `printf > article.1_3`, no more and no less. Here the same files are written, and none
// other:
// - an existing name is written only when it is a regular file that the process may open for
//   writing and whose owner has write permission (the PC's read-only attribute), whoever runs
//   the reader, root included; a symbolic link, a folder, a device, pipe or socket is left alone;
// - where the file is ours, has no other link, and a new file can be made beside it with the
//   same group, the bytes go to that new file, which takes the old one's mode and replaces it
//   only when every byte is written and synced: a failed export (a full disk, a killed process)
//   leaves the previous file, or none, exactly as it was;
// - otherwise (a folder the user cannot write, a hard-linked file, another user's file) the file
//   is written in place, as the PC does, but the space for the new length is reserved before
//   the first byte is written, so a full disk or a file size limit leaves the file exactly as it
//   was; then the bytes are written and the file is cut to the new length;
// - no file is ever left set-user-ID or set-group-ID: a new file gets 0666 less the umask, a
//   replaced one the old mode without those bits, and in place they are cleared, or, where the
//   user may not change the mode, nothing is written.
// Every export that is not written gets a reason in plain words ("the folder is read-only").
// A write or reservation past RLIMIT_FSIZE fails like a full disk only because the process
// lets the kernel's SIGXFSZ pass (set_up_process in platform/process.h).
#pragma once

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace textzine {

// An export that was not written, and why, in plain words.
struct FailedExport {
    std::string name;
    std::string reason;
};

// "textzine: article.1_3 was not written: the folder is read-only", printable whatever the
// name holds.
std::string failed_export_line(const FailedExport& failure);

class FileService {
  public:
    FileService() = default;
    FileService(const FileService&) = delete;
    FileService& operator=(const FileService&) = delete;
    ~FileService();

    // The handle's id indexes the open files; nullopt, with the reason in why_not, when the name
    // may not be written.
    std::optional<int> create(const char* name, std::string& why_not);
    // The count written, or -1; a short count or -1 leaves the export failed.
    long write(int id, const std::uint8_t* bytes, std::size_t count);
    // Ends the export; yields what failed, if anything did.
    std::optional<FailedExport> close(int id);

  private:
    enum class Way : std::uint8_t { replace, in_place };
    struct OpenFile {
        int fd = -1;
        Way way = Way::replace;
        std::string name;
        std::string temporary; // replace: the new file beside the name
        off_t written = 0;
        bool prepared = false; // in place: the space reserved and the set-ID bits cleared
        std::string failure;   // why the export fails; empty while all is well
    };

    bool open_temporary(OpenFile& file, std::string& why_not);
    void drop_temporary(OpenFile& file);
    std::string prepare_in_place(OpenFile& file, off_t length);
    std::string put_in_place(OpenFile& file);

    std::array<OpenFile, 4> open_{};
};

} // namespace textzine
