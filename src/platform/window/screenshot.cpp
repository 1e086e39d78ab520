// screenshot.cpp -- PNG screenshots, each in a file of its own
#include "platform/window/screenshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/window/frame_png.h"

namespace textzine {

namespace {

// The highest number that still fits the four digits of the file name.
constexpr int LAST_NUMBER = 9999;

// Pads with zeros, so 7 gives textzine-0007.png: 17 characters and the terminator, well within the
// buffer.
std::string screenshot_name(int number) {
    char name[32];
    std::snprintf(name, sizeof name, "textzine-%04d.png", number);
    return name;
}

// Creates the file only if no file of that name exists; -1 with errno set otherwise.
int create_new_file(const std::string& name) {
    return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
}

// One write may take only part of the data, so it repeats from where the last one stopped: if 4096
// of 5000 bytes go out, the next call offers the remaining 904.
bool write_all(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        // A signal arrived before anything was written; the same bytes are offered again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

std::optional<std::string> save_screenshot(const Frame& frame) {
    // Encoding comes before any file is created, so a failure here leaves nothing to remove.
    const auto png = encode_png(frame);
    if (!png) {
        return std::nullopt;
    }
    for (int number = 1; number <= LAST_NUMBER; ++number) {
        const std::string name = screenshot_name(number);
        const int fd = create_new_file(name);
        if (fd < 0) {
            // Only a taken name moves on to the next number; any other error ends the search.
            if (errno == EEXIST) {
                continue;
            }
            return std::nullopt;
        }
        const bool written = write_all(fd, *png);
        // Closes even after a failed write, to release the descriptor, and counts an error
        // reported only at close as a failure.
        const bool closed = ::close(fd) == 0;
        if (!written || !closed) {
            ::unlink(name.c_str());
            return std::nullopt;
        }
        return name;
    }
    return std::nullopt;
}

} // namespace textzine
