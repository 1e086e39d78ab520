// screenshot.cpp -- PNG screenshots through libpng, each in a file of its own
//
// libpng is loaded at the first screenshot rather than linked: nothing else uses it, and the
// terminal, which never takes a screenshot, then maps none of it.
#include "platform/window/screenshot.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/window/shared_library.h"

namespace textzine {

namespace {

constexpr const char* PNG_LIBRARY = "libpng16.so.16";

// The two functions of libpng that are called, under libpng's own names, so that the calls below
// find these first and read as libpng's documentation writes them.
// NOLINTBEGIN(readability-identifier-naming)
decltype(&::png_image_write_to_stdio) png_image_write_to_stdio = nullptr;
decltype(&::png_image_free) png_image_free = nullptr;
// NOLINTEND(readability-identifier-naming)

bool load_png() {
    static const bool loaded = [] {
        SharedLibrary library(PNG_LIBRARY);
        return library.find(png_image_write_to_stdio, "png_image_write_to_stdio") &&
               library.find(png_image_free, "png_image_free");
    }();
    return loaded;
}

constexpr int LAST_NUMBER = 9999;

std::string screenshot_name(int number) {
    char name[32];
    std::snprintf(name, sizeof name, "textzine-%04d.png", number);
    return name;
}

// Creates the file only if no file of that name exists; -1 with errno set otherwise.
int create_new_file(const std::string& name) {
    return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
}

bool write_png(std::FILE* file, const Frame& frame) {
    std::vector<std::uint8_t> rgb(frame.pixels.size() * 3);
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
        const Rgb colour = unpack_rgb(frame.pixels[i]);
        rgb[i * 3] = colour.r;
        rgb[i * 3 + 1] = colour.g;
        rgb[i * 3 + 2] = colour.b;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(frame.width);
    image.height = static_cast<png_uint_32>(frame.height);
    image.format = PNG_FORMAT_RGB;
    const bool written = png_image_write_to_stdio(&image, file, 0, rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return written;
}

} // namespace

std::optional<std::string> save_screenshot(const Frame& frame) {
    if (!load_png()) {
        return std::nullopt;
    }
    for (int number = 1; number <= LAST_NUMBER; ++number) {
        const std::string name = screenshot_name(number);
        const int fd = create_new_file(name);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return std::nullopt;
        }
        std::FILE* file = ::fdopen(fd, "wb");
        if (file == nullptr) {
            ::close(fd);
            ::unlink(name.c_str());
            return std::nullopt;
        }
        const bool written = write_png(file, frame);
        const bool closed = std::fclose(file) == 0;
        if (!written || !closed) {
            ::unlink(name.c_str());
            return std::nullopt;
        }
        return name;
    }
    return std::nullopt;
}

} // namespace textzine
