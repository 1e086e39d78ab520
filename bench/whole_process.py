#!/usr/bin/env python3
"""whole_process.py -- the reader and the emulator measured as whole processes

The window back end runs under an X server of its own (Xvfb), the terminal back end in a tmux
pane, and the emulator idles at its prompt under another X server, one after the other in the
same run. For each, the script measures launch to the first pixels, the CPU and the wakeups a
second while idle, the peak resident memory, key to changed pixels, and for the reader the
intro's frame intervals and (in the window) close to exit. Every figure is taken in each of
several runs; the report uses the median.

How each time is taken, and how finely:
- window and emulator: textzine-x-probe sleeps until the X server reports drawing into the
  window (the DAMAGE extension), then copies the window through shared memory to check that
  its pixels changed; without the extension it copies in a tight loop. The launch is timed by
  copying the whole screen in a loop until the first pixels show (poll_ms a copy);
- terminal: tmux in control mode reports every byte the pane's program writes as it reads it;
  a frame counts as shown when the end of its synchronized-output wrapping arrives, timestamped
  by this script on arrival (well under a millisecond); each run launches the reader seven
  times and keeps the median, and as many times a shell that only ends a frame and one that
  prints the reader's own first frame, for what tmux and the measuring take;
- CPU: the nanosecond run time in /proc/<pid>/task/*/schedstat; wakeups: the voluntary and
  involuntary context switches in /proc/<pid>/task/*/status; memory: VmHWM.

Only public tools are used: Xvfb, tmux, /proc, Python's standard library, the emulator, and
the probe and textzine-xvfb (which starts Xvfb as the tests do) built with the benchmarks.
"""

import argparse
import fcntl
import json
import os
import platform
import queue
import re
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

# One frame of the VGA display: 900 dots by 449 lines at 28.322 MHz.
RETRACE_PERIOD = 900 * 449 / 28.322e6
IDLE_SECONDS = 10.0
KEYS_PER_RUN = 30
# The intro reveals its first picture in 160 blocks, one a frame.
INTRO_BLOCKS = 160
# The end of a frame of the terminal back end: synchronized output off.
END_FRAME = "\x1b[?2026l"
# A screen counts as the first pixels when this many of its pixels have changed.
FIRST_PIXELS_THRESHOLD = 1000
# The X server's screen: the window's default size, 720x540, fits at scale 1.
X_SCREEN = "800x600x24"


def log(line):
    print(line, file=sys.stderr, flush=True)


# ---------------------------------------------------------------------------------------------
# /proc


