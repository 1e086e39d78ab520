// reveal_picture.cpp -- picture 1: the masthead over a winter night with the northern lights
//
// The intro uncovers this picture in 20x20 blocks from the top-left corner, band by band, on a
// screen of palette entry 0. So entry 0 is the colour of the sky at the very top, the name
// comes first, and the blocks that are still covered look like more of the same night.
#include <cmath>

#include "lettering.h"
#include "logo.h"
#include "pictures.h"

namespace picturegen {

namespace {

// The same levels as the first stop of SKY; change the two together. Being the only fixed colour
// given to quantize, it becomes entry 0 and refinement cannot shift it.
const DacColour BACKDROP = {1, 1, 7};

const Ramp SKY({dac(1, 1, 7), dac(2, 3, 12), dac(5, 6, 20), dac(12, 9, 27), dac(24, 13, 30)});
constexpr float HORIZON_Y = 150;

const Ramp AURORA({dac(20, 63, 34), dac(6, 44, 42), dac(16, 14, 40), dac(20, 6, 30)});

constexpr float MOON_X = 268;
constexpr float MOON_Y = 88;
constexpr float MOON_RADIUS = 11;

// The row of the crest at column x. Rows count downwards, so a smaller value is a higher peak; the
// waves add up to at most 21, which keeps the crest between rows 101 and 143.
float far_ridge(float x) {
    return 122 + 11 * std::sin(x * 0.031F + 0.4F) + 7 * std::sin(x * 0.083F + 1.1F) +
           3 * std::sin(x * 0.21F);
}

// The crest of the hill, between rows 146 and 166. The trees and the cabin take their footing from
// it too, so they follow when its shape changes.
float near_hill(float x) {
    return 156 + 7 * std::sin(x * 0.017F + 2.1F) + 3 * std::sin(x * 0.051F + 0.3F);
}

// Sets pixels outright, so it has to run before the painters that add to or blend with what is
// there.
void paint_sky(Canvas& canvas) {
    for (int y = 0; y < HEIGHT; ++y) {
        const Colour c = SKY.at(static_cast<float>(y) / HORIZON_Y);
        for (int x = 0; x < WIDTH; ++x) {
            canvas.set(x, y, c);
        }
    }
}

void paint_stars(Canvas& canvas, Random& random) {
    constexpr int STARS = 170;
    for (int n = 0; n < STARS; ++n) {
        const int x = static_cast<int>(random.unit() * WIDTH);
        // More stars high up, where the sky is darkest.
        const float height = random.unit();
        // Squaring pulls the stars upwards: a draw of 0.5 gives row 32, so about half of them land
        // in the top quarter of the range.
        const int y = static_cast<int>(height * height * 130);
        // The product of two draws is mostly small, which makes bright stars rare.
        const float brightness = 0.25F + 0.75F * random.unit() * random.unit();
        const Colour light = mix(dac(40, 44, 63), dac(63, 60, 50), random.unit()) * brightness;
        canvas.add(x, y, light);
        // Passing 0.8 takes a product above 0.73, which about 4 stars in 100 reach. Those get a
        // small cross whose arms fade to 0.45 and then 0.225 of the star's light.
        if (brightness > 0.8F) {
            for (int d = 1; d <= 2; ++d) {
                const float fade = 0.45F / static_cast<float>(d);
                canvas.add(x - d, y, light * fade);
                canvas.add(x + d, y, light * fade);
                canvas.add(x, y - d, light * fade);
                canvas.add(x, y + d, light * fade);
            }
        }
    }
}

// One curtain of light: a sharp lower hem that waves across the sky, rays rising from it.
void paint_aurora(Canvas& canvas, float hem, float swing, float phase, float strength) {
    for (int x = 0; x < WIDTH; ++x) {
        const float fx = static_cast<float>(x);
        // The hem's row in this column: a slow wave and a quicker one of 0.45 its size. With hem
        // 108 and swing 12 it stays within about 17 rows of 108.
        const float base = hem + swing * std::sin(fx * 0.018F + phase) +
                           swing * 0.45F * std::sin(fx * 0.047F + 2 * phase);
        // The three waves take away at most 0.5 from 0.55, so the rays dim to 0.05 but never turn
        // negative.
        const float rays = 0.55F + 0.25F * std::sin(fx * 0.21F + phase) +
                           0.15F * std::sin(fx * 0.53F + 2.0F) + 0.1F * std::sin(fx * 1.13F);
        // Fades the curtain towards both sides. The second pair of edges is given high to low,
        // which makes that step fall: full up to column 200, nothing from 330.
        const float envelope = smoothstep(-20, 70, fx) * smoothstep(330, 200, fx);
        for (int y = 0; y < HEIGHT; ++y) {
            // Positive above the hem, negative below. Upwards the light falls to about 0.37 of its
            // strength every 30 rows; downwards it is almost gone after a few rows, which makes
            // the hem look sharp.
            const float above = base - static_cast<float>(y);
            float intensity = 0;
            if (above >= 0) {
                intensity = std::exp(-above / 30) * smoothstep(0, 4, above);
            } else {
                intensity = std::exp(above / 1.5F) * 0.5F;
            }
            intensity *= rays * envelope * strength;
            // Leaves out light far fainter than one six-bit step, which is about 0.016.
            if (intensity > 0.002F) {
                // The ramp is spread over the 70 rows above the hem; light below it takes the
                // first colour, as the clamp gives 0 there.
                canvas.add(x, y, AURORA.at(clamp01(above / 70)) * intensity);
            }
        }
    }
}

void paint_moon(Canvas& canvas) {
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            const float fx = static_cast<float>(x);
            const float fy = static_cast<float>(y);
            // Negative inside the disc and positive outside, so the halo is added only around the
            // moon, losing strength with each pixel of distance.
            const float d = circle_distance(fx, fy, MOON_X, MOON_Y, MOON_RADIUS);
            if (d > 0) {
                canvas.add(x, y, dac(10, 12, 20) * std::exp(-d / 14));
            }
            const float inside = coverage(d);
            if (inside > 0) {
                // Two soft seas on the face, and a little shade on the side away from the light.
                float shade =
                    1 - 0.12F * coverage(circle_distance(fx, fy, MOON_X - 3, MOON_Y - 2, 4));
                shade -= 0.1F * coverage(circle_distance(fx, fy, MOON_X + 4, MOON_Y + 3, 3));
                // Darkens only columns left of the centre, by up to 0.15 at the left rim.
                shade -= 0.15F * smoothstep(0, MOON_RADIUS, MOON_X - fx);
                canvas.blend(x, y, dac(62, 61, 54) * shade, inside);
            }
        }
    }
}

