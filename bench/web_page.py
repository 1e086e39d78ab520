#!/usr/bin/env python3
"""web_page.py -- the web edition's page measured in a real headless Chromium

For the page that `make web` writes: its size as gzip -9 sends it, load to the first menu frame
with `?-` (from the start of the navigation, in a browser that has loaded a page before), key
to the canvas updated in the menu and the viewer, the timer and animation frame
callbacks while the menu and the viewer wait, and the intervals between the intro's retrace
wake-ups. Every figure is taken in each of several runs, each in a fresh browser; the report
gives the median of the runs.

How each time is taken: inside the page, on its own clock (performance.now(), from the start of
the navigation), by a probe installed before the page's script. It notes when each keydown
event was made, when each frame was put on the canvas, and when each timer callback ran; it
counts timer and animation frame callbacks. Keys are typed through the DevTools protocol.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "support"))
from cdp_browser import Browser  # noqa: E402

RETRACE_PERIOD_MS = 1e3 * 900 * 449 / 28.322e6
IDLE_SECONDS = float(os.environ.get("WEB_IDLE_SECONDS", "10"))
KEYS_PER_RUN = 30
LOADS_PER_RUN = 5
INTRO_BLOCKS = 160

PROBE = """
(() => {
  const probe = { timers: 0, frames: 0, timerTimes: [], presents: [], keyAt: null,
                  recordTimers: false };
  const wrap = (name, count) => {
    const original = window[name];
    window[name] = function (callback, ...rest) {
      const counted = typeof callback === "function" ? function (...args) {
        count(performance.now());
        return callback.apply(this, args);
      } : callback;
      return original.call(window, counted, ...rest);
    };
  };
  const timer = (at) => {
    probe.timers += 1;
    if (probe.recordTimers) probe.timerTimes.push(at);
  };
  wrap("setTimeout", timer);
  wrap("setInterval", timer);
  wrap("requestAnimationFrame", () => { probe.frames += 1; });
  addEventListener("keydown", (event) => { probe.keyAt = event.timeStamp; }, true);
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    put.apply(this, args);
    probe.presents.push(performance.now());
  };
  window.probe = probe;
})();
"""


def log(line):
    print(line, file=sys.stderr, flush=True)


def gzip_size(path):
    """The page's size as `gzip -9` makes it."""
    if shutil.which("gzip"):
        with open(path, "rb") as f:
            return len(subprocess.run(["gzip", "-9", "-c"], stdin=f, capture_output=True,
                                      check=True).stdout)
    import gzip
    with open(path, "rb") as f:
        return len(gzip.compress(f.read(), 9))


def open_page(browser, page_path, query):
    page = browser.new_page()
    page.add_script_on_new_document(PROBE)
    page.navigate("file://" + urllib.parse.quote(os.path.abspath(page_path)) + query)
    return page


def settle(page):
    page.evaluate("textzine.waiting()")


def key_latencies(page, keys):
    """Milliseconds from each keydown event to the frame it changed being on the canvas."""
    latencies = []
    for key in keys:
        page.evaluate("probe.keyAt = null; probe.presents.length = 0")
        page.press(key)
        settle(page)
        key_at, presents = page.evaluate("[probe.keyAt, probe.presents]")
        latencies.append(presents[-1] - key_at if key_at is not None and presents else -1)
    return latencies


def key_statistics(latencies):
    answered = sorted(v for v in latencies if v >= 0)
    if not answered:
        return {"missed_keys": len(latencies)}
    return {
        "median_ms": statistics.median(answered),
        "p90_ms": answered[min(len(answered) - 1, int(round(0.9 * (len(answered) - 1))))],
        "max_ms": answered[-1],
        "missed_keys": len(latencies) - len(answered),
    }


# A page that puts one text frame on a canvas and does nothing else.
FLOOR_PAGE = """<!doctype html><title>floor</title><canvas width="720" height="400"></canvas>
<script>document.querySelector("canvas").getContext("2d", { alpha: false })
  .putImageData(new ImageData(720, 400), 0, 0);</script>"""


