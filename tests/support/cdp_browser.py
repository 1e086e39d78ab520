"""cdp_browser.py -- a headless Chromium driven over the DevTools protocol on a pipe

Chromium started with --remote-debugging-pipe reads protocol commands as NUL-terminated JSON on
its file descriptor 3 and writes replies and events on descriptor 4, so no network port is
opened and nothing beyond Python's standard library is needed.

    with Browser() as browser:
        page = browser.new_page()
        page.navigate("file:///.../page.html?-")
        page.press("ArrowDown")
        pixels = page.canvas_rgb()

A browser that cannot start raises BrowserError with the reason and the end of its log.
"""

import base64
import fcntl
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time

DEFAULT_TIMEOUT = 30.0

# The flags of a quiet, reproducible headless browser: no GPU process, no first-run pages, no
# traffic of its own, and a profile of its own.
QUIET_FLAGS = (
    "--headless",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--no-default-browser-check",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--disable-extensions",
    "--disable-dev-shm-usage",
    "--mute-audio",
)


class BrowserError(Exception):
    """The browser could not start, went away, or answered a command with an error."""


def find_chromium():
    """The Chromium binary: TEXTZINE_CHROMIUM, Debian's binary, or the first on PATH."""
    named = os.environ.get("TEXTZINE_CHROMIUM")
    if named:
        return named
    for path in ("/usr/lib/chromium/chromium",):
        if os.access(path, os.X_OK):
            return path
    for name in ("chromium", "chromium-browser"):
        found = shutil.which(name)
        if found:
            return found
    raise BrowserError("no Chromium found: install Debian's chromium (scripts/install-deps "
                       "does), or name the binary in TEXTZINE_CHROMIUM")


# How Input.dispatchKeyEvent describes a key: its DOM key value, its Windows virtual key code and
# the text it types (None for keys that type nothing).
KEYS = {
    "Escape": ("Escape", 27, None),
    "Enter": ("Enter", 13, "\r"),
    "NumpadEnter": ("Enter", 13, "\r"),
    "Tab": ("Tab", 9, None),
    "Backspace": ("Backspace", 8, None),
    "Space": (" ", 32, " "),
    "ArrowUp": ("ArrowUp", 38, None),
    "ArrowDown": ("ArrowDown", 40, None),
    "ArrowLeft": ("ArrowLeft", 37, None),
    "ArrowRight": ("ArrowRight", 39, None),
    "Home": ("Home", 36, None),
    "End": ("End", 35, None),
    "PageUp": ("PageUp", 33, None),
    "PageDown": ("PageDown", 34, None),
    "Insert": ("Insert", 45, None),
    "Delete": ("Delete", 46, None),
    "ShiftLeft": ("Shift", 16, None),
    "ControlLeft": ("Control", 17, None),
    "AltLeft": ("Alt", 18, None),
    "NumLock": ("NumLock", 144, None),
    # The keypad with Num Lock off, as most keyboards start.
    "Numpad8": ("ArrowUp", 38, None),
    "Numpad2": ("ArrowDown", 40, None),
    "Numpad4": ("ArrowLeft", 37, None),
    "Numpad6": ("ArrowRight", 39, None),
    "Numpad7": ("Home", 36, None),
    "Numpad1": ("End", 35, None),
    "Numpad9": ("PageUp", 33, None),
    "Numpad3": ("PageDown", 34, None),
    "Numpad0": ("Insert", 45, None),
    "NumpadDecimal": ("Delete", 46, None),
}
for _n in range(1, 13):
    KEYS[f"F{_n}"] = (f"F{_n}", 111 + _n, None)
for _letter in "ABCDEFGHIJKLMNOPQRSTUVWXYZ":
    KEYS[f"Key{_letter}"] = (_letter.lower(), ord(_letter), _letter.lower())
for _digit in "0123456789":
    KEYS[f"Digit{_digit}"] = (_digit, ord(_digit), _digit)

MODIFIER_BITS = {"alt": 1, "ctrl": 2, "meta": 4, "shift": 8}


