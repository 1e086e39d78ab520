// picture.cpp -- reading an indexed PNG with libpng, keeping its indices as they are
#include "press/picture.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include "content/issue.h"

namespace textzine::press {

namespace {

constexpr std::size_t SIGNATURE_BYTES = 8;
constexpr std::size_t IHDR_TYPE_AT = 12; // after the signature and the chunk's length
constexpr std::size_t IHDR_WIDTH_AT = 16;
constexpr std::size_t IHDR_HEIGHT_AT = 20;
// Ends at the height field, not at the chunk's end: this is as much of the header as the checks
// before libpng read.
constexpr std::size_t IHDR_END = 24;
constexpr png_alloc_size_t MAX_CHUNK_BYTES = 8u << 20;
constexpr std::size_t CHUNK_OVERHEAD = 12; // length, type and CRC
// Even stored without compression, 200 rows of 321 bytes take about 64 KB; far more compressed
// image data than that is a deflate bomb, which libpng would inflate to its end.
constexpr std::size_t MAX_IMAGE_DATA_BYTES = 256u << 10;
constexpr png_uint_32 MAX_CACHED_CHUNKS = 64;

const char* const CONVERT_HINT =
    "convert it with 'textzine-press picture picture.png indexed.png', which keeps palette "
    "index 0 black";

const char* const TRANSPARENCY_NOTE =
    "the picture carries transparency, which the intro ignores: every pixel shows its palette "
    "colour";

// PNG stores its numbers with the highest byte first. Each byte is widened before the shift, so
// that one of 0x80 or more does not run into the sign bit of an int. The caller must make sure
// that four bytes are there.
std::uint32_t big_endian(ByteView b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
           static_cast<std::uint32_t>(b[at + 2]) << 8 | static_cast<std::uint32_t>(b[at + 3]);
}

// The total length of the IDAT chunks, walking the chunk list; a damaged list ends the walk
// and is left to libpng to report.
std::size_t image_data_bytes(ByteView b) {
    std::size_t total = 0;
    // Room for a whole empty chunk is required, so the length and type can be read without passing
    // the end.
    for (std::size_t at = SIGNATURE_BYTES; at + CHUNK_OVERHEAD <= b.size();) {
        const std::size_t length = big_endian(b, at);
        if (std::memcmp(b.data() + at + 4, "IDAT", 4) == 0) {
            total += length;
        }
        // Stopping on a length greater than the file also keeps the step below from overflowing.
        if (std::memcmp(b.data() + at + 4, "IEND", 4) == 0 || length > b.size()) {
            break;
        }
        // The length field counts only the chunk's data. From IHDR at 8 with its 13 bytes, the
        // walk moves on by 12 + 13 to 33.
        at += CHUNK_OVERHEAD + length;
    }
    return total;
}

// What libpng's callbacks share with the reading function. Plain data only: libpng leaves by
// longjmp, which must not skip a destructor.
struct ReadState {
    // Borrowed from the caller's bytes, which must outlive the decoding.
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at;
    char error[200];
};

void read_bytes(png_structp png, png_bytep out, png_size_t count) {
    auto* state = static_cast<ReadState*>(png_get_io_ptr(png));
    // Written as a subtraction because at + count could overflow. It cannot wrap, as at starts at
    // 0 and moves only by counts that passed this test.
    if (count > state->size - state->at) {
        // png_error does not return: it calls on_error, which jumps back into decode, so the copy
        // below is not reached.
        png_error(png, "the file ends too soon");
    }
    std::memcpy(out, state->data + state->at, count);
    state->at += count;
}

void on_error(png_structp png, png_const_charp message) {
    auto* state = static_cast<ReadState*>(png_get_error_ptr(png));
    // The text is copied, and cut to fit, because decode destroys the libpng structures before
    // parse_picture reports it.
    std::snprintf(state->error, sizeof state->error, "%s", message);
    png_longjmp(png, 1);
}

// Warnings are dropped, so a picture that libpng merely grumbles about still decodes.
void on_warning(png_structp, png_const_charp) {}

enum class Outcome { ok, damaged, not_indexed, wrong_size };

// The size, colour type and transparency are filled in for a refused picture too, since the
// messages quote them. The palette is filled only for an indexed picture of the right size.
struct Decoded {
    int colour_type = 0;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int palette_entries = 0;
    std::array<std::uint8_t, PICTURE_PALETTE_BYTES> palette{};
    bool transparency = false; // tRNS, or an alpha channel
};

// Decodes into pixels (PICTURE_PIXEL_BYTES, allocated by the caller).
Outcome decode(ReadState& state, Decoded& out, std::uint8_t* pixels) {
    // The state is handed over here as the error pointer and again below as the read pointer, so
    // both callbacks work on the same one.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning);
    if (!png) {
        std::snprintf(state.error, sizeof state.error, "libpng could not start");
        return Outcome::damaged;
    }
    png_infop info = png_create_info_struct(png);
    // Declared before setjmp and without a destructor to run, so a jump out of libpng skips
    // nothing.
    std::array<png_bytep, GRAPHICS_HEIGHT> rows{};
    // setjmp returns 0 when first called. Any later libpng error comes back here with 1, and this
    // branch frees everything, whichever call below failed.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return Outcome::damaged;
    }
    png_set_user_limits(png, GRAPHICS_WIDTH, GRAPHICS_HEIGHT);
    png_set_chunk_malloc_max(png, MAX_CHUNK_BYTES);
    png_set_chunk_cache_max(png, MAX_CACHED_CHUNKS);
    // Only the header, the palette, the transparency and the pixels are read, so every other
    // chunk is skipped unread. libpng would otherwise allocate, and clear, the length a text or
    // scale chunk declares (up to 2 GiB; its own limit is only a warning) before finding that the
    // file ends long before.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_read_fn(png, &state, read_bytes);
    png_read_info(png, info);
    int bit_depth = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &out.width, &out.height, &bit_depth, &out.colour_type, &interlace,
                 nullptr, nullptr);
    // Worked out before the size and type are judged, so that a refused truecolour picture can
    // still get its transparency note.
    out.transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0 ||
                       (out.colour_type & PNG_COLOR_MASK_ALPHA) != 0;
    Outcome outcome = Outcome::ok;
    if (out.width != GRAPHICS_WIDTH || out.height != GRAPHICS_HEIGHT) {
        outcome = Outcome::wrong_size;
    } else if (out.colour_type != PNG_COLOR_TYPE_PALETTE) {
        outcome = Outcome::not_indexed;
    } else {
        png_colorp palette = nullptr;
        png_get_PLTE(png, info, &palette, &out.palette_entries);
        // The clamp keeps the loop within the 256 entries that one-byte indices can reach. Entries
        // the PNG does not give stay zero, which is black.
        const auto entries = static_cast<std::size_t>(std::clamp(out.palette_entries, 0, 256));
        for (std::size_t i = 0; i < entries; ++i) {
            // Three bytes for each entry in the order red, green, blue, so entry 5 takes bytes 15
            // to 17.
            out.palette[3 * i] = dac_level(palette[i].red);
            out.palette[3 * i + 1] = dac_level(palette[i].green);
            out.palette[3 * i + 2] = dac_level(palette[i].blue);
        }
        if (bit_depth < 8) {
            png_set_packing(png); // one byte per pixel, the index unchanged
        }
        // Lets png_read_image run all the passes of an interlaced picture. Like the packing, it
        // must be asked for before png_read_update_info, which settles the row format.
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        for (std::size_t y = 0; y < GRAPHICS_HEIGHT; ++y) {
            // Each row points straight into the caller's buffer, so libpng writes the indices in
            // their final place. This relies on one byte per pixel and on the exact width checked
            // above.
            rows[y] = pixels + y * GRAPHICS_WIDTH;
        }
        png_read_image(png, rows.data());
    }
    // Only runs that had no error get here; the others were freed at the setjmp. The palette
    // pointer belongs to info, so its colours had to be copied before this.
    png_destroy_read_struct(&png, &info, nullptr);
    return outcome;
}

} // namespace

