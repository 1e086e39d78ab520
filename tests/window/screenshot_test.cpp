// screenshot_test.cpp -- screenshots land in new numbered files and never replace one
#include "platform/window/screenshot.h"

#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace textzine {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempFolder;
using testing::WorkingFolder;

// Runs save_screenshot inside temporary folders and checks the name it returns, the pixels it
// writes and the entries it must leave alone. The six colours all differ, so a swapped pixel, row
// or channel shows once read_png_rgb has decoded the file through libpng. In each test the
// working-directory guard is declared after the folder, and so is destroyed before it.
Frame small_frame() {
    return Frame{3, 2, {0xAA5500, 0x000000, 0xFFFFFF, 0x0000AA, 0x55FF55, 0x123456}};
}

// Width and height are written only after a complete decode. On failure they keep the caller's
// values, the test is marked failed and the result is empty.
std::vector<std::uint8_t> read_png_rgb(const fs::path& path, std::size_t& width,
                                       std::size_t& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        ADD_FAILURE() << path << ": " << image.message;
        return {};
    }
    // Set between the two libpng calls, because it decides both the output layout and
    // PNG_IMAGE_SIZE: 3 x 2 pixels at 3 bytes give 18.
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
        ADD_FAILURE() << path << ": " << image.message;
        return {};
    }
    width = image.width;
    height = image.height;
    return rgb;
}

TEST(Screenshot, SavesTheRawFrameAsAPngInTheCurrentDirectory) {
    const TempFolder dir;
    const WorkingFolder inside(dir.path());
    const Frame frame = small_frame();
    EXPECT_EQ(save_screenshot(frame), "textzine-0001.png");
    std::size_t width = 0;
    std::size_t height = 0;
    const std::vector<std::uint8_t> rgb =
        read_png_rgb(dir.path() / "textzine-0001.png", width, height);
    ASSERT_EQ(width, 3u);
    ASSERT_EQ(height, 2u);
    ASSERT_EQ(rgb.size(), 18u);
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
        const Rgb expected = unpack_rgb(frame.pixels[i]);
        EXPECT_EQ((Rgb{rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]}), expected) << "pixel " << i;
    }
}

TEST(Screenshot, TakesTheNextFreeNumberAndLeavesExistingFilesAlone) {
    const TempFolder dir;
    const WorkingFolder inside(dir.path());
    std::ofstream(dir.path() / "textzine-0001.png") << "somebody's file";
    // A directory takes number 2, so an entry that is not a regular file must also push the search
    // on to 3.
    fs::create_directory(dir.path() / "textzine-0002.png");
    EXPECT_EQ(save_screenshot(small_frame()), "textzine-0003.png");
    EXPECT_EQ(save_screenshot(small_frame()), "textzine-0004.png");
    EXPECT_EQ(read_file(dir.path() / "textzine-0001.png"), "somebody's file");
    EXPECT_TRUE(fs::is_directory(dir.path() / "textzine-0002.png"));
}

TEST(Screenshot, GivesUpSilentlyWhereNothingCanBeWritten) {
    const TempFolder dir;
    const fs::path gone = dir.path() / "gone";
    fs::create_directory(gone);
    const WorkingFolder inside(gone);
    fs::remove(gone); // the current directory no longer exists, even for root
    EXPECT_EQ(save_screenshot(small_frame()), std::nullopt);
    // With gone removed, anything found here would be a stray file.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

} // namespace
} // namespace textzine