class Browser:
    """One headless Chromium with a fresh profile, ended with close() or a with block."""

    def __init__(self, extra_flags=(), timeout=DEFAULT_TIMEOUT):
        self.timeout = timeout
        self.folder = tempfile.mkdtemp(prefix="textzine-chromium-")
        self.log_path = os.path.join(self.folder, "chromium.log")
        self._lock = threading.Condition()
        self._replies = {}
        self._events = []  # (session id or None, method, params), in arrival order
        self._next_id = 0
        self._gone = None
        self._process = None
        binary = find_chromium()
        flags = list(QUIET_FLAGS)
        if os.geteuid() == 0:
            flags.append("--no-sandbox")  # the sandbox refuses to run as root
        flags += [f"--user-data-dir={os.path.join(self.folder, 'profile')}",
                  "--remote-debugging-pipe", *extra_flags, "about:blank"]
        to_browser_read, self._to_browser = os.pipe()
        self._from_browser, from_browser_write = os.pipe()

        def wire_pipes():
            # Through descriptors above 4 first, so that neither end is overwritten by the other
            # and both lose close-on-exec in their new places.
            read_end = fcntl.fcntl(to_browser_read, fcntl.F_DUPFD, 10)
            write_end = fcntl.fcntl(from_browser_write, fcntl.F_DUPFD, 10)
            os.dup2(read_end, 3)
            os.dup2(write_end, 4)

        with open(self.log_path, "wb") as log:
            try:
                self._process = subprocess.Popen(
                    [binary, *flags], stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                    close_fds=False, preexec_fn=wire_pipes, start_new_session=True)
            except OSError as error:
                raise BrowserError(f"cannot start {binary}: {error}") from error
            finally:
                os.close(to_browser_read)
                os.close(from_browser_write)
        self._reader = threading.Thread(target=self._read_messages, daemon=True)
        self._reader.start()
        try:
            self.version = self.send("Browser.getVersion")
        except BrowserError as error:
            try:
                self._process.wait(timeout=5)  # so that its last words are in the log
            except subprocess.TimeoutExpired:
                pass
            reason = f"{binary} did not start: {error}\n{self.log_tail()}"
            self.close()
            raise BrowserError(reason) from None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def log_tail(self, lines=20):
        try:
            with open(self.log_path, errors="replace") as log:
                return "".join(log.readlines()[-lines:])
        except OSError:
            return ""

    def _read_messages(self):
        pending = b""
        while True:
            try:
                chunk = os.read(self._from_browser, 1 << 16)
            except OSError:
                chunk = b""
            if not chunk:
                with self._lock:
                    self._gone = self._gone or "the browser closed its pipe"
                    self._lock.notify_all()
                return
            pending += chunk
            *messages, pending = pending.split(b"\0")
            with self._lock:
                for raw in messages:
                    message = json.loads(raw)
                    if "id" in message:
                        self._replies[message["id"]] = message
                    else:
                        self._events.append((message.get("sessionId"), message["method"],
                                             message.get("params", {})))
                self._lock.notify_all()

    def send(self, method, params=None, session=None, timeout=None):
        """Sends one command and returns its result; an error reply raises BrowserError."""
        with self._lock:
            self._next_id += 1
            ident = self._next_id
            if self._gone:
                raise BrowserError(self._gone)
        message = {"id": ident, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        data = json.dumps(message).encode() + b"\0"
        try:
            while data:
                data = data[os.write(self._to_browser, data):]
        except OSError as error:
            raise BrowserError(f"cannot write to the browser: {error}") from error
        deadline = time.monotonic() + (timeout or self.timeout)
        with self._lock:
            while ident not in self._replies:
                if self._gone:
                    raise BrowserError(f"{method}: {self._gone}")
                left = deadline - time.monotonic()
                if left <= 0:
                    raise BrowserError(f"{method}: no answer within {timeout or self.timeout} s")
                self._lock.wait(left)
            reply = self._replies.pop(ident)
        if "error" in reply:
            raise BrowserError(f"{method}: {reply['error'].get('message')}")
        return reply.get("result", {})

    def wait_for_event(self, method, session=None, predicate=None, timeout=None, since=0):
        """The first event of that name (after index since) that the predicate accepts."""
        deadline = time.monotonic() + (timeout or self.timeout)
        with self._lock:
            while True:
                for index in range(since, len(self._events)):
                    s, m, params = self._events[index]
                    if m == method and (session is None or s == session) and \
                            (predicate is None or predicate(params)):
                        return params
                if self._gone:
                    raise BrowserError(f"waiting for {method}: {self._gone}")
                left = deadline - time.monotonic()
                if left <= 0:
                    raise BrowserError(f"no {method} within {timeout or self.timeout} s")
                self._lock.wait(left)

    def event_count(self):
        with self._lock:
            return len(self._events)

    def events(self, session=None):
        with self._lock:
            return [(m, p) for s, m, p in self._events if session is None or s == session]

    def new_page(self, url="about:blank"):
        target = self.send("Target.createTarget", {"url": url})["targetId"]
        session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True})
        return Page(self, target, session["sessionId"])

    def allow_downloads(self, folder):
        """Downloads go into folder, under the names the page gives them."""
        self.send("Browser.setDownloadBehavior",
                  {"behavior": "allow", "downloadPath": folder, "eventsEnabled": True})

    def close(self):
        if self._process is None:
            return
        if self._process.poll() is None:
            try:
                self.send("Browser.close", timeout=5)
            except BrowserError:
                pass
            try:
                self._process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self._process.kill()
                self._process.wait()
        for fd in (self._to_browser, self._from_browser):
            try:
                os.close(fd)
            except OSError:
                pass
        self._process = None
        shutil.rmtree(self.folder, ignore_errors=True)