def floor_load(browser):
    """Load to the first frame of a page that only puts one: the browser's own part."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "floor.html")
        with open(path, "w") as f:
            f.write(FLOOR_PAGE)
        loads = []
        for _ in range(LOADS_PER_RUN + 1):
            page = open_page(browser, path, "")
            page.evaluate("new Promise((resolve) => { const seen = () => probe.presents.length "
                          "? resolve() : setTimeout(seen, 5); seen(); })")
            loads.append(page.evaluate("probe.presents[0]"))
            page.close()
    return statistics.median(loads[1:])


def idle(page, seconds):
    """Timer and animation frame callbacks, and the renderer's busy time, while the page waits."""
    page.send("Performance.enable")

    def task_seconds():
        metrics = page.send("Performance.getMetrics")["metrics"]
        return next(m["value"] for m in metrics if m["name"] == "TaskDuration")

    page.evaluate("probe.timers = 0; probe.frames = 0")
    busy = task_seconds()
    time.sleep(seconds)
    timers, frames = page.evaluate("[probe.timers, probe.frames]")
    return {"timer_wakeups": timers, "frame_wakeups": frames,
            "task_ms": (task_seconds() - busy) * 1e3}


def intro(browser, page_path):
    """The intervals between the retrace wake-ups of the intro's reveal."""
    page = browser.new_page()
    page.add_script_on_new_document(PROBE + "probe.recordTimers = true;")
    page.navigate("file://" + urllib.parse.quote(os.path.abspath(page_path)))
    settle(page)  # the reveal is done when the intro waits for its first key
    times = page.evaluate("probe.timerTimes")
    page.close()
    # The last INTRO_BLOCKS + 1 wake-ups end the 161 waits of the reveal.
    times = times[-(INTRO_BLOCKS + 1):]
    intervals = [b - a for a, b in zip(times, times[1:])]
    return {
        "mean_interval_ms": statistics.fmean(intervals),
        "mean_error_percent": 100 * (statistics.fmean(intervals) / RETRACE_PERIOD_MS - 1),
        "max_deviation_ms": max(abs(v - RETRACE_PERIOD_MS) for v in intervals),
        "intervals": len(intervals),
    }


def one_run(page_path, article):
    result = {}
    with Browser() as browser:
        # The first page a fresh browser loads also pays for starting the browser's own parts:
        # the load is the median of the loads after it, each in a new tab.
        loads = []
        for _ in range(LOADS_PER_RUN + 1):
            page = open_page(browser, page_path, "?-")
            settle(page)
            loads.append(page.evaluate("probe.presents[0]"))
            page.close()
        result["load_ms"] = statistics.median(loads[1:])
        result["load_floor_ms"] = floor_load(browser)
        page = open_page(browser, page_path, "?-")
        settle(page)
        result["idle_menu"] = idle(page, IDLE_SECONDS)
        result["keys_menu"] = key_statistics(
            key_latencies(page, ["ArrowRight", "ArrowDown"] * (KEYS_PER_RUN // 2)))
        # The article the window's figures use: its section and entry from the menu's start.
        section, entry = article
        page.close()
        page = open_page(browser, page_path, "?-")
        settle(page)
        for key in ["ArrowRight"] * (section - 1) + ["ArrowDown"] * (entry - 1) + ["Enter"]:
            page.press(key)
        settle(page)
        result["idle_viewer"] = idle(page, IDLE_SECONDS)
        result["keys_viewer"] = key_statistics(
            key_latencies(page, ["PageDown", "PageUp"] * (KEYS_PER_RUN // 2)))
        page.close()
        result["intro"] = intro(browser, page_path)
        result["browser"] = browser.version.get("product", "")
    return result


def median_of(runs):
    """The median of every number across the runs, keeping the shape of one run."""
    first = runs[0]
    if isinstance(first, dict):
        return {key: median_of([run[key] for run in runs]) for key in first}
    if isinstance(first, (int, float)) and not isinstance(first, bool):
        return statistics.median(runs)
    return first


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--page", required=True)
    parser.add_argument("--article", default="1,1", help="section,entry of the viewer's article")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    article = tuple(int(v) for v in args.article.split(","))

    runs = []
    for number in range(1, args.runs + 1):
        log(f"web_page: run {number} of {args.runs}")
        runs.append(one_run(args.page, article))
    report = {
        "page_bytes": os.path.getsize(args.page),
        "page_gzip_bytes": gzip_size(args.page),
        "runs": args.runs,
        "median": median_of(runs),
        "each": runs,
    }
    with open(args.out, "w") as f:
        json.dump(report, f, indent=1)


if __name__ == "__main__":
    main()
