// picture_convert.cpp -- libpng's simplified reading, then the shared quantiser
#include "press/picture_convert.h"

#include <png.h>

#include <cstdio>
#include <set>

#include "pc/graphics_mode.h"
#include "picturegen/canvas.h"
#include "picturegen/png_writer.h"
#include "picturegen/quantize.h"
#include "press/picture.h"

namespace textzine::press {

namespace {

// Reads a PNG through libpng's simplified API into RGBA bytes, turns them into a canvas of 0 to 1
// floats, and has the shared quantiser and PNG writer make the indexed picture from it. While
// filling the canvas, the pixel loop also gathers two sets of distinct colours, at 8 bits and at
// DAC levels, and the notes at the end compare their sizes. A failure ends the conversion with a
// reason and no PNG, before any note is added.
constexpr std::size_t RGBA = 4;

// Six digits and the closing zero take 7 of the 8 bytes.
std::string hex_colour(Rgb c) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", c.r, c.g, c.b);
    return text;
}

// A comma goes in wherever a multiple of three digits is left: 64000 has five digits, so at i = 2
// three remain and the result is 64,000. The test on i keeps 123 from starting with a comma.
std::string with_thousands(std::size_t n) {
    const std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            out.push_back(',');
        }
        out.push_back(digits[i]);
    }
    return out;
}

} // namespace

// One leading # is dropped, then exactly six hex digits of either case must remain, so short forms
// such as FFF give nothing.
std::optional<Rgb> parse_rgb_hex(std::string_view text) {
    if (text.starts_with('#')) {
        text.remove_prefix(1);
    }
    if (text.size() != 6) {
        return std::nullopt;
    }
    std::uint8_t parts[3] = {};
    for (std::size_t i = 0; i < 6; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) {
            return std::nullopt;
        }
        // Digits i = 0 and 1 fill red, 2 and 3 green, 4 and 5 blue, high digit first: 1A becomes 1
        // * 16 + 10 = 26. Two digits reach at most 255, so the byte cannot overflow.
        parts[i / 2] = static_cast<std::uint8_t>(parts[i / 2] * 16 + digit);
    }
    return Rgb{parts[0], parts[1], parts[2]};
}

PictureConversion convert_picture(ByteView png, Rgb index0) {
    PictureConversion result;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) {
        result.failure = std::string("not a PNG that libpng can read: ") + image.message;
        png_image_free(&image);
        return result;
    }
    // The pixel buffer and the loop below have a fixed size, so any other size must be turned away
    // before the pixels are read.
    if (image.width != GRAPHICS_WIDTH || image.height != GRAPHICS_HEIGHT) {
        result.failure = "the picture is " + std::to_string(image.width) + "x" +
                         std::to_string(image.height) + "; the intro's pictures are " +
                         picture_size_text();
        png_image_free(&image);
        return result;
    }
    // Taken before the next line overwrites the format with the one asked for; after that the
    // alpha flag would be set for opaque pictures too.
    const bool transparency = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = PNG_FORMAT_RGBA; // colour values as stored: only linear output premultiplies
    std::vector<std::uint8_t> rgba(GRAPHICS_PIXELS * RGBA);
    // A row stride of 0 means rows packed without gaps, which the indexing by i * RGBA below
    // relies on. No background is needed because the alpha channel is kept, and no colour map
    // because the output is not indexed.
    if (png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) == 0) {
        result.failure = std::string("damaged PNG: ") + image.message;
        png_image_free(&image);
        return result;
    }
    png_image_free(&image);

    picturegen::Canvas canvas;
    std::set<std::uint32_t> colours;
    std::set<std::uint32_t> dac_colours;
    for (std::size_t i = 0; i < GRAPHICS_PIXELS; ++i) {
        const std::uint8_t* p = &rgba[i * RGBA];
        const int x = static_cast<int>(i % GRAPHICS_WIDTH);
        const int y = static_cast<int>(i / GRAPHICS_WIDTH);
        canvas.set(x, y, {p[0] / 255.0F, p[1] / 255.0F, p[2] / 255.0F});
        colours.insert(std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2]);
        // Same packing as the line above, but after reduction to DAC levels, so colours that the
        // DAC cannot tell apart become one member of the set.
        dac_colours.insert(std::uint32_t{dac_level(p[0])} << 16 |
                           std::uint32_t{dac_level(p[1])} << 8 | dac_level(p[2]));
    }
    const picturegen::DacColour zero = {dac_level(index0.r), dac_level(index0.g),
                                        dac_level(index0.b)};
    const picturegen::IndexedPicture picture = picturegen::quantize(canvas, {zero});
    try {
        result.png = picturegen::indexed_png(picture);
    } catch (const std::exception& e) {
        result.failure = e.what();
        return result;
    }

    if (transparency) {
        result.notes.emplace_back("the picture's transparency is ignored, as the intro ignores "
                                  "it: every pixel keeps its colour");
    }
    // The sets differ in size just when at least two of the picture's colours fall on the same DAC
    // colour.
    if (dac_colours.size() < colours.size()) {
        result.notes.push_back("the picture's " + with_thousands(colours.size()) + " colours are " +
                               with_thousands(dac_colours.size()) +
                               " on the VGA's 6-bit palette, which shows colours that differ "
                               "by less than about 4 of 255 levels as one");
    }
    // Converted back from the DAC levels, so the notes name the colour the screen shows, which may
    // differ slightly from the one asked for.
    const Rgb shown{dac_to_8bit(zero.r), dac_to_8bit(zero.g), dac_to_8bit(zero.b)};
    if (shown.r != index0.r || shown.g != index0.g || shown.b != index0.b) {
        result.notes.push_back("index 0, " + hex_colour(index0) + ", is " + hex_colour(shown) +
                               " on the VGA's 6-bit palette");
    }
    std::set<std::uint8_t> used(picture.pixels.begin(), picture.pixels.end());
    result.notes.push_back(
        std::to_string(used.size()) + " of " + std::to_string(PALETTE_ENTRIES) +
        " palette entries in use; index 0 is " + hex_colour(shown) +
        ", the colour of the screen before the reveal and after the wipe" +
        (dac_colours.size() + 1 > PALETTE_ENTRIES ? "; the rest is dithered" : ""));
    return result;
}

} // namespace textzine::press
