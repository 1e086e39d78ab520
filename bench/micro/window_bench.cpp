// window_bench.cpp -- the window's rasteriser: text frames, graphics frames, scaling to the window
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "bench_support.h"
#include "menu/menu.h"
#include "platform/raster/raster.h"
#include "platform/window/viewport.h"

namespace textzine::bench {
namespace {

// The window's default size: 4:3 at the text mode's width.
constexpr std::size_t WINDOW_WIDTH = 720;
constexpr std::size_t WINDOW_HEIGHT = 540;

TextScreen menu_screen() {
    ScriptedMagazine scripted(issues::builtin);
    textzine::redraw_menu(scripted.magazine);
    return scripted.magazine.screen();
}

// The whole menu screen as 720x400 pixels of 9x16 cells.
void text_frame_raster(benchmark::State& state) {
    const TextScreen text = menu_screen();
    Frame frame;
    for (auto _ : state) {
        render_text(text, true, frame);
        benchmark::DoNotOptimize(frame.pixels.data());
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] = static_cast<double>(frame.width * frame.height);
}
BENCHMARK(text_frame_raster)->Unit(benchmark::kMicrosecond);

// Only filling a frame of 720x400 pixels with one colour: the least that drawing a whole text
// frame costs on this machine, set by how fast it writes that much memory.
void text_frame_fill(benchmark::State& state) {
    Frame frame;
    render_text(menu_screen(), true, frame);
    PackedRgb colour = 0;
    for (auto _ : state) {
        std::fill(frame.pixels.begin(), frame.pixels.end(), ++colour);
        benchmark::DoNotOptimize(frame.pixels.data());
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = static_cast<double>(frame.pixels.size() * sizeof(PackedRgb));
}
BENCHMARK(text_frame_fill)->Unit(benchmark::kMicrosecond);

// The intro's first picture, 320x200, each pixel looked up in the palette.
void graphics_frame_raster(benchmark::State& state) {
    const std::uint8_t* picture = issues::builtin.pictures[0];
    GraphicsPixels pixels{};
    Palette palette{};
    std::memcpy(palette.data(), picture, PICTURE_PALETTE_BYTES);
    std::memcpy(pixels.data(), picture + PICTURE_PALETTE_BYTES, PICTURE_PIXEL_BYTES);
    Frame frame;
    for (auto _ : state) {
        render_graphics(pixels, palette, frame);
        benchmark::DoNotOptimize(frame.pixels.data());
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] = static_cast<double>(frame.width * frame.height);
}
BENCHMARK(graphics_frame_raster)->Unit(benchmark::kMicrosecond);

// A rendered frame scaled into a window surface of the default size: the rest of a present's
// own work before the pixels go to the display server.
void window_scale(benchmark::State& state) {
    const bool text = state.range(0) == 0;
    Frame frame;
    if (text) {
        render_text(menu_screen(), true, frame);
    } else {
        Palette palette{};
        GraphicsPixels pixels{};
        std::memcpy(palette.data(), issues::builtin.pictures[0], PICTURE_PALETTE_BYTES);
        std::memcpy(pixels.data(), issues::builtin.pictures[0] + PICTURE_PALETTE_BYTES,
                    PICTURE_PIXEL_BYTES);
        render_graphics(pixels, palette, frame);
    }
    std::vector<PackedRgb> surface(WINDOW_WIDTH * WINDOW_HEIGHT);
    const Viewport viewport = letterbox(WINDOW_WIDTH, WINDOW_HEIGHT);
    for (auto _ : state) {
        scale_nearest(frame, viewport, surface.data(), WINDOW_WIDTH);
        benchmark::DoNotOptimize(surface.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(text ? "text 720x400 to 720x540" : "graphics 320x200 to 720x540");
}
BENCHMARK(window_scale)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace textzine::bench
