#!/usr/bin/env python3
"""table.py -- one table of every figure of `make bench` against its budget

Reads the micro-benchmarks' JSON (Google Benchmark, medians of repetitions) and the
whole-process JSON (whole_process.py, medians of runs), and prints each figure with its budget,
whether it keeps it, and for the whole-process figures the emulator's figure and how many times
the reader's it is. The budgets live here and nowhere else.
"""

import argparse
import json
import math
import sys

RETRACE_PERIOD_MS = 1e3 * 900 * 449 / 28.322e6


class Budget:
    """A limit on a figure: at most `limit`, or within `tolerance` of `target`."""

    def __init__(self, limit=None, target=None, tolerance=None, text=""):
        self.limit = limit
        self.target = target
        self.tolerance = tolerance
        self.text = text

    def keeps(self, value):
        if self.limit is not None:
            return value <= self.limit
        return abs(value - self.target) <= self.tolerance


def at_most(limit, unit):
    return Budget(limit=limit, text=f"<= {format_number(limit)} {unit}".strip())


INTRO_MEAN = Budget(target=RETRACE_PERIOD_MS, tolerance=RETRACE_PERIOD_MS * 0.001,
                    text=f"{RETRACE_PERIOD_MS:.3f} ms +-0.1%")

# Why a figure misses its budget on the machine these were measured on, found by profiling;
# shown only beside a miss.
MISS_NOTES = {
    "text_frame_raster": "each glyph bit is tested with a branch (raster.cpp); a table of pixel "
                         "masks per glyph row does the same work without",
    "terminal_pgdn_ratio": "each row starts with a 6-8 byte cursor move, and a gap of unchanged "
                           "cells costs the shorter of a move and its rewrite (frame_writer.cpp)",
    "window_key_menu": "every key draws, scales and sends the whole 720x540 frame to the X "
                       "server (window present rows)",
    "window_key_viewer": "every key draws, scales and sends the whole 720x540 frame to the X "
                         "server (window present rows)",
    "window_launch": "loading SDL2 and its libraries when the window opens (sdl_library.h)",
    "terminal_launch": "tmux taking in the first frame's bytes: compare the shell that prints "
                       "the same (two rows down), and the load",
    "terminal_rss": "the C++ runtime's own pages; compare /proc/<pid>/maps of the reader",
    "window_intro_deviation": "a few frames seen 2-4 ms late; compare the clock measured in "
                              "the process, and the load",
    "web_load": "the browser's own part (next row) grows with the machine's load; the page's "
                "part is decoding, unpacking and compiling its code, then start-up",
    "web_intro_deviation": "timers seen late under load; each wait is also rounded up to a "
                           "whole millisecond",
    "terminal_intro_deviation": "a few frames seen 2-4 ms late through tmux; compare the same "
                                "read straight from a pty (next row), and the load",
}


def format_number(value):
    if value is None:
        return "-"
    if isinstance(value, str):
        return value
    if value == 0:
        return "0"
    magnitude = abs(value)
    if magnitude >= 100:
        return f"{value:.0f}"
    if magnitude >= 10:
        return f"{value:.1f}"
    if magnitude >= 1:
        return f"{value:.2f}"
    return f"{value:.3g}"


def format_ratio(emulator, reader):
    if emulator is None or reader is None:
        return ""
    if reader <= 0:
        return "reader 0"
    ratio = emulator / reader
    return f"x{ratio:.0f}" if ratio >= 10 else f"x{ratio:.2f}"


class Table:
    def __init__(self):
        self.rows = []

    def section(self, title):
        self.rows.append(("section", title))

    def add(self, name, value, unit, budget=None, emulator=None, note_key=None, info="",
            shown=None, ratio=True, emulator_shown=None):
        """One figure; value None means it was not measured; shown replaces its text."""
        if value is None:
            verdict = "n/a"
        elif budget is None:
            verdict = ""
        else:
            verdict = "pass" if budget.keeps(value) else "MISS"
        if shown is None:
            shown = (format_number(value) + " " + unit).strip() if value is not None else "-"
        if emulator_shown is None:
            emulator_shown = (format_number(emulator) + " " + unit).strip() \
                if emulator is not None else ""
        note = info
        if verdict == "MISS" and note_key in MISS_NOTES:
            note = MISS_NOTES[note_key] + ("; " + info if info else "")
        self.rows.append(("row", name, shown, budget.text if budget else "", verdict,
                          emulator_shown, format_ratio(emulator, value) if ratio else "", note))

    def print(self, out):
        header = ("figure", "measured", "budget", "", "emulator", "emu/reader", "note")
        rows = [r[1:] for r in self.rows if r[0] == "row"]
        widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header) - 1)]

        def line(cells):
            parts = [str(c).ljust(w) for c, w in zip(cells, widths)] + [str(cells[-1])]
            return "  ".join(parts).rstrip()

        out.write(line(header) + "\n")
        out.write("  ".join("-" * w for w in widths) + "  ----\n")
        for row in self.rows:
            if row[0] == "section":
                out.write("\n" + row[1] + "\n")
            else:
                out.write(line(row[1:]) + "\n")


