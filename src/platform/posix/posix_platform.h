// posix_platform.h -- what every back end on a POSIX host shares: the export's files
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/platform.h"
#include "platform/posix/files.h"

namespace textzine {

// A back end whose export files are real files in the current directory, written in the safe
// replace-on-close form of FileService. The window, the terminal and the scripted back ends
// derive from it.
class PosixPlatform : public Platform {
  public:
    std::optional<FileHandle> create_file(const char* name) override;
    long write_file(FileHandle handle, const std::uint8_t* bytes, std::size_t count) override;
    void close_file(FileHandle handle) override;

  private:
    FileService files_{};
};

} // namespace textzine