void paint_far_ridge(Canvas& canvas) {
    for (int x = 0; x < WIDTH; ++x) {
        const float fx = static_cast<float>(x);
        const float top = far_ridge(fx);
        // The moon is to the right: slopes that face it catch the light.
        const float slope = far_ridge(fx + 1) - far_ridge(fx - 1);
        // Rows grow downwards, so a positive slope falls away to the right and faces the moon. A
        // slope of 0.5 gives 0.85, one of -0.5 gives 0.25.
        const float lit = clamp01(0.55F + slope * 0.6F);
        for (int y = 0; y < HEIGHT; ++y) {
            const float depth = static_cast<float>(y) - top;
            // Depth is negative above the crest. Coverage softens the crest itself, and the rows
            // below it are filled to the bottom, where the near hill is painted over them later.
            const float edge = coverage(-depth);
            if (edge <= 0) {
                continue;
            }
            // Snow is thickest at the crest and ends 9 rows below it. Slopes turned from the moon
            // still keep 0.35 of it, so the ridge stands out from the sky.
            const float snow = smoothstep(9, 0, depth) * (0.35F + 0.65F * lit);
            Colour c = mix(dac(6, 7, 18), dac(34, 38, 56), snow);
            c = mix(c, SKY.at(1), 0.25F); // distance haze
            canvas.blend(x, y, c, edge);
        }
    }
}

