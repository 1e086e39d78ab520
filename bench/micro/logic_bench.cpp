// logic_bench.cpp -- the magazine's own work per key: the menu, a page of the viewer, the export
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_support.h"
#include "menu/menu.h"
#include "support/temp_folder.h"
#include "viewer/export.h"
#include "viewer/viewer.h"
#include "viewer/viewer_frame.h"

namespace textzine::bench {
namespace {

void redraw_menu(benchmark::State& state) {
    ScriptedMagazine scripted(issues::builtin);
    for (auto _ : state) {
        textzine::redraw_menu(scripted.magazine);
        benchmark::DoNotOptimize(scripted.magazine.screen().data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(redraw_menu);

// One turn of the menu loop for an arrow key: the state moves and the changed parts are drawn.
void menu_move(benchmark::State& state) {
    const auto code = static_cast<ScanCode>(state.range(0));
    ScriptedMagazine scripted(issues::builtin);
    textzine::redraw_menu(scripted.magazine);
    for (auto _ : state) {
        handle_menu_key(scripted.magazine, code);
        benchmark::DoNotOptimize(scripted.magazine.screen().data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(code == scan::RIGHT ? "Right" : "Down");
}
BENCHMARK(menu_move)->Arg(scan::RIGHT)->Arg(scan::DOWN);

// The pages of the largest article, one after another from the top, as PgDn shows them.
std::vector<std::uint16_t> page_tops(const ArticleRecord& record) {
    const std::uint16_t length = record.text_length();
    std::vector<std::uint16_t> tops{0};
    std::uint16_t end = 0;
    TextScreen screen{};
    clear_text_area(screen);
    for (;;) {
        end = show_page(screen, record, length, tops.back());
        const ViewerMove move = viewer_move(scan::PGDN, end, length);
        if (!move.moves) {
            return tops;
        }
        tops.push_back(move.top);
    }
}

void one_page(benchmark::State& state) {
    ScriptedMagazine scripted(issues::builtin);
    const ArticlePlace place = largest_article(issues::builtin);
    const ArticleRecord record = find_article(issues::builtin, place.section, place.entry);
    const std::uint16_t length = record.text_length();
    const std::vector<std::uint16_t> tops = page_tops(record);
    TextScreen& screen = scripted.magazine.screen();
    textzine::redraw_menu(scripted.magazine);
    clear_text_area(screen);
    draw_viewer_frame(screen, issues::builtin.main_screen, length,
                      show_page(screen, record, length, 0));
    std::size_t page = 0;
    for (auto _ : state) {
        const std::uint16_t end = show_page(screen, record, length, tops[page]);
        draw_viewer_frame(screen, issues::builtin.main_screen, length, end);
        benchmark::DoNotOptimize(screen.data());
        benchmark::ClobberMemory();
        page = page + 1 == tops.size() ? 0 : page + 1;
    }
    state.counters["pages"] = static_cast<double>(tops.size());
    state.counters["text_bytes"] = length;
    // Where the article is, so that the whole-process measurements open the same one.
    state.counters["section"] = place.section;
    state.counters["entry"] = place.entry;
}
BENCHMARK(one_page);

void export_article(benchmark::State& state) {
    // The exports land in a fresh folder.
    const testing::TempFolder folder("textzine-bench");
    const testing::WorkingFolder inside(folder.path());
    ScriptedMagazine scripted(issues::builtin);
    const ArticlePlace place = largest_article(issues::builtin);
    scripted.magazine.menu.current_section = place.section;
    scripted.magazine.menu.selected_item[place.section - 1] = place.entry;
    const ArticleRecord record = find_article(issues::builtin, place.section, place.entry);
    for (auto _ : state) {
        textzine::export_article(scripted.magazine, record);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * record.text_length());
    state.counters["text_bytes"] = record.text_length();
}
BENCHMARK(export_article)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace textzine::bench
