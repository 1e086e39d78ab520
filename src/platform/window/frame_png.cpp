// frame_png.cpp -- frames through libpng's simplified writer, into memory
#include "platform/window/frame_png.h"

#include <png.h>

#include "platform/window/shared_library.h"

namespace textzine {

namespace {

constexpr const char* PNG_LIBRARY = "libpng16.so.16";

// The two functions of libpng that are called, under libpng's own names, so that the calls below
// find these first and read as libpng's documentation writes them.
// NOLINTBEGIN(readability-identifier-naming)
decltype(&::png_image_write_to_memory) png_image_write_to_memory = nullptr;
decltype(&::png_image_free) png_image_free = nullptr;
// NOLINTEND(readability-identifier-naming)

bool load_png() {
    static const bool loaded = [] {
        SharedLibrary library(PNG_LIBRARY);
        return library.find(png_image_write_to_memory, "png_image_write_to_memory") &&
               library.find(png_image_free, "png_image_free");
    }();
    return loaded;
}

} // namespace

std::optional<std::vector<std::uint8_t>> encode_png(const Frame& frame) {
    if (!load_png()) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> rgb(frame.pixels.size() * 3);
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
        const Rgb colour = unpack_rgb(frame.pixels[i]);
        rgb[i * 3] = colour.r;
        rgb[i * 3 + 1] = colour.g;
        rgb[i * 3 + 2] = colour.b;
    }
    const auto image_of = [&frame] {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = static_cast<png_uint_32>(frame.width);
        image.height = static_cast<png_uint_32>(frame.height);
        image.format = PNG_FORMAT_RGB;
        return image;
    };
    // Once for the size, then into memory of that size.
    png_image sizing = image_of();
    png_alloc_size_t size = 0;
    const bool sized =
        png_image_write_to_memory(&sizing, nullptr, &size, 0, rgb.data(), 0, nullptr) != 0;
    png_image_free(&sizing);
    if (!sized) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> png(size);
    png_image writing = image_of();
    const bool written =
        png_image_write_to_memory(&writing, png.data(), &size, 0, rgb.data(), 0, nullptr) != 0;
    png_image_free(&writing);
    if (!written) {
        return std::nullopt;
    }
    png.resize(size);
    return png;
}

} // namespace textzine
