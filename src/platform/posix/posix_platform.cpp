// posix_platform.cpp -- the export's create, write and close on the POSIX file service
#include "platform/posix/posix_platform.h"

namespace textzine {

std::optional<FileHandle> PosixPlatform::create_file(const char* name) {
    if (const auto id = files_.create(name)) {
        return FileHandle{*id};
    }
    return std::nullopt;
}

long PosixPlatform::write_file(FileHandle handle, const std::uint8_t* bytes, std::size_t count) {
    return files_.write(handle.id, bytes, count);
}

void PosixPlatform::close_file(FileHandle handle) {
    files_.close(handle.id);
}

} // namespace textzine