// Cheap checks on the raw bytes come first, then the decoding, then a check of every pixel's
// index. Each way out with nothing has reported a breach before it returns.
std::optional<Picture> parse_picture(ByteView bytes, FileReport& report) {
    static constexpr std::uint8_t SIGNATURE[SIGNATURE_BYTES] = {0x89, 'P',  'N',  'G',
                                                                '\r', '\n', 0x1A, '\n'};
    // The length is tested first, which makes the fixed offsets read below valid.
    if (bytes.size() < IHDR_END ||
        !std::equal(SIGNATURE, SIGNATURE + SIGNATURE_BYTES, bytes.begin())) {
        report.whole_file("not a PNG file");
        return std::nullopt;
    }
    // Without this, the bytes taken for the width and height could belong to some other chunk.
    if (std::memcmp(bytes.data() + IHDR_TYPE_AT, "IHDR", 4) != 0) {
        report.whole_file("damaged PNG: the first chunk is not IHDR");
        return std::nullopt;
    }
    // The size is checked before libpng sees the file, so a huge declared size costs nothing.
    const std::uint32_t width = big_endian(bytes, IHDR_WIDTH_AT);
    const std::uint32_t height = big_endian(bytes, IHDR_HEIGHT_AT);
    if (width != GRAPHICS_WIDTH || height != GRAPHICS_HEIGHT) {
        report.whole_file("the picture is " + std::to_string(width) + "x" + std::to_string(height) +
                          "; it must be " + picture_size_text());
        return std::nullopt;
    }
    if (const std::size_t data = image_data_bytes(bytes); data > MAX_IMAGE_DATA_BYTES) {
        report.whole_file("the picture's compressed data is " + std::to_string(data) +
                          " bytes, far more than " + picture_size_text() +
                          " pixels need: save it again");
        return std::nullopt;
    }
    Picture picture;
    // Sized in full before decode, which writes the pixels through a bare pointer behind the room
    // left for the palette. The record must not be resized in between.
    picture.record.assign(PICTURE_RECORD_BYTES, 0);
    ReadState state{bytes.data(), bytes.size(), 0, {}};
    Decoded decoded;
    const Outcome outcome = decode(state, decoded, picture.record.data() + PICTURE_PALETTE_BYTES);
    switch (outcome) {
    case Outcome::damaged:
        report.whole_file(std::string("damaged PNG: ") + state.error);
        return std::nullopt;
    case Outcome::wrong_size:
        report.whole_file("the picture is " + std::to_string(decoded.width) + "x" +
                          std::to_string(decoded.height) + "; it must be " + picture_size_text());
        return std::nullopt;
    case Outcome::not_indexed: {
        // The colour bit is missing from both greyscale types, with or without alpha. Palette
        // pictures do not come this way, so the rest are truecolour.
        const bool grey = (decoded.colour_type & PNG_COLOR_MASK_COLOR) == 0;
        report.whole_file(std::string("the picture is a ") + (grey ? "greyscale" : "truecolour") +
                          " PNG; the intro needs palette indices: " + CONVERT_HINT);
        // Said here because no Picture is returned, and note_intro_colours, which gives this note
        // otherwise, needs one.
        if (decoded.transparency) {
            report.note(1, 1, TRANSPARENCY_NOTE);
        }
        return std::nullopt;
    }
    case Outcome::ok:
        break;
    }
    std::copy(decoded.palette.begin(), decoded.palette.end(), picture.record.begin());
    picture.palette_entries = static_cast<unsigned>(decoded.palette_entries);
    std::array<bool, 256> used{};
    std::size_t beyond = 0;
    std::size_t first_beyond = 0;
    for (std::size_t i = 0; i < PICTURE_PIXEL_BYTES; ++i) {
        const std::uint8_t index = picture.record[PICTURE_PALETTE_BYTES + i];
        used[index] = true;
        // The count goes up only for an index outside the palette, and its old value of 0 marks
        // the first. With 16 entries, index 15 passes and 16 is counted.
        if (index >= picture.palette_entries && beyond++ == 0) {
            first_beyond = i;
        }
    }
    if (beyond > 0) {
        // The pixel's number is turned back into a place: with rows of 320, pixel 650 is at x 10,
        // y 2.
        report.whole_file(std::to_string(beyond) + " pixels use indices beyond the palette's " +
                          std::to_string(picture.palette_entries) + " entries, the first at x " +
                          std::to_string(first_beyond % GRAPHICS_WIDTH) + ", y " +
                          std::to_string(first_beyond / GRAPHICS_WIDTH));
        return std::nullopt;
    }
    // Counts the different indices that pixels use. All are inside the palette by now, so this
    // cannot exceed palette_entries.
    picture.entries_used = static_cast<unsigned>(std::count(used.begin(), used.end(), true));
    picture.transparency = decoded.transparency;
    return picture;
}

