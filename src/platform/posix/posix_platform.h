// posix_platform.h -- what every back end on a POSIX host shares: the export's files
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/platform.h"
#include "platform/posix/files.h"

namespace textzine {

// A back end whose export files are real files in the current directory, written by FileService
// as the user could have written them in place. The window, the terminal and the scripted back
// ends derive from it, and each tells of an export that was not written in its own way.
class PosixPlatform : public Platform {
  public:
    std::optional<FileHandle> create_file(const char* name) override;
    long write_file(FileHandle handle, const std::uint8_t* bytes, std::size_t count) override;
    void close_file(FileHandle handle) override;

  protected:
    // Called once for each export that was not written, as soon as that is known: when
    // create_file refuses the name, or when close_file ends an export that failed. The magazine's
    // screen stays as it is; a host back end tells its user outside it, and leaves the line for
    // the end with report_at_exit.
    virtual void export_not_written(const FailedExport& failure) = 0;

    // The failure's line goes to stderr when the process ends, after the display is given back.
    static void report_at_exit(const FailedExport& failure);

  private:
    FileService files_{};
};

} // namespace textzine