class PageError(BrowserError):
    """A script evaluated in the page threw."""


class Page:
    """One tab, attached in flat mode: its commands go with its session id."""

    def __init__(self, browser, target, session):
        self.browser = browser
        self.target = target
        self.session = session
        for domain in ("Page", "Runtime", "Log"):
            self.send(f"{domain}.enable")

    def send(self, method, params=None, timeout=None):
        return self.browser.send(method, params, session=self.session, timeout=timeout)

    def add_script_on_new_document(self, source):
        """A script that runs in every document the page loads, before the page's own."""
        self.send("Page.addScriptToEvaluateOnNewDocument", {"source": source})

    def navigate(self, url, timeout=None):
        """Loads url and returns once its load event has fired."""
        since = self.browser.event_count()
        result = self.send("Page.navigate", {"url": url})
        if result.get("errorText"):
            raise BrowserError(f"cannot load {url}: {result['errorText']}")
        self.browser.wait_for_event("Page.loadEventFired", self.session, timeout=timeout,
                                    since=since)

    def evaluate(self, expression, await_promise=True, timeout=None):
        """The value of a JavaScript expression (awaited when it is a promise), as JSON."""
        result = self.send("Runtime.evaluate", {
            "expression": expression, "awaitPromise": await_promise, "returnByValue": True,
        }, timeout=timeout)
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            text = details.get("exception", {}).get("description") or details.get("text")
            raise PageError(f"{expression[:60]}...: {text}")
        return result["result"].get("value")

    def key_event(self, kind, code, modifiers=(), auto_repeat=False):
        key, virtual, text = KEYS[code]
        params = {"type": kind, "code": code, "key": key, "windowsVirtualKeyCode": virtual,
                  "nativeVirtualKeyCode": virtual, "autoRepeat": auto_repeat,
                  "modifiers": sum(MODIFIER_BITS[m] for m in modifiers)}
        if kind == "keyDown" and "shift" in modifiers and text and text.isalpha():
            text = text.upper()
            params["key"] = text
        if kind == "keyDown":
            if text is None or set(modifiers) & {"ctrl", "alt", "meta"}:
                params["type"] = "rawKeyDown"
            else:
                params["text"] = params["unmodifiedText"] = text
        self.send("Input.dispatchKeyEvent", params)

    def press(self, code, modifiers=()):
        """One press and release of the key at that position (a KeyboardEvent.code)."""
        self.key_event("keyDown", code, modifiers)
        self.key_event("keyUp", code, modifiers)

    def hold(self, code, repeats):
        """The key held down long enough for the host to repeat it `repeats` times."""
        self.key_event("keyDown", code)
        for _ in range(repeats):
            self.key_event("keyDown", code, auto_repeat=True)
        self.key_event("keyUp", code)

    def canvas_pixels(self, selector="canvas"):
        """(width, height, RGBA bytes) of the canvas as the page drew it."""
        width, height, data = self.evaluate(f"""(() => {{
            const canvas = document.querySelector({json.dumps(selector)});
            const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width,
                                                                  canvas.height).data;
            let text = '';
            for (let at = 0; at < pixels.length; at += 0x8000) {{
                text += String.fromCharCode.apply(null, pixels.subarray(at, at + 0x8000));
            }}
            return [canvas.width, canvas.height, btoa(text)];
        }})()""")
        return width, height, base64.b64decode(data)

    def canvas_rgb(self, selector="canvas"):
        """(width, height, RGB bytes) of the canvas: its RGBA pixels without the alpha."""
        width, height, rgba = self.canvas_pixels(selector)
        rgb = bytearray(width * height * 3)
        rgb[0::3] = rgba[0::4]
        rgb[1::3] = rgba[1::4]
        rgb[2::3] = rgba[2::4]
        return width, height, bytes(rgb)

    def console_problems(self):
        """Every console message, log entry of level warning or error, and uncaught exception."""
        problems = []
        for method, params in self.browser.events(self.session):
            if method == "Runtime.exceptionThrown":
                details = params["exceptionDetails"]
                problems.append("exception: " + (details.get("exception", {}).get(
                    "description") or details.get("text", "")))
            elif method == "Runtime.consoleAPICalled":
                args = " ".join(str(a.get("value", a.get("description", "")))
                                for a in params.get("args", []))
                problems.append(f"console.{params['type']}: {args}")
            elif method == "Log.entryAdded" and params["entry"]["level"] in ("warning", "error"):
                problems.append(f"log {params['entry']['level']}: {params['entry']['text']}")
        return problems

    def screenshot_png(self):
        """The page as the browser shows it, as PNG bytes."""
        return base64.b64decode(self.send("Page.captureScreenshot", {"format": "png"})["data"])

    def close(self):
        self.browser.send("Target.closeTarget", {"targetId": self.target})
