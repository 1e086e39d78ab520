// cover_picture.cpp -- picture 2: the issue's cover
//
// A monitor stands on a glowing grid under a striped setting sun; on its screen, the top of
// this issue's menu, in a few words large enough to read. The name runs across the top, the
// cover lines down both sides.
#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "lettering.h"
#include "logo.h"
#include "pc/colours.h"
#include "pictures.h"

namespace picturegen {

namespace {

constexpr float HORIZON_Y = 132;
constexpr float VANISHING_X = WIDTH / 2.0F;

const Ramp SKY({dac(3, 0, 12), dac(10, 1, 24), dac(26, 4, 34), dac(48, 10, 36), dac(63, 30, 30)});
const Ramp SUN({dac(63, 60, 24), dac(63, 44, 18), dac(63, 22, 30), dac(54, 8, 42)});
constexpr float SUN_X = WIDTH / 2.0F;
constexpr float SUN_Y = 118;
constexpr float SUN_RADIUS = 72;

// The monitor's case and its screen.
constexpr float CASE_LEFT = 100;
constexpr float CASE_RIGHT = 220;
constexpr float CASE_TOP = 70;
constexpr float CASE_BOTTOM = 152;
constexpr float SCREEN_LEFT = 110;
constexpr float SCREEN_RIGHT = 210;
constexpr float SCREEN_TOP = 78;
constexpr float SCREEN_BOTTOM = 140;

void paint_sky(Canvas& canvas) {
    for (int y = 0; y < HEIGHT; ++y) {
        const Colour c = SKY.at(static_cast<float>(y) / HORIZON_Y);
        for (int x = 0; x < WIDTH; ++x) {
            canvas.set(x, y, c);
        }
    }
}

void paint_stars(Canvas& canvas) {
    Random random(0xC0FE);
    constexpr int STARS = 90;
    for (int n = 0; n < STARS; ++n) {
        const int x = static_cast<int>(random.unit() * WIDTH);
        const float height = random.unit();
        const int y = static_cast<int>(height * height * 80);
        canvas.add(x, y, dac(50, 40, 63) * (0.2F + 0.6F * random.unit()));
    }
}

// The setting sun, cut by bands that widen towards the horizon.
void paint_sun(Canvas& canvas) {
    for (int y = 0; y < static_cast<int>(HORIZON_Y); ++y) {
        const float fy = static_cast<float>(y);
        const float below_middle = (fy - (SUN_Y - 8)) / (SUN_RADIUS + 8);
        bool cut = false;
        if (below_middle > 0) {
            const float band = std::fmod(fy - SUN_Y + 8, 9.0F);
            cut = band < 1.0F + below_middle * 5;
        }
        for (int x = 0; x < WIDTH; ++x) {
            const float fx = static_cast<float>(x);
            const float d = circle_distance(fx, fy, SUN_X, SUN_Y, SUN_RADIUS);
            if (d > 0) {
                canvas.add(x, y, dac(24, 6, 14) * std::exp(-d / 22));
            } else if (!cut) {
                const float t = (fy - (SUN_Y - SUN_RADIUS)) / (2 * SUN_RADIUS);
                canvas.blend(x, y, SUN.at(t), coverage(d));
            }
        }
    }
}

// The floor: a dark plain with a grid of light that runs to the vanishing point.
void paint_grid(Canvas& canvas) {
    constexpr float CAMERA_HEIGHT = 60;
    constexpr float CELL = 24;
    for (int y = static_cast<int>(HORIZON_Y); y < HEIGHT; ++y) {
        const float below = static_cast<float>(y) - HORIZON_Y + 0.5F;
        const float depth = CAMERA_HEIGHT * 100 / below; // distance to this row of the floor
        const float near = clamp01(below / (HEIGHT - HORIZON_Y));
        const Colour floor = mix(dac(20, 2, 26), dac(4, 0, 10), std::sqrt(near));
        const float row_line = std::abs(std::fmod(depth, CELL * 4) - CELL * 2) / (CELL * 2);
        for (int x = 0; x < WIDTH; ++x) {
            const float across = (static_cast<float>(x) - VANISHING_X) * depth / 100;
            const float column_phase =
                std::abs(std::fmod(std::abs(across) + CELL / 2, CELL) - CELL / 2);
            // Line widths in pixels on the screen, so near and far lines look equally crisp.
            const float column_width = column_phase * 100 / depth;
            const float row_width = (1 - row_line) * CELL * 4 * 100 / depth * 0.5F;
            const float line = std::max(coverage(column_width - 0.6F), coverage(row_width - 0.6F));
            // Far lines crowd below one pixel apart: let them fade into the floor's glow.
            const float fade = smoothstep(0.02F, 0.4F, near);
            Colour c = floor + dac(10, 2, 12) * (1 - near); // the sun's light on the far floor
            c = mix(c, mix(dac(63, 20, 56), dac(20, 50, 63), near), line * fade);
            canvas.set(x, y, c);
        }
    }
}

void paint_monitor(Canvas& canvas) {
    // Its shadow on the floor.
    for (int y = static_cast<int>(CASE_BOTTOM); y < static_cast<int>(CASE_BOTTOM) + 14; ++y) {
        for (int x = 70; x < 250; ++x) {
            const float dx = (static_cast<float>(x) - VANISHING_X) / 80;
            const float dy = (static_cast<float>(y) - CASE_BOTTOM - 5) / 6;
            canvas.blend(x, y, dac(0, 0, 0), 0.7F * std::exp(-(dx * dx + dy * dy) * 2));
        }
    }
    // The stand.
    for (int y = static_cast<int>(CASE_BOTTOM) - 4; y < static_cast<int>(CASE_BOTTOM) + 6; ++y) {
        const float t = (static_cast<float>(y) - CASE_BOTTOM + 4) / 10;
        const float half = 24 + 14 * t;
        for (int x = static_cast<int>(VANISHING_X - half);
             x <= static_cast<int>(VANISHING_X + half); ++x) {
            const float lit = 0.65F + 0.35F * (1 - t);
            canvas.blend(x, y, dac(44, 40, 32) * lit, 1);
        }
    }
    // The case: warm plastic, lit from the sun behind and above it.
    for (int y = static_cast<int>(CASE_TOP) - 1; y <= static_cast<int>(CASE_BOTTOM); ++y) {
        for (int x = static_cast<int>(CASE_LEFT) - 1; x <= static_cast<int>(CASE_RIGHT) + 1; ++x) {
            const float fx = static_cast<float>(x);
            const float fy = static_cast<float>(y);
            const float d =
                rounded_box_distance(fx, fy, CASE_LEFT, CASE_TOP, CASE_RIGHT, CASE_BOTTOM, 7);
            if (d > 1) {
                continue;
            }
            const float down = (fy - CASE_TOP) / (CASE_BOTTOM - CASE_TOP);
            Colour c = mix(dac(54, 50, 42), dac(30, 26, 24), down);
            c = mix(c, dac(63, 50, 40), smoothstep(-3, 0, d) * (1 - down)); // rim light
            canvas.blend(x, y, c, coverage(d));
        }
    }
    // A bezel around the glass, then the glass.
    for (int y = static_cast<int>(SCREEN_TOP) - 3; y <= static_cast<int>(SCREEN_BOTTOM) + 3; ++y) {
        for (int x = static_cast<int>(SCREEN_LEFT) - 3; x <= static_cast<int>(SCREEN_RIGHT) + 3;
             ++x) {
            const float d =
                rounded_box_distance(static_cast<float>(x), static_cast<float>(y), SCREEN_LEFT - 2,
                                     SCREEN_TOP - 2, SCREEN_RIGHT + 2, SCREEN_BOTTOM + 2, 6);
            canvas.blend(x, y, dac(16, 14, 14), coverage(d));
        }
    }
    // The power light.
    canvas.set(static_cast<int>(CASE_RIGHT) - 12, static_cast<int>(CASE_BOTTOM) - 6,
               dac(20, 63, 20));
    canvas.set(static_cast<int>(CASE_RIGHT) - 11, static_cast<int>(CASE_BOTTOM) - 6,
               dac(10, 40, 10));
}

// What the screen shows: the top of this issue's menu, in the PC's colours and its own font at
// full size, so that the few words on it can be read even at 320x200.
void paint_screen(Canvas& canvas) {
    auto text_colour = [](int attribute_colour) {
        constexpr float FULL = 255;
        const textzine::Rgb c = textzine::TEXT_COLOURS[static_cast<std::size_t>(attribute_colour)];
        return Colour{static_cast<float>(c.r) / FULL, static_cast<float>(c.g) / FULL,
                      static_cast<float>(c.b) / FULL};
    };
    constexpr int FRAME = 9;
    constexpr int HIGHLIGHT = 1;
    struct Line {
        int y;
        std::string_view text;
        int colour;
    };
    const std::array<Line, 3> lines = {{
        {81, "BLINK BIT", 15},
        {99, "Editorial", 11},
        {117, "Text Modes", 3},
    }};
    const float glass_width = SCREEN_RIGHT - SCREEN_LEFT;
    const float glass_height = SCREEN_BOTTOM - SCREEN_TOP;
    for (int y = static_cast<int>(SCREEN_TOP); y <= static_cast<int>(SCREEN_BOTTOM); ++y) {
        for (int x = static_cast<int>(SCREEN_LEFT); x <= static_cast<int>(SCREEN_RIGHT); ++x) {
            const float fx = static_cast<float>(x);
            const float fy = static_cast<float>(y);
            const float d = rounded_box_distance(fx, fy, SCREEN_LEFT, SCREEN_TOP, SCREEN_RIGHT,
                                                 SCREEN_BOTTOM, 5);
            // The tube is darker at its corners.
            const float u = (fx - SCREEN_LEFT) / glass_width - 0.5F;
            const float v = (fy - SCREEN_TOP) / glass_height - 0.5F;
            const float vignette = 1 - 0.9F * (u * u + v * v);
            canvas.blend(x, y, dac(2, 3, 6) * vignette, coverage(d));
        }
    }
    // A double frame, as the menu's, then the highlight bar, then the words over them.
    const int left = static_cast<int>(SCREEN_LEFT) + 4;
    const int right = static_cast<int>(SCREEN_RIGHT) - 4;
    const int top = static_cast<int>(SCREEN_TOP) + 3;
    const int bottom = static_cast<int>(SCREEN_BOTTOM) - 3;
    for (const int inset : {0, 2}) {
        for (int x = left + inset; x <= right - inset; ++x) {
            canvas.blend(x, top + inset, text_colour(FRAME), 1);
            canvas.blend(x, bottom - inset, text_colour(FRAME), 1);
        }
        for (int y = top + inset; y <= bottom - inset; ++y) {
            canvas.blend(left + inset, y, text_colour(FRAME), 1);
            canvas.blend(right - inset, y, text_colour(FRAME), 1);
        }
    }
    for (int y = lines[1].y; y < lines[1].y + GLYPH_HEIGHT; ++y) {
        for (int x = left + 4; x <= right - 4; ++x) {
            canvas.blend(x, y, text_colour(HIGHLIGHT), 1);
        }
    }
    for (const Line& line : lines) {
        draw_text(canvas, left + 7, line.y, line.text, text_colour(line.colour));
    }
    // Scan lines, and the glass's reflection of the sky.
    for (int y = static_cast<int>(SCREEN_TOP); y <= static_cast<int>(SCREEN_BOTTOM); ++y) {
        for (int x = static_cast<int>(SCREEN_LEFT); x <= static_cast<int>(SCREEN_RIGHT); ++x) {
            const float fx = static_cast<float>(x);
            const float fy = static_cast<float>(y);
            const float d = rounded_box_distance(fx, fy, SCREEN_LEFT, SCREEN_TOP, SCREEN_RIGHT,
                                                 SCREEN_BOTTOM, 5);
            if (d > 0) {
                continue;
            }
            if (y % 2 == 1) {
                canvas.set(x, y, canvas.get(x, y) * 0.8F);
            }
            const float streak =
                smoothstep(0.0F, 6.0F, (fx - SCREEN_LEFT) - (fy - SCREEN_TOP) * 0.6F) *
                smoothstep(30.0F, 16.0F, (fx - SCREEN_LEFT) - (fy - SCREEN_TOP) * 0.6F);
            canvas.add(x, y, dac(10, 6, 14) * streak);
        }
    }
}

void paint_masthead(Canvas& canvas) {
    constexpr int FACTOR = 2;
    const LogoStyle sunset_chrome{
        Ramp({dac(63, 63, 63), dac(63, 60, 40), dac(63, 40, 20), dac(30, 6, 30), dac(50, 20, 56),
              dac(63, 50, 63)}),
        dac(63, 63, 63),
        dac(20, 2, 24),
        dac(4, 0, 8),
        dac(2, 0, 6),
        0.75F,
        3,
    };
    draw_logo(canvas, (WIDTH - logo_width(MAGAZINE_NAME, FACTOR)) / 2, 6, MAGAZINE_NAME, FACTOR,
              sunset_chrome);
    draw_centred_text(canvas, WIDTH / 2 + 1, 51, ISSUE_LINE, dac(6, 0, 10));
    draw_centred_text(canvas, WIDTH / 2, 50, ISSUE_LINE, dac(63, 63, 56));
}

void paint_cover_lines(Canvas& canvas) {
    struct CoverLine {
        int x;
        int y;
        std::string_view text;
        Colour colour;
    };
    const Colour headline = dac(63, 63, 50);
    const Colour subline = dac(44, 50, 63);
    const std::array<CoverLine, 8> lines = {{
        {8, 76, "CODE PAGE", headline},
        {8, 92, "437", subline},
        {8, 116, "MAKE YOUR", headline},
        {8, 132, "OWN ISSUE", subline},
        {312, 76, "SEVEN", headline},
        {312, 92, "REVIEWS", subline},
        {312, 116, "FICTION", headline},
        {312, 132, "& VERSE", subline},
    }};
    for (const CoverLine& line : lines) {
        // Lines on the right are set flush right against x.
        const int x = line.x > WIDTH / 2 ? line.x - text_width(line.text) : line.x;
        draw_text(canvas, x + 1, line.y + 1, line.text, dac(4, 0, 8));
        draw_text(canvas, x, line.y, line.text, line.colour);
    }
}

} // namespace

IndexedPicture make_cover_picture() {
    Canvas canvas;
    paint_sky(canvas);
    paint_stars(canvas);
    paint_sun(canvas);
    paint_grid(canvas);
    paint_monitor(canvas);
    paint_screen(canvas);
    paint_masthead(canvas);
    paint_cover_lines(canvas);
    // Entry 0 is black: the wipe that ends the intro paints the cover over in it.
    return quantize(canvas, {DacColour{0, 0, 0}});
}

} // namespace picturegen