void paint_near_hill(Canvas& canvas, Random& random) {
    for (int x = 0; x < WIDTH; ++x) {
        const float fx = static_cast<float>(x);
        const float top = near_hill(fx);
        const float slope = near_hill(fx + 1) - near_hill(fx - 1);
        for (int y = 0; y < HEIGHT; ++y) {
            const float depth = static_cast<float>(y) - top;
            const float edge = coverage(-depth);
            if (edge <= 0) {
                continue;
            }
            // Flat ground starts at 0.7 and loses up to 0.55 of that with depth: 50 rows down it
            // is 0.7 * 0.45, about 0.32.
            const float lit = clamp01(0.7F + slope * 0.8F) * (1 - smoothstep(0, 50, depth) * 0.55F);
            canvas.blend(x, y, mix(dac(10, 12, 30), dac(44, 48, 62), lit), edge);
        }
    }
    // Moonlight glints on the snow.
    constexpr int GLINTS = 60;
    for (int n = 0; n < GLINTS; ++n) {
        const int x = static_cast<int>(random.unit() * WIDTH);
        const float top = near_hill(static_cast<float>(x));
        // Starts 3 rows under the crest, clear of its softened edge.
        const int y = static_cast<int>(top + 3 + random.unit() * (HEIGHT - top));
        canvas.add(x, y, dac(16, 16, 18) * random.unit());
    }
}

// The foot is 2 rows below the hill's crest, so the tree stands in the snow instead of on its
// edge. The hill must be painted before the trees, or it would cover their feet.
void paint_tree(Canvas& canvas, float foot_x, float height) {
    const float foot_y = near_hill(foot_x) + 2;
    const float tip_y = foot_y - height;
    constexpr int TIERS = 3;
    for (int y = static_cast<int>(tip_y); y <= static_cast<int>(foot_y); ++y) {
        const float fy = static_cast<float>(y);
        const float down = (fy - tip_y) / height;
        // Three tiers of branches, each wider at its foot.
        const float tier = std::fmod(down * TIERS, 1.0F);
        // Two widenings multiplied: one over the whole tree, one that starts again at 0.55 in each
        // tier and makes the jagged outline. Halfway down a tree of 34, tier is 0.5 and the half
        // width 34 * 0.18 * 0.775, about 4.7.
        const float half_width = height * (0.08F + 0.2F * down) * (0.55F + 0.45F * tier);
        for (int x = static_cast<int>(foot_x - half_width - 1);
             x <= static_cast<int>(foot_x + half_width + 1); ++x) {
            const float dx = static_cast<float>(x) - foot_x;
            const float edge = coverage(std::abs(dx) - half_width);
            // Snow lies on the upper side of each tier.
            const float snowy =
                smoothstep(0.35F, 0.0F, tier) * smoothstep(-half_width, half_width, dx);
            // Snow needs both a place near the top of a tier and one towards the right, the moon's
            // side; at most 0.8 of its colour is mixed in.
            const Colour c = mix(dac(2, 6, 10), dac(36, 40, 56), snowy * 0.8F);
            canvas.blend(x, y, c, edge);
        }
    }
    for (int y = static_cast<int>(foot_y) - 2; y <= static_cast<int>(foot_y) + 2; ++y) {
        canvas.blend(static_cast<int>(foot_x), y, dac(8, 5, 4), 1); // the trunk
    }
}

