// window_e2e_test.cpp -- the real reader in a real X server: keys in, window pixels out
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/raster/raster.h"
#include "platform/window/viewport.h"
#include "support/process.h"
#include "support/temp_folder.h"
#include "support/xvfb_server.h"

namespace textzine {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::missing_x_tool;
using testing::WindowPicture;

constexpr auto WINDOW_TIMEOUT = 10s;
constexpr auto SCREEN_TIMEOUT = 10s;
constexpr auto EXIT_TIMEOUT = 10s;

constexpr std::uint8_t LABEL_HIGHLIGHT = 0x0B;
constexpr std::uint8_t ENTRY_HIGHLIGHT_BASE = 0x18;

// The window as the frame of frame_width x frame_height that it shows, scaled and letterboxed
// exactly as the window does; calls visit(frame_x, frame_y, colour) for every window pixel.
void for_each_frame_pixel(const WindowPicture& picture, std::size_t frame_width,
                          std::size_t frame_height,
                          const std::function<void(std::size_t, std::size_t, PackedRgb)>& visit) {
    const Viewport viewport = letterbox(picture.width, picture.height);
    for (std::size_t y = 0; y < viewport.height; ++y) {
        const std::size_t frame_y = y * frame_height / viewport.height;
        for (std::size_t x = 0; x < viewport.width; ++x) {
            visit(x * frame_width / viewport.width, frame_y,
                  picture.pixels[(viewport.y + y) * picture.width + viewport.x + x]);
        }
    }
}

PackedRgb foreground_of(std::uint8_t attr) {
    return pack_rgb(TEXT_COLOURS[attribute_foreground(attr)]);
}
PackedRgb background_of(std::uint8_t attr) {
    return pack_rgb(TEXT_COLOURS[attribute_background(attr)]);
}

// The colours that the window shows over a run of cells on one row of the text screen.
std::set<PackedRgb> colours_of_cells(const WindowPicture& picture, std::size_t row,
                                     std::size_t first_column, std::size_t columns) {
    std::set<PackedRgb> colours;
    for_each_frame_pixel(picture, TEXT_FRAME_WIDTH, TEXT_FRAME_HEIGHT,
                         [&](std::size_t x, std::size_t y, PackedRgb colour) {
                             const std::size_t column = x / CELL_WIDTH;
                             if (y / CELL_HEIGHT == row && column >= first_column &&
                                 column < first_column + columns) {
                                 colours.insert(colour);
                             }
                         });
    return colours;
}

// Whether the cells show attr: only its two colours, and the one that must show among them.
bool cells_show(const WindowPicture& picture, std::size_t row, std::size_t first_column,
                std::size_t columns, std::uint8_t attr, PackedRgb must_show) {
    const std::set<PackedRgb> colours = colours_of_cells(picture, row, first_column, columns);
    for (const PackedRgb colour : colours) {
        if (colour != foreground_of(attr) && colour != background_of(attr)) {
            return false;
        }
    }
    return colours.count(must_show) == 1;
}

// The label of section s on row 23, 14 cells from column 16(s-1)+1, highlighted in bright cyan.
bool label_highlighted(const WindowPicture& picture, std::size_t section) {
    return cells_show(picture, 23, 16 * (section - 1) + 1, 14, LABEL_HIGHLIGHT,
                      foreground_of(LABEL_HIGHLIGHT));
}

// Entry i of section s on row 14+i, 16 cells from column 16(s-1), highlighted in s+0x18.
bool entry_highlighted(const WindowPicture& picture, std::size_t section, std::size_t entry) {
    const auto attr = static_cast<std::uint8_t>(section + ENTRY_HIGHLIGHT_BASE);
    return cells_show(picture, 14 + entry, 16 * (section - 1), 16, attr, background_of(attr));
}

bool menu_shows(const WindowPicture& picture, std::size_t section, std::size_t entry) {
    for (std::size_t s = 1; s <= 5; ++s) {
        if (label_highlighted(picture, s) != (s == section)) {
            return false;
        }
    }
    for (std::size_t e = 1; e <= 7; ++e) {
        if (entry_highlighted(picture, section, e) != (e == entry)) {
            return false;
        }
    }
    return true;
}

// A picture of the fixture issue as the graphics mode shows it: each 8-bit palette component
// stored as the nearest 6-bit DAC value, and shown as that value in 8 bits.
std::vector<PackedRgb> fixture_picture(int number) {
    const fs::path path =
        fs::path(TEXTZINE_FIXTURE_DIR) / "pictures" / (std::to_string(number) + ".png");
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<std::uint8_t> rgb;
    if (png_image_begin_read_from_file(&image, path.c_str()) != 0) {
        image.format = PNG_FORMAT_RGB;
        rgb.resize(PNG_IMAGE_SIZE(image));
        if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
            rgb.clear();
        }
    }
    std::vector<PackedRgb> pixels;
    if (image.width != GRAPHICS_WIDTH || image.height != GRAPHICS_HEIGHT || rgb.empty()) {
        ADD_FAILURE() << path << " is not a 320x200 picture";
        return pixels;
    }
    auto shown = [](std::uint8_t v) {
        return dac_to_8bit(static_cast<std::uint8_t>((v * 63 + 127) / 255));
    };
    for (std::size_t i = 0; i < GRAPHICS_PIXELS; ++i) {
        pixels.push_back(
            pack_rgb({shown(rgb[i * 3]), shown(rgb[i * 3 + 1]), shown(rgb[i * 3 + 2])}));
    }
    return pixels;
}