def counters(pid):
    """CPU seconds and context switches of every thread of the process so far."""
    cpu_ns = 0
    switches = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                cpu_ns += int(f.read().split()[0])
            with open(f"/proc/{pid}/task/{task}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        switches += int(line.split()[1])
        except (FileNotFoundError, ProcessLookupError):
            pass  # a thread that ended meanwhile
    return cpu_ns / 1e9, switches


def status_field(pid, name):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(name + ":"):
                return int(line.split()[1])
    return None


def idle(pid, seconds=IDLE_SECONDS):
    """Percent of one core and wakeups a second while the process sits still."""
    cpu0, switches0 = counters(pid)
    start = time.monotonic()
    time.sleep(seconds)
    cpu1, switches1 = counters(pid)
    elapsed = time.monotonic() - start
    return {
        "cpu_percent": 100 * (cpu1 - cpu0) / elapsed,
        "wakeups_per_s": (switches1 - switches0) / elapsed,
    }


def memory(pid):
    return {
        "peak_rss_mib": status_field(pid, "VmHWM") / 1024,
        "threads": status_field(pid, "Threads"),
    }


# ---------------------------------------------------------------------------------------------
# statistics


def key_statistics(latencies_ms):
    answered = [v for v in latencies_ms if v >= 0]
    if not answered:
        return {"missed_keys": len(latencies_ms)}
    ordered = sorted(answered)
    return {
        "median_ms": statistics.median(ordered),
        "p90_ms": ordered[min(len(ordered) - 1, int(round(0.9 * (len(ordered) - 1))))],
        "max_ms": ordered[-1],
        "missed_keys": len(latencies_ms) - len(answered),
    }


def frame_statistics(changes):
    """The pace of a run of frames, some of which may show nothing new.

    The first change is the picture shown when the mode is set, before the first wait for a
    retrace returns, so the pace is taken from the second. A frame that changes no pixel leaves
    no trace, so each gap between two visible changes is taken as the whole number of frames
    nearest to it; the mean interval is the whole time over the number of frames, and the
    deviation of a gap is its distance from that many periods."""
    times = changes[1:]
    if len(times) < 2:
        return None
    frames = 0
    deviation = 0.0
    for earlier, later in zip(times, times[1:]):
        gap = later - earlier
        n = max(1, round(gap / RETRACE_PERIOD))
        frames += n
        deviation = max(deviation, abs(gap - n * RETRACE_PERIOD))
    total = times[-1] - times[0]
    return {
        "mean_interval_ms": 1e3 * total / frames,
        "mean_error_percent": 100 * (total / frames - RETRACE_PERIOD) / RETRACE_PERIOD,
        "max_deviation_ms": 1e3 * deviation,
        "frames": frames,
        "changes_seen": len(changes),
        "reveal_s": total,
    }


def medians(runs):
    """Each numeric figure as the median over the runs; nested groups likewise."""
    runs = [r for r in runs if r]
    if not runs:
        return {}
    out = {}
    for key in runs[0]:
        values = [r[key] for r in runs if key in r and r[key] is not None]
        if not values:
            continue
        if isinstance(values[0], dict):
            out[key] = medians(values)
        elif isinstance(values[0], (int, float)) and not isinstance(values[0], bool):
            out[key] = statistics.median(values)
        else:
            out[key] = values[0]
    out["runs"] = len(runs)
    return out


# ---------------------------------------------------------------------------------------------
# X


class Xvfb:
    """An X server on a free display number, with a black root so that first pixels show: the
    tests' own, through textzine-xvfb, which keeps it while its standard input is open."""

    tool = "textzine-xvfb"

    def __init__(self):
        self.process = subprocess.Popen([Xvfb.tool, "--screen", X_SCREEN], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        self.display = self.process.stdout.readline().strip()
        if not self.display:
            self.process.wait()
            raise RuntimeError("Xvfb did not start")

    def stop(self):
        self.process.stdin.close()
        self.process.wait()


class Probe:
    """textzine-x-probe on one X server."""

    def __init__(self, path, display):
        self.path = path
        self.env = dict(os.environ, DISPLAY=display)

    def run(self, *args):
        out = subprocess.run([self.path, *args], env=self.env, capture_output=True, text=True,
                             timeout=300)
        if out.returncode != 0:
            raise RuntimeError(f"probe {args[0]} failed: {out.stderr.strip()}")
        return json.loads(out.stdout.strip().splitlines()[-1])

    def start(self, *args):
        """Starts a watching command and returns once it holds the screen as it is."""
        process = subprocess.Popen([self.path, *args], env=self.env, stdout=subprocess.PIPE,
                                   text=True)
        ready = json.loads(process.stdout.readline())
        assert ready.get("ready"), ready
        return process


# Starts a program the way the measurements start everything: this small Python program writes
# the monotonic time to a file and then becomes the program with execv, so that a launch is timed
# from the moment the program itself starts, whoever forks it (this script or tmux).
# One line, since tmux takes its commands a line each.
EXEC_STAMPED = ('import os, sys, time; stamp = open(sys.argv[1], "w"); '
                'stamp.write(repr(time.monotonic())); stamp.close(); '
                'os.execv(sys.argv[2], sys.argv[2:])')


def exec_stamped(command, folder):
    """The command line that starts the command stamped, and the file that gets the stamp."""
    stamp = tempfile.mktemp(prefix="exec-", dir=folder)
    return [sys.executable, "-c", EXEC_STAMPED, stamp, *command], stamp


def read_stamp(stamp):
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        try:
            with open(stamp) as f:
                text = f.read()
            if text:
                os.unlink(stamp)
                return float(text)
        except FileNotFoundError:
            pass
        time.sleep(0.01)
    raise RuntimeError("the program never started")


def launch_under_x(probe, command, env, cwd):
    """Starts the program; returns it and the time from its exec to its first pixels."""
    watcher = probe.start("first-pixels", "--threshold", str(FIRST_PIXELS_THRESHOLD))
    stamped, stamp = exec_stamped(command, cwd)
    process = subprocess.Popen(stamped, env=env, cwd=cwd, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    result = json.loads(watcher.stdout.readline())
    watcher.wait()
    if "changed_at" not in result:
        process.kill()
        raise RuntimeError(f"{command[0]} showed nothing")
    return process, 1e3 * (result["changed_at"] - read_stamp(stamp)), result["poll_ms"]


def settle(seconds=0.5):
    time.sleep(seconds)


class MenuPosition:
    """Where the menu's highlight is, following the arrow keys as the menu does."""

    def __init__(self):
        self.section = 1
        self.entries = [1] * 5

    def press(self, key):
        if key in ("Right", "Left"):
            step = 1 if key == "Right" else -1
            self.section = (self.section - 1 + step) % 5 + 1
        elif key in ("Down", "Up"):
            step = 1 if key == "Down" else -1
            self.entries[self.section - 1] = (self.entries[self.section - 1] - 1 + step) % 7 + 1

    def keys_to(self, section, entry):
        keys = ["Right"] * ((section - self.section) % 5)
        after = self.entries[section - 1]
        keys += ["Down"] * ((entry - after) % 7)
        return keys


MENU_KEYS = ["Right", "Down"]
VIEWER_KEYS = ["Next", "Prior"]  # PgDn, PgUp: every press shows another page


def menu_keys_for(count):
    return [MENU_KEYS[i % len(MENU_KEYS)] for i in range(count)]


def window_run(args, workdir):
    server = Xvfb()
    try:
        probe = Probe(args.probe, server.display)
        env = dict(os.environ, DISPLAY=server.display, TEXTZINE_DISPLAY="window")
        env.pop("WAYLAND_DISPLAY", None)
        reader, launch_ms, poll_ms = launch_under_x(probe, [args.reader, "menu"], env, workdir)
        pid = str(reader.pid)
        try:
            result = {"launch_ms": launch_ms, "poll_ms": poll_ms}
            settle()
            result["idle_menu"] = idle(reader.pid)
            position = MenuPosition()
            keys = menu_keys_for(KEYS_PER_RUN)
            menu = probe.run("keys", "--pid", pid, "--keys", ",".join(MENU_KEYS),
                             "--count", str(KEYS_PER_RUN))
            for key in keys:
                position.press(key)
            result["keys_menu"] = key_statistics(menu["latencies_ms"])
            result["keys_method"] = menu["method"]
            result["keys_resolution_ms"] = menu["resolution_ms"]
            # Into the largest article.
            path = position.keys_to(*args.article) + ["Return"]
            probe.run("keys", "--pid", pid, "--keys", ",".join(path), "--count", str(len(path)))
            settle()
            result["idle_viewer"] = idle(reader.pid)
            viewer = probe.run("keys", "--pid", pid, "--keys", ",".join(VIEWER_KEYS),
                               "--count", str(KEYS_PER_RUN))
            result["keys_viewer"] = key_statistics(viewer["latencies_ms"])
            result["memory"] = memory(reader.pid)
            sent = probe.run("close", "--pid", pid)["sent_at"]
            reader.wait(timeout=10)
            result["close_ms"] = 1e3 * (time.monotonic() - sent)
            result["exit_code"] = reader.returncode
            return result
        finally:
            if reader.poll() is None:
                reader.kill()
                reader.wait()
    finally:
        server.stop()


def window_intro_run(args, workdir):
    server = Xvfb()
    try:
        probe = Probe(args.probe, server.display)
        env = dict(os.environ, DISPLAY=server.display, TEXTZINE_DISPLAY="window")
        watcher = probe.start("frames", "--min-changes", str(INTRO_BLOCKS // 2),
                              "--quiet-ms", "800")
        reader = subprocess.Popen([args.reader], env=env, cwd=workdir,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            changes = []
            first_counters = None
            last_counters = None
            done = {}
            for line in watcher.stdout:
                event = json.loads(line)
                if "change" in event:
                    changes.append(event["change"])
                    last_counters = (time.monotonic(), *counters(reader.pid))
                    if first_counters is None:
                        first_counters = last_counters
                if event.get("done"):
                    done = event
                    break
            watcher.wait()
            result = frame_statistics(changes) or {}
            result["method"] = done.get("method")
            if first_counters and last_counters and last_counters[0] > first_counters[0]:
                result["cpu_percent"] = (100 * (last_counters[1] - first_counters[1]) /
                                         (last_counters[0] - first_counters[0]))
            return result
        finally:
            reader.kill()
            reader.wait()
    finally:
        server.stop()


# ---------------------------------------------------------------------------------------------
# tmux


def decode_control_output(text):
    """tmux control mode writes bytes below 32 and the backslash as octal escapes."""
    raw = re.sub(r"\\([0-7]{3})", lambda m: chr(int(m.group(1), 8)), text)
    return raw.encode("latin-1", errors="replace").decode("utf-8", errors="replace")


class Tmux:
    """A private tmux server with a control-mode client that reports every pane's output."""

    def __init__(self, folder, env):
        # A socket of its own each time: a server that is still going away must not answer.
        self.socket = os.path.join(tempfile.mkdtemp(prefix="tmux-", dir=folder), "tmux.sock")
        self.env = env
        subprocess.run(["tmux", "-S", self.socket, "-f", "/dev/null", "new-session", "-d",
                        "-x", "80", "-y", "25", "sleep 1000000"], env=env, check=True)
        subprocess.run(["tmux", "-S", self.socket, "set", "-g", "status", "off"], env=env,
                       check=True)
        self.client = subprocess.Popen(["tmux", "-S", self.socket, "-C", "attach"], env=env,
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                       text=True, encoding="latin-1", bufsize=1)
        self.lock = threading.Condition()
        self.frame_ends = {}  # pane id -> arrival times of frame ends
        self.tails = {}  # pane id -> the last few characters, for an end cut in two
        self.first_frames = {}  # pane id -> what the pane wrote up to its first frame's end
        self.replies = queue.Queue()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.replies.get(timeout=10)  # the attach command's own reply: the client is in

    def _read(self):
        block = None
        for line in self.client.stdout:
            now = time.monotonic()
            line = line.rstrip("\n")
            if line.startswith("%output "):
                _, pane, data = line.split(" ", 2)
                decoded = decode_control_output(data)
                if not self.frame_ends.get(pane):
                    self.first_frames[pane] = self.first_frames.get(pane, "") + decoded
                text = self.tails.get(pane, "") + decoded
                ends = text.count(END_FRAME)
                self.tails[pane] = text[-(len(END_FRAME) - 1):]
                if ends:
                    with self.lock:
                        self.frame_ends.setdefault(pane, []).extend([now] * ends)
                        self.lock.notify_all()
            elif line.startswith("%begin"):
                block = []
            elif line.startswith(("%end", "%error")) and block is not None:
                self.replies.put(block)
                block = None
            elif block is not None:
                block.append(line)

    def command(self, line):
        self.client.stdin.write(line + "\n")
        self.client.stdin.flush()
        return self.replies.get(timeout=10)

    def frames(self, pane):
        with self.lock:
            return list(self.frame_ends.get(pane, []))

    def wait_for_frame(self, pane, after_count, timeout=5.0):
        """The arrival time of frame number after_count + 1 of the pane, or None."""
        deadline = time.monotonic() + timeout
        with self.lock:
            while len(self.frame_ends.get(pane, [])) <= after_count:
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.lock.wait(left)
            return self.frame_ends[pane][after_count]

    def wait_until_still(self, pane, quiet=0.2, timeout=5.0):
        deadline = time.monotonic() + timeout
        count = len(self.frames(pane))
        while time.monotonic() < deadline:
            time.sleep(quiet)
            now = len(self.frames(pane))
            if now == count:
                return
            count = now

    def new_window(self, command, folder):
        """Starts the command in a new window; its pane, its pid and the time of its exec."""
        stamped, stamp = exec_stamped(command, folder)
        quoted = " ".join("'" + part.replace("'", "'\\''") + "'" for part in stamped)
        reply = self.command("new-window -P -F '#{pane_id} #{pane_pid}' "
                             "-e TEXTZINE_DISPLAY=terminal -e COLORTERM=truecolor " + quoted)
        pane, pid = reply[0].split()
        return pane, int(pid), read_stamp(stamp)

    def close(self):
        try:
            self.client.stdin.close()
        except OSError:
            pass
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], env=self.env,
                       stderr=subprocess.DEVNULL)
        self.client.wait(timeout=10)


def tmux_environment():
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "TMUX", "TMUX_PANE"):
        env.pop(name, None)
    return env


def tmux_keys(tmux, pane, keys):
    """Sends each key and times it to the end of the frame that answers it."""
    latencies = []
    for key in keys:
        before = len(tmux.frames(pane))
        sent = time.monotonic()
        tmux.command(f"send-keys -t {pane} {key}")
        shown = tmux.wait_for_frame(pane, before, timeout=2.0)
        latencies.append(-1 if shown is None else 1e3 * (shown - sent))
        tmux.wait_until_still(pane, quiet=0.06)
    return latencies


TMUX_KEY_NAMES = {"Next": "NPage", "Prior": "PPage", "Return": "Enter"}


# A program that does nothing but end a frame at once: its launch is what the method itself
# costs (the shell's start, tmux reading the pane and reporting it, this script reading that).
FLOOR_COMMAND = ["/bin/sh", "-c", 'printf "\\033[?2026l"; exec sleep 60']


# A launch in a pane takes a few milliseconds, and one of them can catch tmux or the scheduler
# busy; each run takes the median of this many, the floor's and the reader's in turn.
LAUNCHES_PER_RUN = 7


def terminal_launch(tmux, command, workdir):
    """Launches the command in a new pane; its pane, its pid and the ms to its first frame."""
    pane, pid, started = tmux.new_window(command, workdir)
    first = tmux.wait_for_frame(pane, 0)
    return pane, pid, None if first is None else 1e3 * (first - started)


def floor_launches(tmux, command, workdir):
    _, pid, launch_ms = terminal_launch(tmux, command, workdir)
    os.kill(pid, signal.SIGTERM)
    return [] if launch_ms is None else [launch_ms]


def terminal_run(args, workdir):
    tmux = Tmux(workdir, tmux_environment())
    try:
        floors, launches, frame_floors = [], [], []
        for launch in range(LAUNCHES_PER_RUN):
            floors += floor_launches(tmux, FLOOR_COMMAND, workdir)
            pane, pid, launch_ms = terminal_launch(tmux, [args.reader, "menu"], workdir)
            if launch_ms is None:
                raise RuntimeError("the reader wrote no frame to tmux")
            launches.append(launch_ms)
            tmux.wait_until_still(pane)
            if launch == 0:
                # The bytes tmux has to take in for the reader's first frame: a shell that only
                # prints the same shows what tmux and the measuring make of them.
                frame = os.path.join(workdir, "first-frame")
                with open(frame, "w", encoding="utf-8") as f:
                    f.write(tmux.first_frames[pane])
                frame_floor = ["/bin/sh", "-c", 'cat "$0"; exec sleep 60', frame]
            frame_floors += floor_launches(tmux, frame_floor, workdir)
            if launch < LAUNCHES_PER_RUN - 1:
                os.kill(pid, signal.SIGTERM)
        result = {"launch_ms": statistics.median(launches)}
        if floors:
            result["launch_floor_ms"] = statistics.median(floors)
        if frame_floors:
            result["launch_frame_floor_ms"] = statistics.median(frame_floors)
        result["idle_menu"] = idle(pid)
        position = MenuPosition()
        keys = menu_keys_for(KEYS_PER_RUN)
        result["keys_menu"] = key_statistics(tmux_keys(tmux, pane, keys))
        for key in keys:
            position.press(key)
        path = position.keys_to(*args.article) + ["Return"]
        tmux_keys(tmux, pane, [TMUX_KEY_NAMES.get(k, k) for k in path])
        tmux.wait_until_still(pane)
        result["idle_viewer"] = idle(pid)
        viewer = [TMUX_KEY_NAMES[VIEWER_KEYS[i % 2]] for i in range(KEYS_PER_RUN)]
        result["keys_viewer"] = key_statistics(tmux_keys(tmux, pane, viewer))
        result["memory"] = memory(pid)
        os.kill(pid, signal.SIGTERM)
        return result
    finally:
        tmux.close()


def terminal_intro_run(args, workdir):
    tmux = Tmux(workdir, tmux_environment())
    try:
        pane, pid, _ = tmux.new_window([args.reader], workdir)
        tmux.wait_for_frame(pane, 0)
        cpu0 = (time.monotonic(), *counters(pid))
        # The reveal ends when the frames stop: the intro then waits for a key.
        count = 0
        while True:
            time.sleep(0.8)
            now = len(tmux.frames(pane))
            if now == count and now >= INTRO_BLOCKS // 2:
                break
            count = now
        cpu1 = (time.monotonic(), *counters(pid))
        times = tmux.frames(pane)
        result = frame_statistics(times) or {}
        # The counters were read at the first frame and 0.8 s after the last.
        reveal = times[-1] - cpu0[0] if times else 0
        if reveal > 0:
            result["cpu_percent"] = 100 * (cpu1[1] - cpu0[1]) / reveal
        os.kill(pid, signal.SIGTERM)
    finally:
        tmux.close()
    direct = frame_statistics(pty_intro_frames(args.reader, workdir)) or {}
    result["pty"] = {key: direct[key] for key in ("mean_interval_ms", "max_deviation_ms")
                     if key in direct}
    return result


def pty_intro_frames(reader, workdir):
    """The ends of the intro's frames as the reader writes them to a pseudo-terminal of this
    script's own, with no terminal program in between: what the reader's pace is by itself."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    env = dict(tmux_environment(), TEXTZINE_DISPLAY="terminal", COLORTERM="truecolor",
               TERM="xterm-256color")
    process = subprocess.Popen([reader], stdin=slave, stdout=slave, stderr=slave, env=env,
                               cwd=workdir, start_new_session=True)
    os.close(slave)
    ends = []
    tail = b""
    end_frame = END_FRAME.encode()
    try:
        while True:
            quiet = 0.8 if len(ends) >= INTRO_BLOCKS // 2 else 10.0
            ready, _, _ = select.select([master], [], [], quiet)
            if not ready:
                break
            try:
                data = os.read(master, 1 << 16)
            except OSError:
                break
            now = time.monotonic()
            text = tail + data
            ends.extend([now] * text.count(end_frame))
            tail = text[-(len(end_frame) - 1):]
    finally:
        process.kill()
        process.wait()
        os.close(master)
    return ends


# ---------------------------------------------------------------------------------------------
# the emulator

EMULATOR_CONFIG = """[sdl]
fullscreen=false
output=surface

[autoexec]
"""


def emulator_run(args, workdir):
    home = tempfile.mkdtemp(prefix="emulator-home-", dir=workdir)
    config = os.path.join(home, "emulator.conf")
    with open(config, "w") as f:
        f.write(EMULATOR_CONFIG)
    server = Xvfb()
    try:
        probe = Probe(args.probe, server.display)
        env = dict(os.environ, DISPLAY=server.display, HOME=home)
        emulator, launch_ms, poll_ms = launch_under_x(probe, [args.emulator, "-conf", config],
                                                      env, home)
        try:
            result = {"launch_ms": launch_ms, "poll_ms": poll_ms}
            settle(2.0)  # the welcome text, then the prompt
            result["idle_menu"] = idle(emulator.pid)
            # A letter, then Backspace, at the prompt. The cursor blinks by itself, so each key
            # is typed just after a blink.
            keys = probe.run("keys", "--keys", "a,BackSpace", "--count", str(KEYS_PER_RUN),
                             "--after-change", "--settle", "40")
            result["keys_menu"] = key_statistics(keys["latencies_ms"])
            result["keys_method"] = keys["method"]
            result["keys_resolution_ms"] = keys["resolution_ms"]
            result["memory"] = memory(emulator.pid)
            return result
        finally:
            emulator.kill()
            emulator.wait()
    finally:
        server.stop()
        shutil.rmtree(home, ignore_errors=True)


# ---------------------------------------------------------------------------------------------


def machine():
    model = ""
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    with open("/proc/meminfo") as f:
        mem_kib = int(f.readline().split()[1])
    return {
        "cpu": model,
        "cores": os.cpu_count(),
        "memory_gib": round(mem_kib / 2**20, 1),
        "kernel": platform.release(),
        "system": platform.freedesktop_os_release().get("PRETTY_NAME", "")
        if hasattr(platform, "freedesktop_os_release") else "",
        "gpu": "none" if not os.path.exists("/dev/dri") else "present",
    }


def repeat(name, runs, measure, args, workdir):
    results = []
    for n in range(runs):
        log(f"  {name}: run {n + 1} of {runs}")
        try:
            results.append(measure(args, workdir))
        except Exception as error:  # one failed run must not lose the others
            log(f"  {name}: run {n + 1} failed: {error}")
    return {"median": medians(results), "runs": results}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--reader", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--xvfb", required=True, help="textzine-xvfb, to start the X servers")
    parser.add_argument("--emulator", default="")
    parser.add_argument("--article", required=True, help="section,entry of the largest article")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--only", default="window,window_intro,terminal,terminal_intro,emulator")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    args.article = tuple(int(v) for v in args.article.split(","))
    Xvfb.tool = args.xvfb

    measurements = [("window", window_run), ("window_intro", window_intro_run),
                    ("terminal", terminal_run), ("terminal_intro", terminal_intro_run)]
    if args.emulator:
        measurements.append(("emulator", emulator_run))
    wanted = args.only.split(",")
    # Other work on the machine shows in the figures, so its load goes with them.
    report = {"machine": machine(), "load": {"start": os.getloadavg()[0]}}
    with tempfile.TemporaryDirectory(prefix="textzine-bench-") as workdir:
        for name, measure in measurements:
            if name in wanted:
                report[name] = repeat(name, args.runs, measure, args, workdir)
    report["load"]["end"] = os.getloadavg()[0]
    with open(args.out, "w") as f:
        json.dump(report, f, indent=1)


if __name__ == "__main__":
    main()