// A cabin on the hill whose window glows blue: someone inside is reading an issue.
void paint_cabin(Canvas& canvas) {
    constexpr float LEFT = 58;
    constexpr float RIGHT = 100;
    // Taken at the cabin's middle column and sunk 3 rows, because the hill slopes under the walls
    // and one end would otherwise hang in the air.
    const float ground = near_hill((LEFT + RIGHT) / 2) + 3;
    const float wall_top = ground - 22;
    const float roof_top = wall_top - 16;
    const float centre = (LEFT + RIGHT) / 2;
    constexpr float EAVES = 5;
    // Walls, roof and chimney are tested in this order for each pixel, and the later one covers
    // the earlier. The 10 rows above the roof leave space for the chimney, which rises 6 above the
    // ridge.
    for (int y = static_cast<int>(roof_top) - 10; y <= static_cast<int>(ground); ++y) {
        for (int x = static_cast<int>(LEFT - EAVES - 1); x <= static_cast<int>(RIGHT + EAVES + 1);
             ++x) {
            const float fx = static_cast<float>(x);
            const float fy = static_cast<float>(y);
            // Walls of dark logs, lit a little from the moon on the right.
            if (fx >= LEFT && fx <= RIGHT && fy >= wall_top && fy <= ground) {
                // The wave repeats about every 4 rows, which sets the thickness of a log.
                const float log = 0.8F + 0.2F * std::sin(fy * 1.6F);
                const float lit = 0.7F + 0.3F * (fx - LEFT) / (RIGHT - LEFT);
                canvas.blend(x, y, dac(16, 9, 6) * (log * lit), 1);
            }
            // The roof, deep in snow.
            const float half = (RIGHT - LEFT) / 2 + EAVES;
            // Grows evenly from 0 at the ridge to 26 at the top of the wall: half the cabin's 42
            // columns plus the eaves of 5.
            const float roof_half = half * (fy - roof_top) / (wall_top - roof_top);
            if (fy >= roof_top && fy <= wall_top + 1 && std::abs(fx - centre) <= roof_half) {
                const float lit = 0.6F + 0.4F * smoothstep(centre - half, centre + half, fx);
                canvas.blend(x, y, mix(dac(22, 26, 44), dac(56, 58, 63), lit), 1);
            }
            // The chimney.
            if (fx >= RIGHT - 13 && fx <= RIGHT - 8 && fy >= roof_top - 6 &&
                fy < roof_top + (wall_top - roof_top) * 0.45F) {
                canvas.blend(x, y, dac(14, 8, 8), 1);
            }
        }
    }
    // The window: a blue screen's light, and the frame's cross.
    const float window_left = centre - 8;
    const float window_top = wall_top + 6;
    // The start is cut to a whole number before 10 and 16 are added, so the window keeps its size
    // and its cross stays in place whatever fraction the hill's height brings.
    for (int y = static_cast<int>(window_top); y < static_cast<int>(window_top) + 10; ++y) {
        for (int x = static_cast<int>(window_left); x < static_cast<int>(window_left) + 16; ++x) {
            const bool bar =
                x == static_cast<int>(window_left) + 8 || y == static_cast<int>(window_top) + 5;
            canvas.set(x, y, bar ? dac(10, 6, 4) : dac(22, 40, 63));
        }
    }
    // The door, left of the window, with a warm lamp's light in its crack.
    const int door_left = static_cast<int>(LEFT) + 4;
    for (int y = static_cast<int>(wall_top) + 6; y <= static_cast<int>(ground) - 1; ++y) {
        for (int x = door_left; x < door_left + 8; ++x) {
            canvas.set(x, y, x == door_left + 7 ? dac(44, 30, 12) : dac(9, 5, 4));
        }
    }
    // Its glow on the snow in front of the cabin, and on the air around it.
    for (int y = static_cast<int>(wall_top) - 10; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            const float dx = (static_cast<float>(x) - centre) / 34;
            const float dy = (static_cast<float>(y) - (window_top + 5)) / 18;
            // A bell-shaped patch, wider than tall, centred on the window: 34 columns to the side
            // it is down from 0.22 to about 0.08. It is added after the cabin is painted, so it
            // tints the walls as well.
            const float glow = std::exp(-(dx * dx + dy * dy)) * 0.22F;
            if (glow > 0.003F) {
                canvas.add(x, y, dac(8, 20, 48) * glow);
            }
        }
    }
    // Smoke drifting away from the chimney.
    Random random(0x5E0C);
    // The puffs draw from the cabin's own generator, so changing their number leaves the stars,
    // glints and snowflakes where they are.
    for (int puff = 0; puff < 9; ++puff) {
        // Each puff is 6 rows higher than the last, further right, larger and fainter. The last
        // has rise 48, a radius of about 8.3 and at most 0.12 of the smoke's colour.
        const float rise = static_cast<float>(puff) * 6;
        const float px = RIGHT - 10 + rise * 0.9F + 2 * std::sin(rise * 0.3F);
        const float py = roof_top - 8 - rise;
        const float radius = 2.5F + rise * 0.12F;
        const float alpha =
            0.6F * (1 - static_cast<float>(puff) / 10) * (0.7F + 0.3F * random.unit());
        for (int y = static_cast<int>(py - radius - 1); y <= static_cast<int>(py + radius + 1);
             ++y) {
            for (int x = static_cast<int>(px - radius - 1); x <= static_cast<int>(px + radius + 1);
                 ++x) {
                const float d =
                    circle_distance(static_cast<float>(x), static_cast<float>(y), px, py, radius);
                // The distance is -radius at the centre, so a puff is densest there and thins out
                // to nothing one pixel past its rim.
                canvas.blend(x, y, dac(36, 38, 48), alpha * smoothstep(1, -radius, d));
            }
        }
    }
}