// A PNG file's pixels as 0x00RRGGBB, or nothing while it cannot be read whole.
std::optional<WindowPicture> png_pixels(const fs::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return std::nullopt;
    }
    image.format = PNG_FORMAT_BGRA; // 0x00RRGGBB as little-endian words, alpha dropped below
    WindowPicture picture{image.width, image.height,
                          std::vector<PackedRgb>(std::size_t{image.width} * image.height)};
    if (png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr) == 0) {
        return std::nullopt;
    }
    for (PackedRgb& pixel : picture.pixels) {
        pixel &= 0x00FFFFFF;
    }
    return picture;
}

// Waits for a screenshot that the reader is writing, and reads it once it is whole.
std::optional<WindowPicture> wait_for_png(const fs::path& path) {
    const auto until = std::chrono::steady_clock::now() + SCREEN_TIMEOUT;
    while (std::chrono::steady_clock::now() < until) {
        if (auto picture = png_pixels(path)) {
            return picture;
        }
        std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
}

bool shows_picture(const WindowPicture& picture, const std::vector<PackedRgb>& expected) {
    bool same = !expected.empty();
    for_each_frame_pixel(picture, GRAPHICS_WIDTH, GRAPHICS_HEIGHT,
                         [&](std::size_t x, std::size_t y, PackedRgb colour) {
                             same = same && colour == expected[y * GRAPHICS_WIDTH + x];
                         });
    return same;
}

class RealWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const std::optional<std::string> tool = missing_x_tool()) {
            GTEST_SKIP() << *tool << " is not installed";
        }
        server_.emplace();
        ASSERT_TRUE(server_->started()) << "Xvfb did not start";
    }

    // Starts the fixture reader (or another) and waits for its window.
    std::string start_reader(const std::vector<std::string>& arguments,
                             const char* reader = TEXTZINE_FIXTURE_READER) {
        testing::Launch launch;
        launch.argv = {reader};
        launch.argv.insert(launch.argv.end(), arguments.begin(), arguments.end());
        launch.env =
            testing::clean_env({"DISPLAY=" + server_->display(), "TEXTZINE_DISPLAY=window"});
        launch.dir = dir_.path();
        launch.out = launch.err = testing::Stream::inherited;
        reader_ = std::make_unique<testing::Process>(launch);
        const std::string window =
            server_->wait_for_window({"--name", "^textzine$"}, WINDOW_TIMEOUT);
        EXPECT_FALSE(window.empty()) << "no window appeared";
        return window;
    }

    bool wait_for(const std::string& window,
                  const std::function<bool(const WindowPicture&)>& check) {
        return server_->wait_for_picture(window, SCREEN_TIMEOUT, check);
    }

    std::optional<testing::XvfbServer> server_;
    testing::TempFolder dir_;
    std::unique_ptr<testing::Process> reader_;
};