def micro_figures(paths):
    """run name -> the median aggregate of its repetitions (or its single run), from every file."""
    figures = {}
    context = {}
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        context = context or data.get("context", {})
        for entry in data.get("benchmarks", []):
            if entry.get("error_occurred"):
                figures.setdefault(entry["run_name"], {"error": entry.get("error_message", "")})
                continue
            if entry.get("run_type") == "aggregate" and entry.get("aggregate_name") != "median":
                continue
            figures[entry["run_name"]] = entry
    return figures, context


TIME_UNITS = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}


def micro_us(figures, name):
    entry = figures.get(name)
    if not entry or "real_time" not in entry:
        return None
    return entry["real_time"] * TIME_UNITS[entry["time_unit"]]


def counter(figures, name, key):
    entry = figures.get(name)
    return entry.get(key) if entry else None


def nested(data, *keys):
    for key in keys:
        if not isinstance(data, dict) or key not in data:
            return None
        data = data[key]
    return data


def add_micro(table, figures):
    us = lambda name: micro_us(figures, name)  # noqa: E731
    table.section("Micro-benchmarks (Google Benchmark, median of the repetitions)")
    table.add("redraw_menu", us("redraw_menu"), "us")
    table.add("menu move: handle_menu_key(Right)", us("menu_move/77"), "us")
    table.add("menu move: handle_menu_key(Down)", us("menu_move/80"), "us")
    length = counter(figures, "one_page", "text_bytes")
    article = f"{length / 1024:.1f} KiB article" if length else "largest article"
    table.add(f"one page: show_page + draw_viewer_frame ({article})", us("one_page"), "us",
              at_most(2, "us"))
    table.add(f"export_article of the {article} to a temporary folder",
              us("export_article"), "us")
    table.add("text frame rasterised to 720x400", us("text_frame_raster"), "us",
              at_most(100, "us"), note_key="text_frame_raster")
    table.add("  for comparison: only filling 720x400 pixels", us("text_frame_fill"), "us")
    table.add("graphics frame through the palette, 320x200", us("graphics_frame_raster"), "us")
    table.add("window: text frame scaled to 720x540", us("window_scale/0"), "us")
    table.add("window: graphics frame scaled to 720x540", us("window_scale/1"), "us")
    table.add("window present, menu move (SDL surface on X)",
              us("window_present_text/manual_time"), "us")
    table.add("window present, graphics screen (SDL surface on X)",
              us("window_present_graphics/manual_time"), "us")
    retrace = "window_retrace_wait/iterations:280/manual_time"
    mean = us(retrace)
    table.add("window retrace wait, in the process: mean interval",
              mean / 1e3 if mean else None, "ms", INTRO_MEAN,
              shown=f"{mean / 1e3:.4f} ms" if mean else None)
    deviation = counter(figures, retrace, "max_deviation_us")
    table.add("window retrace wait, in the process: largest deviation",
              deviation / 1e3 if deviation is not None else None, "ms", at_most(2, "ms"),
              note_key="window_intro_deviation")
    table.add("terminal: text screen to terminal cells", us("terminal_text_frame"), "us")
    encode = us("terminal_encode_frame")
    table.add("terminal: first frame encoded (cells, then written whole)", encode, "us")
    table.add("terminal: picture to half-block cells, 80x25", us("terminal_picture_frame"), "us")
    for name, what in (("terminal_full_frame", "full frame"),
                       ("terminal_menu_move", "menu move"),
                       ("terminal_page_down", "PgDn")):
        for depth, label in ((3, "truecolour"), (2, "256 colours"), (1, "16 colours")):
            run = f"{name}/{depth}"
            time_us = us(run)
            size = counter(figures, run, "bytes")
            table.add(f"terminal writer, {what}, {label}", time_us, "us",
                      shown=f"{format_number(time_us)} us, {size:.0f} B"
                      if time_us is not None and size is not None else None)
    least = counter(figures, "terminal_page_down/3", "least_bytes")
    table.add("terminal PgDn bytes / least bytes (glyphs + colour changes)",
              counter(figures, "terminal_page_down/3", "bytes_per_least"), "",
              at_most(1.25, ""), note_key="terminal_pgdn_ratio",
              info=f"least {least:.0f} B" if least else "")
    table.add("terminal menu move bytes / least bytes",
              counter(figures, "terminal_menu_move/3", "bytes_per_least"), "")
    press = us("press_build")
    table.add("press: the whole built-in issue, as `textzine-press build`",
              press / 1e3 if press else None, "ms")


