// canvas.h -- a 320x200 true-colour drawing surface and the few shapes the pictures are made of
//
// Pictures are painted in floating-point colour first and reduced to 256 palette entries at the
// end (quantize.h), so the shapes can blend freely: glows add, shadows darken, edges are smooth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "pc/graphics_mode.h"

namespace picturegen {

inline constexpr int WIDTH = static_cast<int>(textzine::GRAPHICS_WIDTH);
inline constexpr int HEIGHT = static_cast<int>(textzine::GRAPHICS_HEIGHT);

// A colour with components from 0 (none) to 1 (full).
struct Colour {
    float r = 0;
    float g = 0;
    float b = 0;
};

Colour operator+(Colour a, Colour b);
Colour operator*(Colour a, float k);
Colour mix(Colour a, Colour b, float t);
// A colour from 6-bit components, the form the display's palette takes.
Colour dac(int r, int g, int b);

// A colour ramp through evenly spaced stops; at(0) is the first stop, at(1) the last.
class Ramp {
  public:
    explicit Ramp(std::vector<Colour> stops) : stops_(std::move(stops)) {}
    Colour at(float t) const;

  private:
    std::vector<Colour> stops_;
};

float clamp01(float v);
float smoothstep(float edge0, float edge1, float v);

// Coverage (0 to 1) of the pixel at (x, y) by a shape, from its signed distance: negative inside.
float coverage(float distance);
float circle_distance(float x, float y, float cx, float cy, float radius);
float rounded_box_distance(float x, float y, float left, float top, float right, float bottom,
                           float radius);

// A small deterministic generator (xorshift32), so the pictures never change between runs.
class Random {
  public:
    explicit Random(std::uint32_t seed) : state_(seed) {}
    std::uint32_t next();
    float unit(); // 0 <= value < 1

  private:
    std::uint32_t state_;
};

inline constexpr std::size_t PIXELS = static_cast<std::size_t>(WIDTH) * HEIGHT;

// Where the pixel at (x, y) lies in a picture's pixels, row by row from the top.
inline std::size_t pixel_index(int x, int y) {
    return static_cast<std::size_t>(y) * WIDTH + static_cast<std::size_t>(x);
}

class Canvas {
  public:
    Canvas() : pixels_(PIXELS), sharp_(PIXELS, false) {}

    Colour get(int x, int y) const { return pixels_[index(x, y)]; }
    void set(int x, int y, Colour c) { pixels_[index(x, y)] = c; }
    // Paints c over the pixel with the given opacity; pixels outside the canvas are ignored.
    void blend(int x, int y, Colour c, float alpha);
    // Adds light to the pixel (glows, stars); outside the canvas nothing happens.
    void add(int x, int y, Colour c);
    static bool inside(int x, int y) { return x >= 0 && x < WIDTH && y >= 0 && y < HEIGHT; }

    // A sharp pixel (lettering, hard edges) is given its nearest palette colour, undithered.
    void mark_sharp(int x, int y) {
        if (inside(x, y)) {
            sharp_[index(x, y)] = true;
        }
    }
    bool sharp(int x, int y) const { return sharp_[index(x, y)]; }

  private:
    static std::size_t index(int x, int y) { return pixel_index(x, y); }
    std::vector<Colour> pixels_;
    std::vector<bool> sharp_;
};

} // namespace picturegen