TEST_F(RealWindow, MenuFollowsTheArrowsAndEscEndsWithZero) {
    const std::string window = start_reader({"skip"});
    ASSERT_FALSE(window.empty());
    EXPECT_TRUE(wait_for(window, [](const WindowPicture& p) { return menu_shows(p, 1, 1); }))
        << "section 1's label and entry 1 highlighted at start";

    server_->send_keys(window, {"Right"});
    EXPECT_TRUE(wait_for(window, [](const WindowPicture& p) { return menu_shows(p, 2, 1); }))
        << "Right: section 2's label and its entry 1";

    server_->send_keys(window, {"Down"});
    EXPECT_TRUE(wait_for(window, [](const WindowPicture& p) { return menu_shows(p, 2, 2); }))
        << "Down: entry 2 of section 2";

    server_->send_keys(window, {"Escape"});
    EXPECT_EQ(reader_->wait(EXIT_TIMEOUT).status(), 0);
}

TEST_F(RealWindow, AResizedWindowKeepsTheScreenAtFourByThreeBetweenBlackBars) {
    const std::string window = start_reader({"skip"});
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(wait_for(window, [](const WindowPicture& p) { return menu_shows(p, 1, 1); }));
    server_->resize_window(window, 1000,
                           600); // 4:3 of 600 rows is 800 columns: bars of 100 each side
    auto letterboxed = [](const WindowPicture& p, std::size_t section) {
        if (p.width != 1000 || p.height != 600 || !menu_shows(p, section, 1)) {
            return false;
        }
        for (std::size_t y = 0; y < p.height; ++y) {
            for (const std::size_t x :
                 {std::size_t{0}, std::size_t{99}, std::size_t{900}, std::size_t{999}}) {
                if (p.pixels[y * p.width + x] != 0) {
                    return false;
                }
            }
        }
        return true;
    };
    EXPECT_TRUE(wait_for(window, [&](const WindowPicture& p) { return letterboxed(p, 1); }));
    server_->send_keys(window, {"Right"});
    EXPECT_TRUE(wait_for(window, [&](const WindowPicture& p) { return letterboxed(p, 2); }));
    server_->send_keys(window, {"Escape"});
    EXPECT_EQ(reader_->wait(EXIT_TIMEOUT).status(), 0);
}

TEST_F(RealWindow, DrawsWithoutLoadingAnyOpenGl) {
    const std::string window = start_reader({"skip"});
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(wait_for(window, [](const WindowPicture& p) { return menu_shows(p, 1, 1); }));
    std::ifstream maps("/proc/" + std::to_string(reader_->pid()) + "/maps");
    std::set<std::string> loaded;
    std::string line;
    while (std::getline(maps, line)) {
        for (const char* library : {"libGL", "libEGL", "libOpenGL", "_dri.so", "libgallium"}) {
            if (line.find(library) != std::string::npos) {
                loaded.insert(line.substr(line.find('/')));
            }
        }
    }
    EXPECT_TRUE(loaded.empty()) << "loaded " << ::testing::PrintToString(loaded);
    server_->send_keys(window, {"Escape"});
    EXPECT_EQ(reader_->wait(EXIT_TIMEOUT).status(), 0);
}

