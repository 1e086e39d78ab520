// viewport_test.cpp -- 4:3 letterboxing, and scaling that keeps every pixel the same width
#include "platform/window/viewport.h"

#include <gtest/gtest.h>

#include <vector>

namespace textzine {
namespace {

// Checks letterbox against a table of window sizes, and scale_nearest by giving each frame pixel
// its own index as colour, so that a target pixel reveals its source. Whole-number scales are
// compared pixel by pixel, while fractional ones are checked for evenness and order.
TEST(Letterbox, CentresTheLargestFourByThreeArea) {
    struct Case {
        std::size_t width, height;
        Viewport expected;
    };
    // Sizes round down: 1080 rows allow 1080 * 4 / 3 = 1440 columns, leaving (1920 - 1440) / 2 =
    // 240 on the left. A width of 1 gives a height of 3 / 4, which is 0, so an empty viewport is a
    // valid result.
    const Case cases[] = {
        {720, 540, {0, 0, 720, 540}},       // the default window
        {1920, 1080, {240, 0, 1440, 1080}}, // a wide monitor: bars left and right
        {720, 800, {0, 130, 720, 540}},     // a tall window: bars above and below
        {1441, 1080, {0, 0, 1440, 1080}},   // one spare column is left over
        {1, 1, {0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(letterbox(c.width, c.height), c.expected) << c.width << "x" << c.height;
    }
}

// A frame whose every pixel is its own position, so each target pixel says where it came from.
Frame numbered_frame(std::size_t width, std::size_t height) {
    Frame frame{width, height, std::vector<PackedRgb>(width * height)};
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
        frame.pixels[i] = static_cast<PackedRgb>(i);
    }
    return frame;
}

// Cannot be mistaken for a copied pixel, since the largest frame here has 720 * 400 pixels and so
// ends at index 287999.
constexpr PackedRgb UNTOUCHED = 0xFFFFFFFF;

TEST(ScaleNearest, IntegerScalesGiveEveryFramePixelTheSameBlock) {
    for (const std::size_t frame_width : {std::size_t{720}, std::size_t{320}}) {
        const std::size_t frame_height = frame_width == 720 ? 400 : 200;
        const Frame frame = numbered_frame(frame_width, frame_height);
        for (std::size_t scale = 1; scale <= 3; ++scale) {
            // The offset leaves a border of 5 columns and 3 rows on each side, matched by the
            // extra 10 in the pitch and 6 in the height.
            const Viewport viewport{5, 3, frame_width * scale, frame_height * scale};
            const std::size_t pitch = viewport.width + 10;
            std::vector<PackedRgb> target(pitch * (viewport.height + 6), UNTOUCHED);
            scale_nearest(frame, viewport, target.data(), pitch);
            for (std::size_t y = 0; y < viewport.height; ++y) {
                for (std::size_t x = 0; x < viewport.width; ++x) {
                    // Integer division maps each block back to one source pixel: at scale 3, x 0
                    // to 2 give column 0 and x 3 to 5 give column 1.
                    const PackedRgb expected = frame.pixels[(y / scale) * frame_width + x / scale];
                    ASSERT_EQ(target[(viewport.y + y) * pitch + viewport.x + x], expected)
                        << frame_width << " wide at scale " << scale << ", x " << x << " y " << y;
                }
            }
            // One pixel just beyond each edge, left, top, bottom and right, must still hold the
            // marker.
            EXPECT_EQ(target[(viewport.y) * pitch + viewport.x - 1], UNTOUCHED);
            EXPECT_EQ(target[(viewport.y - 1) * pitch + viewport.x], UNTOUCHED);
            EXPECT_EQ(target[(viewport.y + viewport.height) * pitch + viewport.x], UNTOUCHED);
            EXPECT_EQ(target[viewport.y * pitch + viewport.x + viewport.width], UNTOUCHED);
        }
    }
}

TEST(ScaleNearest, OtherScalesKeepEveryColumnAndRowInOrder) {
    // The graphics mode in the default window: 320x200 into 720x540.
    const Frame frame = numbered_frame(320, 200);
    const Viewport viewport{0, 0, 720, 540};
    std::vector<PackedRgb> target(std::size_t{720} * 540, UNTOUCHED);
    scale_nearest(frame, viewport, target.data(), 720);
    std::vector<std::size_t> columns_per_pixel(320);
    for (std::size_t x = 0; x < 720; ++x) {
        // The top row shows frame row 0, where a pixel's value is its column. 720 / 320 is 2.25,
        // so columns must be 2 or 3 wide.
        ++columns_per_pixel[target[x]];
    }
    for (std::size_t x = 0; x < 320; ++x) {
        EXPECT_TRUE(columns_per_pixel[x] == 2 || columns_per_pixel[x] == 3) << "column " << x;
    }
    for (std::size_t y = 1; y < 540; ++y) {
        // Dividing an index by the frame width gives its row. Rows may repeat, but none may be
        // skipped or go backwards.
        const PackedRgb above = target[(y - 1) * 720] / 320;
        const PackedRgb here = target[y * 720] / 320;
        EXPECT_TRUE(here == above || here == above + 1) << "row " << y;
    }
    EXPECT_EQ(target[539 * 720 + 719], frame.pixels.back());
}

} // namespace
} // namespace textzine
