// terminal_bench.cpp -- the terminal writer: the bytes and the time to bring a terminal up to date
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench_support.h"
#include "menu/menu.h"
#include "pc/cp437.h"
#include "platform/terminal/frame_writer.h"
#include "platform/terminal/terminal_frame.h"
#include "support/terminal_frames.h"
#include "viewer/viewer.h"
#include "viewer/viewer_frame.h"

namespace textzine::bench {
namespace {

using terminal::ColourDepth;
using terminal::TerminalCell;
using terminal::TerminalFrame;

using testing::frame_of;

constexpr terminal::TerminalSize TERMINAL = testing::TEXT_MODE_TERMINAL;

const char* depth_name(ColourDepth depth) {
    switch (depth) {
    case ColourDepth::truecolour:
        return "truecolour";
    case ColourDepth::indexed256:
        return "256 colours";
    case ColourDepth::ansi16:
        return "16 colours";
    case ColourDepth::none:
        return "no colour";
    }
    return "";
}

// The two screens of a change: before and after.
struct Change {
    TextScreen before{};
    TextScreen after{};
};

Change menu_move_change() {
    ScriptedMagazine scripted(issues::builtin);
    redraw_menu(scripted.magazine);
    Change change;
    change.before = scripted.magazine.screen();
    handle_menu_key(scripted.magazine, scan::RIGHT);
    change.after = scripted.magazine.screen();
    return change;
}

// The first two pages of the largest article, as the viewer shows them.
Change page_down_change() {
    ScriptedMagazine scripted(issues::builtin);
    const ArticlePlace place = largest_article(issues::builtin);
    const ArticleRecord record = find_article(issues::builtin, place.section, place.entry);
    const std::uint16_t length = record.text_length();
    TextScreen& screen = scripted.magazine.screen();
    redraw_menu(scripted.magazine);
    clear_text_area(screen);
    const std::uint16_t end = show_page(screen, record, length, 0);
    draw_viewer_frame(screen, issues::builtin.main_screen, length, end);
    Change change;
    change.before = screen;
    const std::uint16_t next = viewer_move(scan::PGDN, end, length).top;
    draw_viewer_frame(screen, issues::builtin.main_screen, length,
                      show_page(screen, record, length, next));
    change.after = screen;
    return change;
}

// The least that any writer must send for a change in truecolour: the UTF-8 glyph of every
// changed cell, and an SGR sequence wherever the colours change from one written cell to the
// next, naming only the colours that change. Cursor moves and the frame's wrapping are left out.
std::size_t least_bytes(const TerminalFrame& frame, const TerminalFrame& previous) {
    std::size_t bytes = 0;
    const TerminalCell* last = nullptr;
    for (std::size_t k = 0; k < frame.cells.size(); ++k) {
        const TerminalCell& cell = frame.cells[k];
        if (cell == previous.cells[k]) {
            continue;
        }
        std::string glyph;
        append_utf8(glyph, cell.glyph);
        bytes += glyph.size();
        std::string sgr;
        const auto add_colour = [&sgr](const char* which, Rgb colour) {
            sgr += sgr.empty() ? "\x1b[" : ";";
            sgr += std::string(which) + ";2;" + std::to_string(colour.r) + ";" +
                   std::to_string(colour.g) + ";" + std::to_string(colour.b);
        };
        if (last == nullptr || !(last->foreground == cell.foreground)) {
            add_colour("38", cell.foreground);
        }
        if (last == nullptr || !(last->background == cell.background)) {
            add_colour("48", cell.background);
        }
        bytes += sgr.empty() ? 0 : sgr.size() + 1;
        last = &cell;
    }
    return bytes;
}

std::size_t changed_cells(const TerminalFrame& frame, const TerminalFrame& previous) {
    std::size_t count = 0;
    for (std::size_t k = 0; k < frame.cells.size(); ++k) {
        count += frame.cells[k] == previous.cells[k] ? 0 : 1;
    }
    return count;
}

// Building the terminal's cells from the text screen: the first half of encoding a frame.
void terminal_text_frame(benchmark::State& state) {
    const TextScreen text = menu_move_change().before;
    TerminalFrame frame;
    for (auto _ : state) {
        terminal::build_text_frame(text, TERMINAL, frame);
        benchmark::DoNotOptimize(frame.cells.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(terminal_text_frame)->Unit(benchmark::kMicrosecond);

// The intro's first picture as half-block cells of an 80x25 terminal.
void terminal_picture_frame(benchmark::State& state) {
    VideoMemory video;
    video.set_graphics_mode();
    video.load_palette(issues::builtin.pictures[0], 0, PALETTE_ENTRIES);
    std::memcpy(video.pixels.data(), issues::builtin.pictures[0] + PICTURE_PALETTE_BYTES,
                PICTURE_PIXEL_BYTES);
    terminal::PictureScaler scaler;
    TerminalFrame frame;
    for (auto _ : state) {
        scaler.build(video, TERMINAL, false, frame);
        benchmark::DoNotOptimize(frame.cells.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(terminal_picture_frame)->Unit(benchmark::kMicrosecond);

// What the terminal back end does for its first frame: the cells built from the text screen,
// then written whole.
void terminal_encode_frame(benchmark::State& state) {
    const TextScreen text = menu_move_change().before;
    TerminalFrame frame;
    std::string out;
    for (auto _ : state) {
        terminal::build_text_frame(text, TERMINAL, frame);
        out.clear();
        terminal::write_frame(frame, nullptr, ColourDepth::truecolour, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(terminal_encode_frame)->Unit(benchmark::kMicrosecond);

// The whole menu to a cleared terminal, as the first frame is written.
void terminal_full_frame(benchmark::State& state) {
    const auto depth = static_cast<ColourDepth>(state.range(0));
    const TerminalFrame frame = frame_of(menu_move_change().before);
    std::string out;
    for (auto _ : state) {
        out.clear();
        terminal::write_frame(frame, nullptr, depth, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
    state.SetLabel(depth_name(depth));
}

// A change of one screen to the next, with the bytes against the least any writer must send.
void write_change(benchmark::State& state, const Change& change) {
    const auto depth = static_cast<ColourDepth>(state.range(0));
    const TerminalFrame before = frame_of(change.before);
    const TerminalFrame after = frame_of(change.after);
    std::string out;
    for (auto _ : state) {
        out.clear();
        terminal::write_frame(after, &before, depth, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
    state.counters["changed_cells"] = static_cast<double>(changed_cells(after, before));
    if (depth == ColourDepth::truecolour) {
        const std::size_t least = least_bytes(after, before);
        state.counters["least_bytes"] = static_cast<double>(least);
        state.counters["bytes_per_least"] =
            static_cast<double>(out.size()) / static_cast<double>(least);
    }
    state.SetLabel(depth_name(depth));
}

void terminal_menu_move(benchmark::State& state) {
    write_change(state, menu_move_change());
}

void terminal_page_down(benchmark::State& state) {
    write_change(state, page_down_change());
}

// Each change at the three colour depths a terminal may have.
void every_depth(benchmark::internal::Benchmark* family) {
    for (const ColourDepth depth :
         {ColourDepth::truecolour, ColourDepth::indexed256, ColourDepth::ansi16}) {
        family->Arg(static_cast<int>(depth));
    }
    family->Unit(benchmark::kMicrosecond);
}
BENCHMARK(terminal_full_frame)->Apply(every_depth);
BENCHMARK(terminal_menu_move)->Apply(every_depth);
BENCHMARK(terminal_page_down)->Apply(every_depth);

} // namespace
} // namespace textzine::bench
