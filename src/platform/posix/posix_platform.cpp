// posix_platform.cpp -- the export's create, write and close on the POSIX file service
#include "platform/posix/posix_platform.h"

#include <string>

#include "platform/process.h"

namespace textzine {

// Hands the export's calls to files_ and turns each failure into one export_not_written call: a
// refused name here, where no handle exists to close, and later failures in close_file.
std::optional<FileHandle> PosixPlatform::create_file(const char* name) {
    std::string why_not;
    if (const auto id = files_.create(name, why_not)) {
        return FileHandle{*id};
    }
    export_not_written({name, std::move(why_not)});
    return std::nullopt;
}

// A short count or -1 is not reported here; the failure stays with the handle until close_file.
long PosixPlatform::write_file(FileHandle handle, const std::uint8_t* bytes, std::size_t count) {
    return files_.write(handle.id, bytes, count);
}

void PosixPlatform::close_file(FileHandle handle) {
    if (const auto failure = files_.close(handle.id)) {
        export_not_written(*failure);
    }
}

void PosixPlatform::report_at_exit(const FailedExport& failure) {
    // Only queued; write_last_words prints it, ahead of the exit message.
    add_exit_line(failed_export_line(failure));
}

} // namespace textzine