TEST_F(RealWindow, CtrlF5SavesTheRawFrameBesideExistingFiles) {
    const std::string window = start_reader({"skip"});
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(wait_for(window, [](const WindowPicture& p) { return menu_shows(p, 1, 1); }));
    std::ofstream(dir_.path() / "textzine-0001.png") << "not ours";

    server_->send_keys(window, {"ctrl+F5", "Right"});
    EXPECT_TRUE(wait_for(window, [](const WindowPicture& p) { return menu_shows(p, 2, 1); }));
    // The screenshot is the frame itself, 720x400, taken before Right.
    const std::optional<WindowPicture> saved = png_pixels(dir_.path() / "textzine-0002.png");
    ASSERT_TRUE(saved);
    const WindowPicture& shot = *saved;
    ASSERT_EQ(shot.width, TEXT_FRAME_WIDTH);
    ASSERT_EQ(shot.height, TEXT_FRAME_HEIGHT);
    // A 720x400 picture letterboxes to 533x400, so look at the frame's own pixels instead.
    std::set<PackedRgb> label;
    for (std::size_t y = 23 * CELL_HEIGHT; y < 24 * CELL_HEIGHT; ++y) {
        for (std::size_t x = CELL_WIDTH; x < 15 * CELL_WIDTH; ++x) {
            label.insert(shot.pixels[y * TEXT_FRAME_WIDTH + x]);
        }
    }
    EXPECT_EQ(label, (std::set<PackedRgb>{background_of(LABEL_HIGHLIGHT),
                                          foreground_of(LABEL_HIGHLIGHT)}));
    std::ifstream first(dir_.path() / "textzine-0001.png");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(first), {}), "not ours");

    server_->send_keys(window, {"Escape"});
    EXPECT_EQ(reader_->wait(EXIT_TIMEOUT).status(), 0);
}

// The fixture's hidden screen as the press draws it: textzine-press convert to a PNG, with the
// screen's first line saying iCE colours or not.
WindowPicture converted_hidden_screen(const fs::path& dir, bool ice) {
    std::string screen =
        testing::read_file(fs::path(TEXTZINE_FIXTURE_DIR) / "screens" / "hidden.screen");
    screen.replace(0, screen.find('\n'),
                   ice ? "textzine-screen 80x25 ice" : "textzine-screen 80x25");
    testing::write_file(dir / "hidden.screen", screen);
    testing::Launch launch;
    launch.argv = {TEXTZINE_PRESS, "convert", "hidden.screen", "hidden.png"};
    launch.dir = dir;
    EXPECT_EQ(testing::run(launch).exit_code, 0);
    return png_pixels(dir / "hidden.png").value_or(WindowPicture{});
}

bool window_shows_frame(const WindowPicture& window, const WindowPicture& frame) {
    bool same = frame.width == TEXT_FRAME_WIDTH;
    for_each_frame_pixel(window, TEXT_FRAME_WIDTH, TEXT_FRAME_HEIGHT,
                         [&](std::size_t x, std::size_t y, PackedRgb colour) {
                             same = same && colour == frame.pixels[y * TEXT_FRAME_WIDTH + x];
                         });
    return same;
}

TEST_F(RealWindow, AnIceHiddenScreenShowsBrightBackgroundsThatNeverBlink) {
    // A reader of the fixture with hidden_screen_ice = true; the press draws the same screen.
    const testing::TempFolder press_dir;
    const WindowPicture expected = converted_hidden_screen(press_dir.path(), true);
    ASSERT_EQ(expected.width, TEXT_FRAME_WIDTH);
    const std::string window = start_reader({"skip"}, TEXTZINE_FIXTURE_ICE_READER);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(wait_for(window, [](const WindowPicture& p) { return menu_shows(p, 1, 1); }));
    server_->send_keys(window, {"q", "w", "e", "r"});
    EXPECT_TRUE(
        wait_for(window, [&](const WindowPicture& p) { return window_shows_frame(p, expected); }));
    // Two screenshots half a blink apart: both the press's frame, pixel for pixel.
    server_->send_keys(window, {"ctrl+F5"});
    const std::optional<WindowPicture> first = wait_for_png(dir_.path() / "textzine-0001.png");
    std::this_thread::sleep_for(250ms);
    server_->send_keys(window, {"ctrl+F5"});
    const std::optional<WindowPicture> second = wait_for_png(dir_.path() / "textzine-0002.png");
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->pixels == expected.pixels);
    EXPECT_TRUE(second->pixels == expected.pixels);

    server_->send_keys(window, {"Escape"}); // back to the menu, whose blink is back on
    EXPECT_TRUE(wait_for(window, [](const WindowPicture& p) { return menu_shows(p, 1, 1); }));
    server_->send_keys(window, {"Escape"});
    EXPECT_EQ(reader_->wait(EXIT_TIMEOUT).status(), 0);
}

