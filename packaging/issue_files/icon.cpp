// icon.cpp -- the cover scaled by area into a letterboxed square, and written as PNG
#include "icon.h"

#include <png.h>

#include <algorithm>
#include <cstddef>

#include "content/issue.h"
#include "pc/graphics_mode.h"

namespace textzine::packaging {

namespace {

// Shrinks a picture record by area averaging into the middle band of a transparent square, and
// encodes that square as PNG. make_icon works out one weight list for each column and each row,
// then multiplies the two lists for each icon pixel, so the averaging stays in whole numbers until
// one final division. encode_png passes the finished rows to libpng, which hands its output back
// in pieces through write_to_string. No state is kept between calls.
constexpr std::size_t RGBA_BYTES = 4;

// The source pixels that one destination pixel covers along one axis, and how much of each.
// Weights count in units where a destination pixel spans `source` and a source pixel spans
// `destination`, so the weights of every destination pixel add up to `source`.
struct Coverage {
    unsigned first = 0;
    // weights[i] belongs to source pixel first + i.
    std::vector<unsigned> weights;
};

// With source 320 and destination 48, pixel 0 spans 0 to 320: source pixels 0 to 5 weigh 48 each
// and pixel 6 weighs 32, which makes 320. Pixel 1 then starts at source pixel 6 with the 16 left
// over.
std::vector<Coverage> axis_coverage(unsigned source, unsigned destination) {
    std::vector<Coverage> axis(destination);
    for (unsigned d = 0; d < destination; ++d) {
        const unsigned begin = d * source;
        const unsigned end = begin + source;
        axis[d].first = begin / destination;
        for (unsigned s = axis[d].first; s * destination < end; ++s) {
            const unsigned from = std::max(begin, s * destination);
            const unsigned to = std::min(end, (s + 1) * destination);
            axis[d].weights.push_back(to - from);
        }
    }
    return axis;
}

void write_to_string(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}

// Passing null instead would make libpng use its default flush, which takes the I/O pointer for a
// FILE.
void flush_nothing(png_structp) {}

} // namespace

Letterbox icon_letterbox(unsigned size) {
    // Adding 2 before the division rounds to the nearest row. Size 48 gives 36 rows of picture
    // below a bar of 6, and size 256 gives 192 below 32.
    const unsigned height = (size * 3 + 2) / 4;
    return {(size - height) / 2, height};
}

Icon make_icon(std::span<const std::uint8_t> picture_record, unsigned size) {
    const Letterbox box = icon_letterbox(size);
    const auto palette = picture_record.first(PICTURE_PALETTE_BYTES);
    const auto pixels = picture_record.subspan(PICTURE_PALETTE_BYTES, PICTURE_PIXEL_BYTES);
    const std::vector<Coverage> columns = axis_coverage(GRAPHICS_WIDTH, size);
    const std::vector<Coverage> rows = axis_coverage(GRAPHICS_HEIGHT, box.height);
    // Row weights add up to the picture's height and column weights to its width, so their
    // products add up to this. The largest sum, 64000 * 255 = 16,320,000, fits in an unsigned.
    constexpr unsigned TOTAL_WEIGHT = GRAPHICS_WIDTH * GRAPHICS_HEIGHT;

    // The zero fill is what makes the bars transparent, as the loops below write the picture's
    // rows only.
    Icon icon{size, std::vector<std::uint8_t>(std::size_t{size} * size * RGBA_BYTES, 0)};
    for (unsigned y = 0; y < box.height; ++y) {
        const Coverage& row = rows[y];
        for (unsigned x = 0; x < size; ++x) {
            const Coverage& column = columns[x];
            std::array<unsigned, 3> sum{};
            for (std::size_t j = 0; j < row.weights.size(); ++j) {
                const std::size_t line = (row.first + j) * GRAPHICS_WIDTH;
                for (std::size_t i = 0; i < column.weights.size(); ++i) {
                    const unsigned weight = row.weights[j] * column.weights[i];
                    const std::size_t entry = pixels[line + column.first + i] * std::size_t{3};
                    for (std::size_t c = 0; c < 3; ++c) {
                        sum[c] += weight * dac_to_8bit(palette[entry + c]);
                    }
                }
            }
            const std::size_t at = ((std::size_t{box.top} + y) * size + x) * RGBA_BYTES;
            for (std::size_t c = 0; c < 3; ++c) {
                // Half the divisor is added so that the division rounds to nearest instead of
                // down.
                icon.rgba[at + c] =
                    static_cast<std::uint8_t>((sum[c] + TOTAL_WEIGHT / 2) / TOTAL_WEIGHT);
            }
            icon.rgba[at + 3] = 0xFF;
        }
    }
    return icon;
}

std::string encode_png(const Icon& icon, std::string& error) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // This covers both failures, since info is also null when png is; the destroy call accepts a
    // null png.
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        error = "libpng could not start";
        return {};
    }
    std::string out;
    std::vector<png_bytep> lines(icon.size);
    for (unsigned y = 0; y < icon.size; ++y) {
        lines[y] =
            const_cast<png_bytep>(icon.rgba.data() + std::size_t{y} * icon.size * RGBA_BYTES);
    }
    // libpng reports its failures by longjmp back to here. Everything with a destructor is made
    // before this point, so the jump skips none.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "libpng could not write the icon";
        return {};
    }
    png_set_write_fn(png, &out, write_to_string, flush_nothing);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, icon.size, icon.size, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // libpng keeps only the pointers, so lines and the icon's pixels must stay alive until
    // png_write_png returns.
    png_set_rows(png, info, lines.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

} // namespace textzine::packaging