bool is_bright(Rgb colour) {
    constexpr unsigned QUARTER = 64; // of 255
    // The weights add up to 1000, so the limit is scaled by 1000 instead of dividing and losing
    // the remainder. Grey 64 gives exactly 64000 and is bright; full red gives 76245, also bright;
    // full blue gives 29070 and is dark.
    return 299u * colour.r + 587u * colour.g + 114u * colour.b >= QUARTER * 1000u;
}

// Adds notes only, so it cannot fail a picture. Number 1 gets the wording about the reveal, any
// other number the one about the wipe.
void note_intro_colours(const Picture& picture, std::size_t number, bool bright_index0_meant,
                        FileReport& report) {
    Palette palette{};
    // The colour is judged from the record, after dac_level, and not from the PNG's own values.
    std::copy_n(picture.record.begin(), PICTURE_PALETTE_BYTES, palette.begin());
    const Rgb zero = palette_colour(palette, 0);
    if (is_bright(zero) && !bright_index0_meant) {
        // Six hex digits and the closing zero need 7 bytes.
        char colour[8];
        std::snprintf(colour, sizeof colour, "%02X%02X%02X", zero.r, zero.g, zero.b);
        report.note(1, 1,
                    std::string("palette index 0 is bright (") + colour + "): " +
                        (number == 1 ? "the intro fills the screen with it before the reveal, "
                                       "and the blocks not drawn yet show it"
                                     : "the intro's wipe turns the screen to it, block by block") +
                        "; keep index 0 dark, or choose it on purpose ('textzine-press picture' "
                        "keeps it black, or sets it with --index0; bright_index0 = true in "
                        "issue.ini says it is "
                        "meant)");
    }
    // Stands apart from the test above: bright_index0 silences only the note on the colour.
    if (picture.transparency) {
        report.note(1, 1, TRANSPARENCY_NOTE);
    }
}

std::string picture_size_text() {
    return std::to_string(GRAPHICS_WIDTH) + "x" + std::to_string(GRAPHICS_HEIGHT);
}

} // namespace textzine::press