def add_process(table, process):
    window = nested(process, "window", "median") or {}
    terminal = nested(process, "terminal", "median") or {}
    emulator = nested(process, "emulator", "median") or {}
    window_intro = nested(process, "window_intro", "median") or {}
    terminal_intro = nested(process, "terminal_intro", "median") or {}
    runs = max([d.get("runs", 0) for d in (window, terminal, emulator)] + [0])

    table.section(f"Whole process (median of {runs} runs; emulator idle at its prompt)")
    for name, data, budgets in (
            # The window's are its figures from before it loaded SDL2 itself: no worse than those.
            ("window", window, {"launch": 26.5, "rss": 13, "key": 0.95}),
            ("terminal", terminal, {"launch": 5, "rss": 4, "key": 2})):
        table.add(f"{name}: launch to the first menu pixels", data.get("launch_ms"), "ms",
                  at_most(budgets["launch"], "ms"), emulator.get("launch_ms"),
                  note_key=f"{name}_launch")
        if "launch_floor_ms" in data:
            table.add(f"  {name}: the same for a shell that only prints (the method's own part)",
                      data["launch_floor_ms"], "ms")
        if "launch_frame_floor_ms" in data:
            table.add(f"  {name}: the same for a shell that prints the reader's first frame",
                      data["launch_frame_floor_ms"], "ms")
        for place in ("menu", "viewer"):
            idle = data.get(f"idle_{place}") or {}
            emulated = emulator.get("idle_menu") or {} if place == "menu" else {}
            table.add(f"{name}: idle CPU over 10 s in the {place}", idle.get("cpu_percent"),
                      "%", at_most(0.05, "%"), emulated.get("cpu_percent"))
            table.add(f"{name}: wakeups a second in the {place}", idle.get("wakeups_per_s"),
                      "/s", at_most(2, "/s"), emulated.get("wakeups_per_s"))
        table.add(f"{name}: peak resident memory", nested(data, "memory", "peak_rss_mib"),
                  "MiB", at_most(budgets["rss"], "MiB"),
                  nested(emulator, "memory", "peak_rss_mib"), note_key=f"{name}_rss")
        threads = nested(data, "memory", "threads")
        emulator_threads = nested(emulator, "memory", "threads")
        table.add(f"{name}: threads", threads, "", emulator=emulator_threads, ratio=False,
                  shown=f"{threads:.0f}" if threads is not None else None,
                  emulator_shown=f"{emulator_threads:.0f}" if emulator_threads else None)
        for place, keys in (("menu", "Right/Down"), ("viewer", "PgDn/PgUp")):
            stats = data.get(f"keys_{place}") or {}
            emulated = emulator.get("keys_menu") or {} if place == "menu" else {}
            table.add(f"{name}: key to changed pixels, {place} ({keys}), median",
                      stats.get("median_ms"), "ms", at_most(budgets["key"], "ms"),
                      emulated.get("median_ms"), note_key=f"{name}_key_{place}")
            table.add(f"{name}: key to changed pixels, {place}, p90", stats.get("p90_ms"), "ms",
                      emulator=emulated.get("p90_ms"))
            table.add(f"{name}: key to changed pixels, {place}, max", stats.get("max_ms"), "ms",
                      emulator=emulated.get("max_ms"))
        intro = window_intro if name == "window" else terminal_intro
        mean = intro.get("mean_interval_ms")
        error = intro.get("mean_error_percent")
        table.add(f"{name}: intro frame interval, mean", mean, "ms", INTRO_MEAN,
                  shown=f"{mean:.4f} ms ({error:+.3f} %)" if mean is not None else None)
        table.add(f"{name}: intro frame interval, largest deviation",
                  intro.get("max_deviation_ms"), "ms", at_most(2, "ms"),
                  note_key=f"{name}_intro_deviation")
        direct = intro.get("pty") or {}
        if direct:
            table.add(f"  {name}: the same, read straight from a pty without tmux",
                      direct.get("max_deviation_ms"), "ms",
                      info=f"mean {direct['mean_interval_ms']:.4f} ms"
                      if "mean_interval_ms" in direct else "")
        frames = intro.get("frames")
        table.add(f"{name}: intro reveal, first to last block", intro.get("reveal_s"), "s",
                  info=f"{frames:.0f} frames" if frames else "")
        table.add(f"{name}: CPU during the intro", intro.get("cpu_percent"), "%")
    table.add("window: close to exit", window.get("close_ms"), "ms")

    resolution = []
    if window.get("keys_method"):
        resolution.append(f"window keys timed by {window['keys_method']} (a check copy takes "
                          f"{window['keys_resolution_ms']:.2f} ms)")
    if window.get("poll_ms") is not None:
        resolution.append(f"launches by copying the screen every {window['poll_ms']:.2f} ms")
    resolution.append("terminal by tmux control-mode output, timestamped on arrival")
    resolution.append("CPU by /proc schedstat (ns)")
    return resolution


