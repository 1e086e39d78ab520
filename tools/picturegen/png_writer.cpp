// png_writer.cpp -- the indexed PNG through libpng, into memory
#include "png_writer.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "pc/graphics_mode.h"

namespace picturegen {

namespace {

// libpng calls this for each run of output; the io pointer is the vector that indexed_png hands to
// png_set_write_fn.
void append_bytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Passed instead of a null pointer, for which libpng would use its default flush and treat the
// vector as a FILE.
void flush_nothing(png_structp) {}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

std::vector<std::uint8_t> indexed_png(const IndexedPicture& picture) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // One test covers both failures, because info stays null when png could not be made.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw std::runtime_error("libpng could not start");
    }
    // libpng reports its errors by a long jump back here; nothing made after this point needs a
    // destructor, so the jump skips none.
    if (setjmp(png_jmpbuf(png)) != 0) {
        // png and info are not assigned after setjmp, so both still hold their values when the
        // jump lands here.
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng could not write the picture");
    }
    png_set_write_fn(png, &out, append_bytes, flush_nothing);
    png_set_IHDR(png, info, WIDTH, HEIGHT, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[PALETTE_SIZE];
    // Unused entries are written too, so an index means the same colour in the file as in the
    // picture. A level of 21 becomes 84 | 1 = 85.
    for (std::size_t i = 0; i < PALETTE_SIZE; ++i) {
        palette[i] = {textzine::dac_to_8bit(picture.palette[i].r),
                      textzine::dac_to_8bit(picture.palette[i].g),
                      textzine::dac_to_8bit(picture.palette[i].b)};
    }
    png_set_PLTE(png, info, palette, static_cast<int>(PALETTE_SIZE));
    png_write_info(png, info);
    for (int y = 0; y < HEIGHT; ++y) {
        png_write_row(png, &picture.pixels[pixel_index(0, y)]);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

void write_png(const std::string& path, const IndexedPicture& picture) {
    // The PNG is complete in memory before the file is opened, so a libpng failure leaves an
    // existing file as it was.
    const std::vector<std::uint8_t> bytes = indexed_png(picture);
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        throw std::runtime_error(path + ": cannot create the file");
    }
    // Flushing here brings a late write error to light, since FileCloser drops the result of
    // fclose.
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() ||
        std::fflush(file.get()) != 0) {
        throw std::runtime_error(path + ": cannot write the file");
    }
}

} // namespace picturegen
