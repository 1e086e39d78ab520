"""page_test.py -- the fixture issue's page in a real headless Chromium

Every frame is compared pixel for pixel with what the window's raster makes of the same screens
on the scripted back end (textzine-web-reference), keys are typed through the DevTools
protocol by position, and the page is loaded from file:// and from a server on 127.0.0.1.

Environment: TEXTZINE_WEB_PAGE (the fixture's page), TEXTZINE_WEB_BUILD (the web build that
made it), TEXTZINE_WEB_REFERENCE (the reference tool); tests/support on PYTHONPATH.
"""

import base64
import functools
import gzip
import http.server
import os
import re
import shutil
import struct
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.parse

from cdp_browser import Browser, BrowserError

PAGE = os.environ.get("TEXTZINE_WEB_PAGE", "")
WEB_BUILD = os.environ.get("TEXTZINE_WEB_BUILD", "")
REFERENCE = os.environ.get("TEXTZINE_WEB_REFERENCE", "")

ENDED_LINE = "The magazine has ended. Reload the page to read it again."

# PC scan codes, as the keyboard service reports them.
ESC, ENTER, UP, DOWN, LEFT, RIGHT = 0x01, 0x1C, 0x48, 0x50, 0x4B, 0x4D
HOME, END, PGUP, PGDN, P, SPACE = 0x47, 0x4F, 0x49, 0x51, 0x19, 0x39
Q, W, E, R, Z = 0x10, 0x11, 0x12, 0x13, 0x2C
# The fixture's hidden sequence (tests/support/fixture/issue.ini).
HIDDEN_SEQUENCE = [("KeyQ", Q), ("KeyW", W), ("KeyE", E), ("KeyR", R)]

# Counts every timer and animation frame callback the page runs, and keeps a copy of the canvas
# after each of the first graphics frames put on it; installed before the page's own script.
PROBE = """
(() => {
  const counts = { timers: 0, frames: 0 };
  const wrap = (name, key) => {
    const original = window[name];
    window[name] = function (callback, ...rest) {
      const counted = typeof callback === "function"
          ? function (...args) { counts[key] += 1; return callback.apply(this, args); }
          : callback;
      return original.call(window, counted, ...rest);
    };
  };
  wrap("setTimeout", "timers");
  wrap("setInterval", "timers");
  wrap("requestAnimationFrame", "frames");
  const graphics = [];
  let firstPresent;
  const presented = new Promise((resolve) => { firstPresent = resolve; });
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
    put.call(this, image, ...rest);
    window.probe.canvas = this.canvas;
    firstPresent();
    if (image.width === 320 && graphics.length < 3) {
      const canvas = this.canvas;
      graphics.push(this.getImageData(0, 0, canvas.width, canvas.height).data.slice());
    }
  };
  const rgbBase64 = (rgba) => {
    let text = "";
    for (let at = 0; at < rgba.length; at += 4) {
      text += String.fromCharCode(rgba[at], rgba[at + 1], rgba[at + 2]);
    }
    return btoa(text);
  };
  window.probe = { counts, graphics, rgbBase64, presented, canvas: null };
})();
"""


def reference(keys=(), tail=1, retraces=0, folder=None):
    """The window's frames of the fixture on the scripted back end: (width, height, RGB)."""
    with tempfile.TemporaryDirectory() as scratch:
        output = os.path.join(scratch, "frames")
        command = [REFERENCE, "--tail", str(tail), "--retraces", str(retraces), output]
        command += [f"{code:x}" for code in keys]
        subprocess.run(command, check=True, cwd=folder or scratch)
        with open(output, "rb") as f:
            data = f.read()
    frames = []
    at = 0
    while at < len(data):
        width, height = struct.unpack_from("<II", data, at)
        at += 8
        frames.append((width, height, data[at:at + width * height * 3]))
        at += width * height * 3
    return frames