def add_web(table, web):
    data = web.get("median", {})
    table.section(f"Web edition (headless Chromium, median of {web.get('runs', 0)} runs, "
                  "each in a fresh browser)")
    size = web.get("page_gzip_bytes")
    table.add("page, gzip -9", size / 1000 if size else None, "KB", at_most(200, "KB"),
              info=f"{web['page_bytes'] / 1000:.0f} KB as a file" if web.get("page_bytes") else "")
    table.add("load to the first menu frame (?-)", data.get("load_ms"), "ms", at_most(50, "ms"),
              note_key="web_load")
    if "load_floor_ms" in data:
        table.add("  the same for a page that only puts one frame (the browser's own part)",
                  data["load_floor_ms"], "ms")
    for place, keys in (("menu", "Right/Down"), ("viewer", "PgDn/PgUp")):
        stats = data.get(f"keys_{place}") or {}
        table.add(f"key to canvas updated, {place} ({keys}), median", stats.get("median_ms"),
                  "ms", at_most(1, "ms"))
        table.add(f"key to canvas updated, {place}, p90", stats.get("p90_ms"), "ms")
    for place in ("menu", "viewer"):
        idle = data.get(f"idle_{place}") or {}
        wakeups = None
        if "timer_wakeups" in idle:
            wakeups = idle["timer_wakeups"] + idle["frame_wakeups"]
        table.add(f"idle 10 s in the {place}: timer and frame wakeups", wakeups, "",
                  at_most(0, ""), info=f"renderer busy {idle['task_ms']:.1f} ms"
                  if "task_ms" in idle else "")
    intro = data.get("intro") or {}
    mean = intro.get("mean_interval_ms")
    error = intro.get("mean_error_percent")
    table.add("intro frame interval, mean", mean, "ms", INTRO_MEAN,
              shown=f"{mean:.4f} ms ({error:+.3f} %)" if mean is not None else None)
    table.add("intro frame interval, largest deviation", intro.get("max_deviation_ms"), "ms",
              at_most(2, "ms"), note_key="web_intro_deviation")


def describe_machine(process, context):
    machine = process.get("machine", {}) if process else {}
    parts = [machine.get("cpu") or "", f"{machine.get('cores') or context.get('num_cpus')} cores",
             f"{machine.get('memory_gib', '?')} GiB",
             "no GPU" if machine.get("gpu") == "none" else "GPU present",
             machine.get("system", ""), "Linux " + machine.get("kernel", "")]
    return ", ".join(p for p in parts if p.strip())


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--micro", required=True, nargs="+")
    parser.add_argument("--process")
    parser.add_argument("--web")
    parser.add_argument("--date", default="")
    args = parser.parse_args()

    figures, context = micro_figures(args.micro)
    process = {}
    if args.process:
        with open(args.process) as f:
            process = json.load(f)

    table = Table()
    add_micro(table, figures)
    resolution = add_process(table, process) if process else []
    if args.web:
        with open(args.web) as f:
            add_web(table, json.load(f))
        resolution.append("web times by the page's own clock (performance.now(), 0.1 ms steps)")
    out = sys.stdout
    out.write(f"textzine performance, {args.date or context.get('date', '')}\n")
    out.write(f"machine: {describe_machine(process, context)}\n")
    load = process.get("load") if process else None
    if load:
        out.write(f"load average (1 min) while measuring: {load['start']:.1f} at the start, "
                  f"{load['end']:.1f} at the end\n")
    if resolution:
        out.write("resolution: " + "; ".join(resolution) + "\n")
    out.write("\n")
    table.print(out)
    misses = sum(1 for r in table.rows if r[0] == "row" and r[4] == "MISS")
    out.write(f"\n{misses} figure(s) miss their budget.\n" if misses else
              "\nEvery figure keeps its budget.\n")


if __name__ == "__main__":
    main()