void paint_snowfall(Canvas& canvas, Random& random) {
    constexpr int FLAKES = 70;
    for (int n = 0; n < FLAKES; ++n) {
        const int x = static_cast<int>(random.unit() * WIDTH);
        // Starts below the big name, whose 40 rows from row 10 and shadow of 3 end at row 52.
        const int y = 60 + static_cast<int>(random.unit() * (HEIGHT - 60));
        const float alpha = 0.3F + 0.5F * random.unit();
        canvas.blend(x, y, dac(56, 58, 63), alpha);
        // About three flakes in ten spill at half strength to the right and below, which makes
        // them look nearer.
        if (random.unit() < 0.3F) {
            canvas.blend(x + 1, y, dac(56, 58, 63), alpha * 0.5F);
            canvas.blend(x, y + 1, dac(56, 58, 63), alpha * 0.5F);
        }
    }
}

void paint_masthead(Canvas& canvas) {
    constexpr int FACTOR = 2;
    // The values go by position: face, light, dark, outline, shadow, its alpha and its offset. The
    // face darkens down to its fourth colour and then brightens again, like metal reflecting a
    // horizon.
    const LogoStyle chrome{
        Ramp({dac(63, 63, 63), dac(40, 56, 63), dac(14, 30, 52), dac(4, 10, 30), dac(30, 52, 63),
              dac(58, 63, 63)}),
        dac(63, 63, 63),
        dac(2, 6, 22),
        dac(0, 0, 4),
        dac(0, 0, 3),
        0.7F,
        3,
    };
    const int x = (WIDTH - logo_width(MAGAZINE_NAME, FACTOR)) / 2;
    draw_logo(canvas, x, 10, MAGAZINE_NAME, FACTOR, chrome);
    draw_centred_text(canvas, WIDTH / 2, 56, ISSUE_LINE, dac(40, 56, 63));
}

} // namespace

// Paints from back to front, so the order of the calls decides what hides what.
IndexedPicture make_reveal_picture() {
    Canvas canvas;
    // A fixed seed gives the same picture on each run. Stars, glints and snowflakes share this
    // sequence in that order, so an extra draw in one of them moves those that follow.
    Random random(0xB1B1);
    paint_sky(canvas);
    paint_stars(canvas, random);
    paint_aurora(canvas, 108, 12, 0.5F, 0.85F);
    paint_aurora(canvas, 84, 9, 2.4F, 0.4F);
    paint_moon(canvas);
    paint_far_ridge(canvas);
    paint_near_hill(canvas, random);
    // Column and height of each tree; the gap between 38 and 128 is for the cabin. Spelling out
    // std::pair once lets the type of the whole list be deduced.
    for (const auto& [x, height] : {std::pair{22.0F, 34.0F},
                                    {38.0F, 24.0F},
                                    {128.0F, 30.0F},
                                    {146.0F, 20.0F},
                                    {238.0F, 26.0F},
                                    {300.0F, 38.0F}}) {
        paint_tree(canvas, x, height);
    }
    paint_cabin(canvas);
    paint_snowfall(canvas, random);
    // Comes last so that no snowflake or glow falls on the letters.
    paint_masthead(canvas);
    return quantize(canvas, {BACKDROP});
}

} // namespace picturegen
