// canvas.cpp -- colour arithmetic, distance shapes and the drawing surface
#include "canvas.h"

#include <algorithm>
#include <cmath>

namespace picturegen {

// Sums are not limited to 1, so overlapping glows can pass full brightness.
Colour operator+(Colour a, Colour b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}

Colour operator*(Colour a, float k) {
    return {a.r * k, a.g * k, a.b * k};
}

Colour mix(Colour a, Colour b, float t) {
    return a * (1 - t) + b * t;
}

Colour dac(int r, int g, int b) {
    constexpr float FULL = textzine::DAC_MAX_LEVEL;
    return {static_cast<float>(r) / FULL, static_cast<float>(g) / FULL,
            static_cast<float>(b) / FULL};
}

Colour Ramp::at(float t) const {
    // A single stop has no segment to blend, and size() - 2 below would wrap around.
    if (stops_.size() == 1) {
        return stops_.front();
    }
    const float position = clamp01(t) * static_cast<float>(stops_.size() - 1);
    // The cap keeps t = 1 in the last segment: with five stops, position 4 gives segment 3 and a
    // blend of 1, the last stop.
    const auto first = std::min(static_cast<std::size_t>(position), stops_.size() - 2);
    return mix(stops_[first], stops_[first + 1], position - static_cast<float>(first));
}

float clamp01(float v) {
    return std::clamp(v, 0.0F, 1.0F);
}

// The edges must differ but may descend: from 30 to 16, a v of 23 gives t = 0.5 and a result of
// 0.5.
float smoothstep(float edge0, float edge1, float v) {
    const float t = clamp01((v - edge0) / (edge1 - edge0));
    return t * t * (3 - 2 * t);
}

// The edge is softened over one pixel: distance -0.5 gives 1, 0 gives 0.5 and 0.5 gives 0.
float coverage(float distance) {
    return clamp01(0.5F - distance);
}

float circle_distance(float x, float y, float cx, float cy, float radius) {
    return std::hypot(x - cx, y - cy) - radius;
}

float rounded_box_distance(float x, float y, float left, float top, float right, float bottom,
                           float radius) {
    // The box is shrunk by the radius and the radius is taken off the distance at the end, which
    // rounds the corners.
    const float half_width = (right - left) / 2 - radius;
    const float half_height = (bottom - top) / 2 - radius;
    const float dx = std::abs(x - (left + right) / 2) - half_width;
    const float dy = std::abs(y - (top + bottom) / 2) - half_height;
    const float outside = std::hypot(std::max(dx, 0.0F), std::max(dy, 0.0F));
    return outside + std::min(std::max(dx, dy), 0.0F) - radius;
}

// The seed must not be zero, as a zero state stays zero for good.
std::uint32_t Random::next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
}

float Random::unit() {
    constexpr float SCALE = 1.0F / 16777216.0F; // 2^-24: the top 24 bits as a fraction
    return static_cast<float>(next() >> 8) * SCALE;
}

void Canvas::blend(int x, int y, Colour c, float alpha) {
    if (inside(x, y)) {
        set(x, y, mix(get(x, y), c, clamp01(alpha)));
    }
}

void Canvas::add(int x, int y, Colour c) {
    if (inside(x, y)) {
        set(x, y, get(x, y) + c);
    }
}

} // namespace picturegen