TEST_F(RealWindow, TheBlinkingHiddenScreensShownPhaseIsThePressesFrame) {
    const testing::TempFolder press_dir;
    const WindowPicture expected = converted_hidden_screen(press_dir.path(), false);
    ASSERT_EQ(expected.width, TEXT_FRAME_WIDTH);
    const std::string window = start_reader({"skip"});
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(wait_for(window, [](const WindowPicture& p) { return menu_shows(p, 1, 1); }));
    server_->send_keys(window, {"q", "w", "e", "r"});
    // Screenshots a tenth of a second apart catch both phases of the blink; the one with the
    // blinking cells shown is the press's frame.
    bool matched = false;
    for (int n = 1; n <= 10 && !matched; ++n) {
        server_->send_keys(window, {"ctrl+F5"});
        char name[32];
        std::snprintf(name, sizeof name, "textzine-%04d.png", n);
        const std::optional<WindowPicture> shot = wait_for_png(dir_.path() / name);
        ASSERT_TRUE(shot);
        matched = shot->pixels == expected.pixels;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(matched);
    server_->send_keys(window, {"Escape", "Escape"});
    EXPECT_EQ(reader_->wait(EXIT_TIMEOUT).status(), 0);
}

// The frame that textzine-press render draws of the fixture folder in that state.
WindowPicture rendered(const fs::path& dir, const std::vector<std::string>& what) {
    testing::Launch launch;
    launch.argv = {TEXTZINE_PRESS, "render", TEXTZINE_FIXTURE_DIR};
    launch.argv.insert(launch.argv.end(), what.begin(), what.end());
    launch.argv.emplace_back("frame.png");
    launch.dir = dir;
    const testing::Outcome outcome = testing::run(launch);
    EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
    return png_pixels(dir / "frame.png").value_or(WindowPicture{});
}

bool window_shows(const WindowPicture& window, const WindowPicture& frame) {
    bool same = !frame.pixels.empty();
    for_each_frame_pixel(window, frame.width, frame.height,
                         [&](std::size_t x, std::size_t y, PackedRgb colour) {
                             same = same && colour == frame.pixels[y * frame.width + x];
                         });
    return same;
}

TEST_F(RealWindow, CtrlF5SavesTheFramesThatThePressRenders) {
    // Each state: the keys that lead there from the one before, and what render is asked for.
    struct State {
        std::vector<std::string> keys;
        std::vector<std::string> render;
    };
    const std::vector<State> states = {
        {{}, {"intro", "160"}},
        {{"space"}, {"cover"}},
        {{"space", "Down"}, {"menu", "1", "2"}},
        {{"Return", "Down", "Down", "Down", "Down"}, {"article", "1-2", "5"}},
        {{"Escape", "Right", "Right", "Right", "Right", "Down", "Down", "Down", "Down", "Down"},
         {"menu", "5", "6"}},
        {{"q", "w", "e", "r"}, {"hidden"}},
    };
    const std::string window = start_reader({});
    ASSERT_FALSE(window.empty());
    int shots = 0;
    for (const State& state : states) {
        const std::string what = ::testing::PrintToString(state.render);
        const testing::TempFolder press_dir;
        const WindowPicture expected = rendered(press_dir.path(), state.render);
        ASSERT_FALSE(expected.pixels.empty()) << what;
        server_->send_keys(window, state.keys);
        ASSERT_TRUE(
            wait_for(window, [&](const WindowPicture& p) { return window_shows(p, expected); }))
            << what << ": the window never showed the press's frame";
        // The fixture's hidden screen blinks: the shot whose blinking cells show is the press's.
        bool same = false;
        for (int attempt = 0; attempt < 10 && !same; ++attempt) {
            server_->send_keys(window, {"ctrl+F5"});
            char name[32];
            std::snprintf(name, sizeof name, "textzine-%04d.png", ++shots);
            const std::optional<WindowPicture> shot = wait_for_png(dir_.path() / name);
            ASSERT_TRUE(shot) << what;
            same = shot->width == expected.width && shot->height == expected.height &&
                   shot->pixels == expected.pixels;
            std::this_thread::sleep_for(100ms);
        }
        EXPECT_TRUE(same) << what << ": Ctrl+F5 saved another frame";
    }
    server_->send_keys(window, {"Escape", "Escape"});
    EXPECT_EQ(reader_->wait(EXIT_TIMEOUT).status(), 0);
}

TEST_F(RealWindow, IntroRevealsShowsAndWipesThePicturesThenOpensTheMenu) {
    const std::vector<PackedRgb> first = fixture_picture(1);
    const std::vector<PackedRgb> second = fixture_picture(2);
    const std::string window = start_reader({});
    ASSERT_FALSE(window.empty());
    EXPECT_TRUE(wait_for(window, [&](const WindowPicture& p) { return shows_picture(p, first); }))
        << "picture 1 revealed whole";

    server_->send_keys(window, {"space"});
    EXPECT_TRUE(wait_for(window, [&](const WindowPicture& p) { return shows_picture(p, second); }))
        << "picture 2 after one key";

    server_->send_keys(window, {"space"});
    EXPECT_TRUE(wait_for(window, [](const WindowPicture& p) { return menu_shows(p, 1, 1); }))
        << "the menu after the wipe";

    server_->send_keys(window, {"Escape"});
    EXPECT_EQ(reader_->wait(EXIT_TIMEOUT).status(), 0);
}

TEST_F(RealWindow, KeysTypedDuringTheRevealAreKeptForTheIntroAndTheMenu) {
    const std::string window = start_reader({});
    ASSERT_FALSE(window.empty());
    // Two keys for the intro's two waits, then Esc for the menu, all before the reveal ends.
    server_->send_keys(window, {"space", "Return", "Escape"});
    EXPECT_EQ(reader_->wait(EXIT_TIMEOUT).status(), 0);
}

TEST_F(RealWindow, MoreKeysThanTheKeyQueueHoldsArriveInOrderWithNoneLost) {
    const std::string window = start_reader({});
    ASSERT_FALSE(window.empty());
    // Typed during the intro: two keys for its two waits, then about twice as many Rights as the
    // queue holds, then three Downs. 2,003 Rights from section 1 end on section 4, and entry 4
    // shows only once the last Down is read, so the menu shows (4, 4) only if no key was lost
    // and the Downs came after every Right.
    std::vector<std::string> keys = {"space", "Return"};
    keys.insert(keys.end(), 2'003, "Right");
    keys.insert(keys.end(), 3, "Down");
    server_->send_keys(window, keys);
    EXPECT_TRUE(wait_for(window, [](const WindowPicture& p) { return menu_shows(p, 4, 4); }));
    server_->send_keys(window, {"Escape"});
    EXPECT_EQ(reader_->wait(EXIT_TIMEOUT).status(), 0);
}

TEST_F(RealWindow, ClosingTheWindowEndsWithZeroWhileWaitingForAKeyOrForTheRetrace) {
    struct Case {
        std::vector<std::string> arguments;
        const char* where;
    };
    const Case cases[] = {{{"skip"}, "in the menu"}, {{}, "during the intro's reveal"}};
    for (const Case& c : cases) {
        const std::string window = start_reader(c.arguments);
        ASSERT_FALSE(window.empty()) << c.where;
        server_->request_close(window);
        EXPECT_EQ(reader_->wait(EXIT_TIMEOUT).status(), 0) << c.where;
    }
}

} // namespace
} // namespace textzine