def first_difference(expected, actual):
    """Where two frames differ, for the failure message."""
    (ew, eh, erg), (aw, ah, arg) = expected, actual
    if (ew, eh) != (aw, ah):
        return f"size {aw}x{ah}, expected {ew}x{eh}"
    for at in range(0, len(erg), 3):
        if erg[at:at + 3] != arg[at:at + 3]:
            x, y = (at // 3) % ew, (at // 3) // ew
            where = f"cell row {y // 16}, column {x // 9}" if ew == 720 else "pixel"
            return (f"{where} (x {x}, y {y}): #{arg[at:at + 3].hex()}, "
                    f"expected #{erg[at:at + 3].hex()}")
    return "no difference"


class LocalServer:
    """The page's folder served on 127.0.0.1, on a port of the system's choosing."""

    def __init__(self, folder):
        handler = functools.partial(QuietHandler, directory=folder)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def address(self, name):
        return f"http://127.0.0.1:{self.server.server_port}/{urllib.parse.quote(name)}"

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class PageTest(unittest.TestCase):
    """One browser for the class, a fresh tab for each test."""

    browser = None

    @classmethod
    def setUpClass(cls):
        if not PAGE or not os.path.isfile(PAGE):
            raise AssertionError(f"no page to test at TEXTZINE_WEB_PAGE={PAGE!r}")
        if not REFERENCE or not os.access(REFERENCE, os.X_OK):
            raise AssertionError(f"no reference tool at TEXTZINE_WEB_REFERENCE={REFERENCE!r}")
        try:
            cls.browser = Browser()
        except BrowserError as error:
            raise AssertionError(f"Chromium cannot start: {error}") from None

    @classmethod
    def tearDownClass(cls):
        if cls.browser:
            cls.browser.close()

    def setUp(self):
        self.page = None

    def tearDown(self):
        if self.page:
            self.page.close()

    def open(self, query="?-", address=None, wait=True, probe=True):
        """A new tab on the page (file:// unless an address is given), with the probe in it."""
        self.page = self.browser.new_page()
        if probe:
            self.page.add_script_on_new_document(PROBE)
        url = address or "file://" + urllib.parse.quote(os.path.abspath(PAGE))
        self.page.navigate(url + query)
        if wait:
            self.settle()
        return self.page

    def settle(self):
        self.page.evaluate("textzine.waiting()")

    def type(self, keys, settle=True):
        for key in keys:
            if isinstance(key, tuple):
                self.page.press(key[0], key[1])
            else:
                self.page.press(key)
        if settle:
            self.settle()

    def assert_canvas_shows(self, expected, what):
        actual = self.page.canvas_rgb()
        if actual != expected:
            self.fail(f"{what}: the canvas differs from the window's frame at "
                      f"{first_difference(expected, actual)}")

    def canvas_style(self, name):
        return self.page.evaluate(f"getComputedStyle(document.querySelector('canvas')).{name}")

    def line(self):
        return self.page.evaluate("document.getElementById('line').hidden ? null : "
                                  "document.getElementById('line').textContent")


class Frames(PageTest):
    def test_text_screens_equal_the_window_raster(self):
        cases = [
            ("the menu", []),
            ("a viewer page", [("ArrowDown", DOWN), ("Enter", ENTER), ("PageDown", PGDN)]),
            ("the hidden screen", HIDDEN_SEQUENCE),
        ]
        for what, keys in cases:
            with self.subTest(what):
                self.open()
                self.type([code for code, _ in keys])
                expected = reference([scan for _, scan in keys])[-1]
                self.assert_canvas_shows(expected, what)
                self.page.close()
                self.page = None

    def test_the_intro_first_blocks_and_the_cover_equal_the_window_raster(self):
        # One key typed ahead: the reveal runs to its end, then the cover waits for a key.
        self.open(query="", wait=False)
        self.type(["Space"], settle=False)
        self.settle()
        # The page presents a frame only when the picture changes: a block that draws nothing
        # new shows no frame of its own.
        expected = []
        for frame in reference(tail=0, retraces=8):
            if not expected or frame != expected[-1]:
                expected.append(frame)
        shown = self.page.evaluate("probe.graphics.length")
        self.assertEqual(shown, 3)
        for index in range(shown):
            width, height = expected[index][:2]
            rgb = base64.b64decode(self.page.evaluate(f"probe.rgbBase64(probe.graphics[{index}])"))
            actual = (width, height, rgb)
            if actual != expected[index]:
                self.fail(f"intro frame {index}: {first_difference(expected[index], actual)}")
        self.assert_canvas_shows(reference([SPACE], tail=0)[-1], "the cover")


class Keys(PageTest):
    # Each key by position, with the scan code the scripted back end is given for it; keypad keys
    # with Num Lock off give their grey twins' codes, and a shifted letter its own key's code.
    MOVES = [
        ("ArrowRight", RIGHT), ("ArrowDown", DOWN), ("Numpad2", DOWN), ("Numpad6", RIGHT),
        ("ArrowLeft", LEFT), ("Numpad4", LEFT), ("ArrowUp", UP), ("Numpad8", UP),
        ("KeyZ", Z), (("KeyQ", ("shift",)), Q), ("NumpadEnter", ENTER), ("PageDown", PGDN),
        ("Numpad3", PGDN), ("End", END), ("Numpad7", HOME), ("Numpad9", PGUP), ("Numpad1", END),
        ("ArrowUp", UP), ("Escape", ESC), ("ArrowRight", RIGHT), ("Enter", ENTER),
        ("ArrowDown", DOWN), ("Escape", ESC),
    ]

    def check_moves(self, address=None):
        frames = reference([scan for _, scan in self.MOVES])
        self.open(address=address)
        self.assert_canvas_shows(frames[0], "before any key")
        for number, (key, _) in enumerate(self.MOVES, start=1):
            self.type([key])
            self.assert_canvas_shows(frames[number], f"after key {number} ({key})")

    def test_keys_move_the_magazine_as_on_the_scripted_back_end(self):
        self.check_moves()

    def test_keys_move_the_magazine_as_on_the_scripted_back_end_when_served(self):
        server = LocalServer(os.path.dirname(os.path.abspath(PAGE)))
        try:
            self.check_moves(server.address(os.path.basename(PAGE)))
            # Served, a page without an icon of its own would make the browser fetch one.
            self.assertEqual(self.page.console_problems(), [])
        finally:
            server.close()

    def test_200_keys_typed_ahead_are_all_taken_in_order(self):
        # Typed from the moment the page has loaded, before the module may have started.
        keys = [("ArrowDown", DOWN), ("ArrowDown", DOWN), ("ArrowRight", RIGHT)] * 63
        keys += [("Enter", ENTER), ("PageDown", PGDN), ("ArrowDown", DOWN), ("ArrowDown", DOWN),
                 ("Escape", ESC), ("ArrowUp", UP), ("Enter", ENTER), ("ArrowDown", DOWN),
                 ("ArrowDown", DOWN), ("PageDown", PGDN), ("ArrowUp", UP)]
        self.assertEqual(len(keys), 200)
        self.open(wait=False)
        self.type([key for key, _ in keys])
        self.assert_canvas_shows(reference([scan for _, scan in keys])[-1],
                                 "after 200 keys typed ahead")

    def test_events_that_name_no_position_are_placed_by_key_code_or_key(self):
        self.open()
        events = [
            {"type": "rawKeyDown", "key": "ArrowRight", "windowsVirtualKeyCode": 39},
            {"type": "rawKeyDown", "windowsVirtualKeyCode": 40},
            {"type": "rawKeyDown", "key": "ArrowDown"},
            {"type": "keyDown", "key": "q", "text": "q"},
            {"type": "rawKeyDown", "windowsVirtualKeyCode": 98},  # keypad 2, Num Lock on
        ]
        for event in events:
            self.page.send("Input.dispatchKeyEvent", event)
            self.page.send("Input.dispatchKeyEvent", {**event, "type": "keyUp"})
        self.settle()
        self.assert_canvas_shows(reference([RIGHT, DOWN, DOWN, Q, DOWN])[-1],
                                 "after keys without a code")

    def test_a_held_key_repeats_as_further_presses(self):
        self.open()
        self.page.hold("ArrowDown", repeats=3)
        self.settle()
        self.assert_canvas_shows(reference([DOWN] * 4)[-1], "after Down and three repeats")

    def test_chords_and_the_browser_keys_are_left_to_the_browser(self):
        self.open()
        # Seen after the page's own handler; F5 is then held back here, so the tab stays.
        self.page.evaluate("""window.taken = [];
            addEventListener('keydown', e => {
                taken.push([e.code, e.defaultPrevented]);
                if (e.code === 'F5') e.preventDefault();
            });""")
        self.type([("ArrowDown", ("ctrl",)), ("ArrowRight", ("alt",)), ("KeyQ", ("meta",)),
                   "F5", "F11", "F12", "ShiftLeft", "ControlLeft", "NumLock", "ArrowDown"])
        self.assert_canvas_shows(reference([DOWN])[-1], "after the browser's keys and one Down")
        taken = [code for code, prevented in self.page.evaluate("taken") if prevented]
        self.assertEqual(taken, ["ArrowDown"])


class Export(PageTest):
    def test_p_downloads_exactly_the_bytes_of_the_native_export(self):
        keys = [("ArrowRight", RIGHT), ("ArrowDown", DOWN), ("Enter", ENTER), ("KeyP", P)]
        with tempfile.TemporaryDirectory() as native, tempfile.TemporaryDirectory() as downloads:
            reference([scan for _, scan in keys], folder=native)
            self.assertEqual(os.listdir(native), ["article.2_2"])
            with open(os.path.join(native, "article.2_2"), "rb") as f:
                expected = f.read()
            self.browser.allow_downloads(downloads)
            since = self.browser.event_count()
            self.open()
            self.type([key for key, _ in keys])
            begun = self.browser.wait_for_event("Browser.downloadWillBegin", since=since)
            self.assertEqual(begun["suggestedFilename"], "article.2_2")
            self.browser.wait_for_event(
                "Browser.downloadProgress", since=since,
                predicate=lambda p: p["guid"] == begun["guid"] and p["state"] == "completed")
            with open(os.path.join(downloads, "article.2_2"), "rb") as f:
                self.assertEqual(f.read(), expected)
            # The viewer goes on with its screen unchanged.
            self.assert_canvas_shows(reference([scan for _, scan in keys])[-1], "after P")


class Ending(PageTest):
    def check_ending(self, keys, scans):
        self.open()
        self.type(keys)
        self.assertEqual(self.line(), ENDED_LINE)
        # The canvas keeps the last screen, shown dimmed.
        self.assert_canvas_shows(reference(scans)[-1], "the last screen")
        self.assertIn("ended", self.page.evaluate("document.body.className"))
        self.assertNotEqual(self.canvas_style("filter"), "none")

    def test_esc_in_the_menu_ends_with_the_last_screen_dimmed_and_one_line(self):
        self.check_ending(["ArrowRight", "Escape"], [RIGHT, ESC])
        # Nothing is taken any more.
        self.type(["ArrowLeft"])
        self.assert_canvas_shows(reference([RIGHT, ESC])[-1], "after a key at the end")

    def test_quit_in_the_fifth_section_ends_the_same_way(self):
        keys = ["ArrowLeft"] + ["ArrowUp"] * 2 + ["Enter"]
        self.check_ending(keys, [LEFT, UP, UP, ENTER])

    def test_a_whole_reading_leaves_nothing_on_the_console(self):
        self.open(query="", wait=False, probe=False)
        self.type(["Space", "Space", "ArrowDown", "Enter", "PageDown", "KeyP", "Escape"]
                  + [code for code, _ in HIDDEN_SEQUENCE] + ["Space", "Escape"])
        self.assertEqual(self.line(), ENDED_LINE)
        self.assertEqual(self.page.console_problems(), [])


class Idle(PageTest):
    def check_idle(self, what, seconds=1.0):
        self.page.evaluate("probe.counts.timers = probe.counts.frames = 0")
        time.sleep(seconds)
        counts = self.page.evaluate("probe.counts")
        self.assertEqual(counts, {"timers": 0, "frames": 0}, f"callbacks run in the {what}")

    def test_nothing_runs_while_the_menu_and_the_viewer_wait(self):
        self.open()
        self.check_idle("menu")
        self.type(["Enter", "PageDown"])
        self.check_idle("viewer")
        self.type(["Escape", "ArrowDown"])
        self.check_idle("menu after the viewer")


class Layout(PageTest):
    def test_the_screen_is_the_largest_centred_4_by_3_box_and_never_drops_columns(self):
        cases = [
            # viewport, the canvas's box (x, y, width, height), its scaling
            ((1000, 600), (100, 0, 800, 600), "pixelated"),
            ((800, 1000), (0, 200, 800, 600), "pixelated"),
            ((720, 540), (0, 0, 720, 540), "pixelated"),
            ((600, 600), (0, 75, 600, 450), "auto"),
            ((1000, 500), (166.671875, 0, 666.65625, 500), "auto"),
        ]
        self.open()
        for (width, height), box, rendering in cases:
            with self.subTest(viewport=(width, height)):
                self.page.send("Emulation.setDeviceMetricsOverride", {
                    "width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
                shown = self.page.evaluate("""(() => {
                    const r = document.querySelector('canvas').getBoundingClientRect();
                    return [r.x, r.y, r.width, r.height]; })()""")
                for got, expected in zip(shown, box):
                    self.assertAlmostEqual(got, expected, delta=0.5)
                self.assertEqual(self.canvas_style("imageRendering"), rendering)

    def test_the_ended_screen_narrowed_by_its_line_never_drops_columns(self):
        self.open()
        self.page.send("Emulation.setDeviceMetricsOverride", {
            "width": 800, "height": 560, "deviceScaleFactor": 1, "mobile": False})
        self.type(["Escape"])
        self.assertEqual(self.line(), ENDED_LINE)
        width = self.page.evaluate(
            "document.querySelector('canvas').getBoundingClientRect().width")
        self.assertLess(width, 720)
        self.assertEqual(self.canvas_style("imageRendering"), "auto")


class CommandTail(PageTest):
    def test_any_query_string_skips_the_intro_and_none_plays_it(self):
        for query, menu in (("?-", True), ("?", True), ("?x=1", True), ("", False)):
            with self.subTest(query=query):
                self.open(query=query, wait=False)
                self.page.evaluate("probe.presented")
                size = self.page.evaluate("[probe.canvas.width, probe.canvas.height]")
                self.assertEqual(size, [720, 400] if menu else [320, 200])
                self.page.close()
                self.page = None


class Faults(PageTest):
    def open_changed(self, change, script=None):
        """The page after change(text) has been made to it, saved beside the real one."""
        with open(PAGE, encoding="utf-8") as f:
            text = change(f.read())
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        path = os.path.join(folder, "changed.html")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        self.page = self.browser.new_page()
        if script:
            self.page.add_script_on_new_document(script)
        self.page.navigate("file://" + urllib.parse.quote(path) + "?-")
        self.page.evaluate("window.textzine ? textzine.waiting() : null")

    def assert_fault_line(self, starts):
        line = self.line()
        self.assertIsNotNone(line, "no line on the page")
        self.assertTrue(line.startswith(starts), line)
        self.assertEqual(self.canvas_style("display"), "none")

    @staticmethod
    def module_code(text):
        """The match of the page's packed code, its base64 as group 2."""
        return re.search(r"(var textzine_code = `)([A-Za-z0-9+/=\s]*)(`)", text)

    def test_a_damaged_module_shows_one_line(self):
        def damage(text):
            match = self.module_code(text)
            packed = bytearray(gzip.decompress(base64.b64decode(match.group(2))))
            packed[8:16] = b"\xff" * 8  # inside the first section's header
            code = base64.b64encode(gzip.compress(bytes(packed))).decode()
            return text[:match.start(2)] + code + text[match.end(2):]
        self.open_changed(damage)
        self.assert_fault_line("This page is damaged and cannot show the magazine")

    def test_a_cut_page_shows_one_line(self):
        def cut(text):
            match = self.module_code(text)
            middle = (match.start(2) + match.end(2)) // 2
            return text[:middle] + text[match.end(2):]
        self.open_changed(cut)
        self.assert_fault_line("This page is damaged and cannot show the magazine")

    def test_a_damaged_page_script_shows_one_line(self):
        self.open_changed(lambda text: text.replace('"use strict";', '"use strict"; (', 1))
        self.assert_fault_line("This page is damaged and cannot show the magazine")

    def test_a_damaged_article_fails_the_integrity_check_with_one_line(self):
        def damage(text):
            match = self.module_code(text)
            code = gzip.decompress(base64.b64decode(match.group(2)))
            # A line of the fixture's first article, stored as it is shown.
            at = code.find(b"1-1 line 050")
            self.assertGreater(at, 0)
            code = code[:at] + b"1-1 line 051" + code[at + 12:]
            packed = base64.b64encode(gzip.compress(code)).decode()
            return text[:match.start(2)] + packed + text[match.end(2):]
        self.open_changed(damage)
        self.assert_fault_line("This page is damaged and cannot show the magazine")
        self.assertIn("is damaged; this copy of the reader cannot be trusted", self.line())

    def test_a_browser_without_webassembly_is_told_so(self):
        self.open_changed(lambda text: text, script="delete window.WebAssembly;")
        self.assert_fault_line("This browser cannot run WebAssembly")


class Driver(unittest.TestCase):
    def test_a_browser_that_cannot_start_fails_with_its_reason(self):
        with tempfile.TemporaryDirectory() as folder:
            broken = os.path.join(folder, "chromium")
            with open(broken, "w") as f:
                f.write("#!/bin/sh\necho 'cannot open the profile folder' >&2\nexit 1\n")
            os.chmod(broken, 0o755)
            os.environ["TEXTZINE_CHROMIUM"] = broken
            try:
                with self.assertRaises(BrowserError) as caught:
                    Browser(timeout=10)
            finally:
                del os.environ["TEXTZINE_CHROMIUM"]
        self.assertIn("did not start", str(caught.exception))
        self.assertIn("cannot open the profile folder", str(caught.exception))


class Install(unittest.TestCase):
    def test_the_page_installs_under_the_issue_s_name(self):
        with tempfile.TemporaryDirectory() as prefix:
            subprocess.run(["cmake", "--install", WEB_BUILD, "--prefix", prefix], check=True,
                           stdout=subprocess.DEVNULL)
            installed = []
            for folder, _, files in os.walk(prefix):
                installed += [os.path.relpath(os.path.join(folder, f), prefix) for f in files]
            self.assertEqual(installed, ["share/textzine-fixture/textzine-fixture.html"])
            with open(os.path.join(prefix, installed[0]), "rb") as a, open(PAGE, "rb") as b:
                self.assertEqual(a.read(), b.read())


if __name__ == "__main__":
    unittest.main()
