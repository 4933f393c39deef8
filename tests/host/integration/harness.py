"""Drives the real host under a virtual display.

Each session has its own Xvfb and its own session bus with a stand-in file
manager, and no sound server unless a test starts its own (SoundServer);
each host has a temporary HOME and a fake `xdg-open` that reports what it
was asked to open through a FIFO, so tests wait for the event itself. The host is either the product binary (driven only from
outside, with xdotool) or the probe (the same shell and callbacks, which
can also evaluate checks in the page).
"""

import argparse
import json
import os
import queue
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from pathlib import Path

TIMEOUT = 60
TITLE = "QRVL Tembrel"
# GTK names the program's other windows (its menus) after the program name.
PROGRAM_NAME = "com.quorvel.tembrel"


def run_suite(module, *required, optional=None):
    """Parses a suite's own options (`--name` values; `optional` maps each optional one to its default) into
    `module.ARGS` and runs its tests with the rest of the command line, which unittest reads."""
    parser = argparse.ArgumentParser()
    for name in required:
        parser.add_argument(name, required=True)
    for name, default in (optional or {}).items():
        parser.add_argument(name, default=default)
    module.ARGS, rest = parser.parse_known_args()
    unittest.main(module=module, argv=[sys.argv[0], *rest], verbosity=2)


def read_line(stream, timeout):
    """One line from a pipe, or None when nothing comes in time."""
    lines = queue.Queue()
    threading.Thread(target=lambda: lines.put(stream.readline()), daemon=True).start()
    try:
        return lines.get(timeout=timeout)
    except queue.Empty:
        return None


def pump(lines, source):
    """Feeds the lines of a stream (or of a FIFO, reopened after each writer) into a queue."""

    def run():
        while True:
            with open(source, "rb") if isinstance(source, Path) else source as stream:
                for line in stream:
                    lines.put(line.decode().rstrip("\n"))
            if not isinstance(source, Path):
                return

    threading.Thread(target=run, daemon=True).start()


def take(lines, what, timeout=TIMEOUT):
    try:
        return lines.get(timeout=timeout)
    except queue.Empty:
        raise AssertionError(f"nothing {what} within {timeout} s") from None


def drained(lines):
    out = []
    while not lines.empty():
        out.append(lines.get_nowait())
    return out


def process_tree(root):
    """The pid and every live descendant of it, with their command names."""
    children = {}
    for stat in Path("/proc").glob("[0-9]*/stat"):
        try:
            fields = stat.read_text().rsplit(")", 1)[1]
        except OSError:
            continue
        children.setdefault(int(fields.split()[1]), []).append(int(stat.parent.name))
    tree, todo = [], [root]
    while todo:
        pid = todo.pop()
        try:
            tree.append((pid, Path(f"/proc/{pid}/comm").read_text().strip()))
        except OSError:
            continue
        todo.extend(children.get(pid, []))
    return tree


def web_process_environment(host):
    """The environment of the host's web process, as /proc shows it."""
    for pid, name in process_tree(host.proc.pid):
        if name == "WebKitWebProces":  # the kernel keeps 15 characters of the name
            entries = Path(f"/proc/{pid}/environ").read_bytes().split(b"\0")
            return dict(entry.decode().split("=", 1) for entry in entries if b"=" in entry)
    raise AssertionError("the host has no web process")


class Session:
    """A display, a session bus and a file manager, shared by several hosts."""

    def __init__(self, fake_file_manager):
        self.root = Path(tempfile.mkdtemp(prefix="tembrel-it-"))
        self._procs = []
        self.display = self._start_display()
        self.bus = self._start_bus()
        fm = self._spawn([fake_file_manager], env=self.env())
        if read_line(fm.stdout, TIMEOUT) != b"ready\n":
            raise RuntimeError("the stand-in file manager did not start")
        self.revealed = queue.Queue()
        pump(self.revealed, fm.stdout)

    def _spawn(self, argv, **kw):
        proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, **kw)
        self._procs.append(proc)
        return proc

    def _start_display(self):
        r, w = os.pipe()
        self._spawn(["Xvfb", "-displayfd", str(w), "-screen", "0", "1920x1200x24", "-nolisten", "tcp"], pass_fds=(w,))
        os.close(w)
        with os.fdopen(r, "rb") as displayfd:
            number = read_line(displayfd, TIMEOUT)
        if not number:
            raise RuntimeError("Xvfb did not start")
        return ":" + number.decode().strip()

    def _start_bus(self):
        bus = self._spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"])
        address = read_line(bus.stdout, TIMEOUT)
        if not address:
            raise RuntimeError("dbus-daemon did not start")
        return address.decode().strip()

    def env(self, **extra):
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "DISPLAY": self.display,
            "DBUS_SESSION_BUS_ADDRESS": self.bus,
            "GTK_A11Y": "none",
            "NO_AT_BRIDGE": "1",
            "LANG": "C.UTF-8",
            # One GStreamer registry for every host of the run.
            "XDG_CACHE_HOME": str(self.root / "cache"),
            # No sound server but one a test starts itself: never the desktop's own.
            "PULSE_SERVER": f"unix:{self.root / 'no-sound-server'}",
        }
        env.update(extra)
        return env

    def xdotool(self, *args):
        out = subprocess.run(["xdotool", *args], env=self.env(), capture_output=True, timeout=TIMEOUT, check=True)
        return out.stdout.decode()

    def geometry(self, window):
        shell = dict(line.split("=", 1) for line in self.xdotool("getwindowgeometry", "--shell", window).split())
        return int(shell["WIDTH"]), int(shell["HEIGHT"])

    def wait_for_geometry(self, window, size):
        """Waits for the window to take a size. X sends the host's own
        resizes as no event a client of ours could await, so this looks
        every 50 ms until the deadline."""
        deadline = time.monotonic() + TIMEOUT
        while self.geometry(window) != size:
            if time.monotonic() > deadline:
                raise AssertionError(f"window {window} is {self.geometry(window)}, not {size}")
            time.sleep(0.05)

    def xprop(self, window, *props):
        out = subprocess.run(["xprop", "-id", window, *props], env=self.env(), capture_output=True, timeout=TIMEOUT)
        return out.stdout.decode()

    def drag(self, host, drag_source, *offer, on_release=None):
        """Drags what `drag_source` (tests/host/drag_source.cpp) offers from its own window onto the
        middle of the host's page, at (700, 450) on the screen, and drops it there; returns what the
        helper said as the drag ended ("ended", or "cancelled" and "ended"). The host is a probe;
        `on_release` is called just before the button is let go."""
        source = subprocess.Popen([drag_source, *offer], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=self.env())
        try:
            said = queue.Queue()
            pump(said, source.stdout)
            if take(said, "from the drag source") != "ready":
                raise AssertionError("the drag source did not start")
            host.eval("""window.__dragOver = 0;
                if (!window.__countsDragOver) addEventListener('dragover', () => __dragOver++, true);
                window.__countsDragOver = true;""")
            window = self.xdotool("search", "--sync", "--onlyvisible", "--pid", str(source.pid), "--name", "drag source")
            self.xdotool("windowmove", "--sync", window.split()[0], "1600", "100")
            self.xdotool("mousemove", "--sync", "1680", "180", "mousedown", "1")
            for x, y in [(1660, 185), (1500, 300), (700, 450)]:
                self.xdotool("mousemove", "--sync", str(x), str(y))
            # The page hears of the drag as the pointer moves over it; a drop sooner would miss.
            for step in range(200):
                if host.eval("return __dragOver > 0;"):
                    break
                self.xdotool("mousemove", "--sync", str(701 - step % 2), "450")
            # The wiggle may have stopped a pixel off; the drop lands where promised.
            self.xdotool("mousemove", "--sync", "700", "450")
            if on_release:
                on_release()
            self.xdotool("mouseup", "1")
            outcome = [take(said, "from the drag source")]
            if outcome[0] == "cancelled":
                outcome.append(take(said, "from the drag source"))
            return outcome
        finally:
            source.terminate()
            source.wait(timeout=TIMEOUT)
            source.stdout.close()

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", str(path)], env=self.env(), timeout=TIMEOUT, check=True)

    def next_revealed(self):
        """The next URI the file manager was asked to show."""
        return take(self.revealed, "revealed")

    def close(self):
        for proc in reversed(self._procs):
            proc.terminate()
            proc.wait(timeout=TIMEOUT)
            proc.stdout.close()
        shutil.rmtree(self.root, ignore_errors=True)


# The moments of a take on the page's clock, into window.__take: Record pressed (`pressed`), the
# page saying it records (`started`), Stop pressed (`stopped`).
TAKE_CLOCK_JS = """window.__take = {};
const status = document.getElementById('status');
new MutationObserver(() => {
  if (status.textContent === 'Recording microphone…') __take.started ??= performance.now();
}).observe(status, { childList: true, characterData: true, subtree: true });
document.getElementById('record').addEventListener('click', () => {
  __take[__take.started === undefined ? 'pressed' : 'stopped'] ??= performance.now();
}, true);"""


class SoundServer:
    """A PulseAudio server of our own standing for the desktop's: its default source is the
    monitor of a null sink into which a player feeds a known tone in real time, as a
    microphone delivers (a generated source would deliver at the reader's pace instead)."""

    # What the microphone hears: a tone of its own on each channel, at the server's rate.
    TONES_HZ = (440, 660)
    AMPLITUDE = 0.5
    RATE = 48000

    def __init__(self, root):
        self.dir = Path(root) / "sound"
        self.dir.mkdir()
        self.socket = self.dir / "native"
        self._procs = []
        self._server = None
        self.start()

    def start(self):
        """Starts the server (again, after stop) on the same socket, with its microphone's player."""
        self._server = self._spawn(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "--log-target=stderr",
             "--log-level=info",
             "-L", f"module-native-protocol-unix socket={self.socket} auth-anonymous=1",
             "-L", "module-null-sink sink_name=speakers"],
            stderr=subprocess.PIPE)
        said = queue.Queue()
        pump(said, self._server.stderr)
        while "Daemon startup complete" not in take(said, "from the sound server"):
            pass
        self.add_microphone("microphone", self.TONES_HZ)
        self.pactl("set-default-source", "microphone")
        self.pactl("set-default-sink", "speakers")

    def add_microphone(self, name, tones_hz):
        """A source `name` that hears one tone per channel at AMPLITUDE, played into it in real time."""
        self.pactl("load-module", "module-null-sink", f"sink_name={name}-air", f"rate={self.RATE}", f"channels={len(tones_hz)}")
        self.pactl("load-module", "module-remap-source", f"source_name={name}", f"master={name}-air.monitor",
                   f"channels={len(tones_hz)}")
        synth = self._spawn(
            ["sox", "-n", "-t", "raw", "-r", str(self.RATE), "-c", str(len(tones_hz)), "-e", "floating-point", "-b", "32",
             "-", "synth", "3600", *[x for hz in tones_hz for x in ("sine", str(hz))], "vol", str(self.AMPLITUDE)],
            stdout=subprocess.PIPE)
        # The player holds a second of the tone, so a busy machine never starves the microphone.
        self._spawn(["pacat", "--playback", f"--device={name}-air", f"--rate={self.RATE}", f"--channels={len(tones_hz)}",
                     "--format=float32le", "--latency-msec=1000"], stdin=synth.stdout)
        synth.stdout.close()

    def stop(self):
        """Stops the server as a service manager does (SIGTERM), and its player with it."""
        self._server.terminate()
        self._server.wait(timeout=TIMEOUT)
        for proc in self._procs:
            if proc is not self._server:
                proc.terminate()
                proc.wait(timeout=TIMEOUT)
        self._procs = []

    def env(self):
        return {"PULSE_SERVER": f"unix:{self.socket}", "HOME": str(self.dir)}

    def _spawn(self, argv, **kw):
        kw.setdefault("stdout", subprocess.DEVNULL)
        kw.setdefault("stderr", subprocess.DEVNULL)
        proc = subprocess.Popen(argv, env={"PATH": "/usr/bin:/bin", **self.env()}, **kw)
        self._procs.append(proc)
        return proc

    def pactl(self, *args):
        out = subprocess.run(["pactl", *args], env={"PATH": "/usr/bin:/bin", **self.env()}, capture_output=True,
                             timeout=TIMEOUT, check=True)
        return out.stdout.decode()

    def readers(self, source="microphone"):
        """The clients reading `source` now (a remap's own reading of its sink is the server's)."""
        index = next(line.split()[0] for line in self.pactl("list", "short", "sources").splitlines()
                     if line.split()[1] == source)
        return [line for line in self.pactl("list", "short", "source-outputs").splitlines()
                if line.split()[1] == index]

    def crash(self):
        """Ends the server at once, as a crash would."""
        self._server.kill()
        self._server.wait(timeout=TIMEOUT)

    def close(self):
        for proc in reversed(self._procs):
            proc.terminate()
            proc.wait(timeout=TIMEOUT)


class Host:
    """One running host process with its own HOME."""

    def __init__(self, session, binary, args=(), env=None):
        self.session = session
        self.home = Path(tempfile.mkdtemp(prefix="home-", dir=session.root))
        self.downloads = self.home / "Downloads"
        bin_dir = self.home.parent / (self.home.name + "-bin")
        bin_dir.mkdir()
        fifo = bin_dir / "opened"
        os.mkfifo(fifo)
        self.opened = queue.Queue()
        pump(self.opened, fifo)
        opener = bin_dir / "xdg-open"
        opener.write_text(f'#!/bin/sh\nprintf "%s\\n" "$*" > "{fifo}"\n')
        opener.chmod(0o755)
        environment = session.env(HOME=str(self.home), PATH=f"{bin_dir}:{os.environ.get('PATH', '/usr/bin:/bin')}")
        environment.update(env or {})
        self.proc = subprocess.Popen(
            [binary, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=environment
        )
        self._answers = queue.Queue()
        self._next_id = 0
        threading.Thread(target=self._read_answers, daemon=True).start()
        self._window = None

    def _read_answers(self):
        for line in self.proc.stdout:
            try:
                self._answers.put(json.loads(line))
            except ValueError:
                pass

    def window(self):
        """The id of the visible window titled "QRVL Tembrel", waiting until it is mapped."""
        if self._window is None:
            out = self.session.xdotool("search", "--sync", "--onlyvisible", "--pid", str(self.proc.pid), "--name", f"^{TITLE}$")
            self._window = out.split()[0]
        return self._window

    def focus(self):
        self.session.xdotool("windowfocus", "--sync", self.window())

    def key(self, *combos):
        """Key presses through the X server, as a user types them."""
        self.focus()
        self.session.xdotool("key", "--clearmodifiers", "--delay", "60", *combos)

    def click(self, x, y):
        """A click at window coordinates."""
        self.focus()
        # A synced move waits for the pointer to arrive, and one that is already there would wait
        # for xdotool's time-out: it is nudged aside first.
        self.session.xdotool("mousemove_relative", "--sync", "--", "1", "0",
                             "mousemove", "--window", self.window(), "--sync", str(x), str(y), "click", "1")

    def menus(self):
        """The left edges of the host's menus on screen (its windows named PROGRAM_NAME)."""
        out = subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid), "--name", f"^{re.escape(PROGRAM_NAME)}$",
             "getwindowgeometry", "--shell", "%@"],
            env=self.session.env(), capture_output=True, timeout=TIMEOUT,
        ).stdout.decode()
        windows = [dict(re.findall(r"^(\w+)=(-?\d+)$", block, re.M)) for block in out.split("SCREEN=")]
        return [int(w["X"]) for w in windows if "X" in w and w.get("WINDOW") != self.window()]

    def wait_for_menus(self, holds, failure):
        """Waits until `holds` is true of the menus' left edges. X reports no event a
        client could await for another client's window, so this looks every 50 ms."""
        deadline = time.monotonic() + TIMEOUT
        while not holds(self.menus()):
            if time.monotonic() > deadline:
                raise AssertionError(failure)
            time.sleep(0.05)

    def click_element(self, element_id):
        """A real click on a page element (probe only): its centre in CSS pixels, below the menu bar."""
        x, y = self.eval(
            f"""const r = document.getElementById({json.dumps(element_id)}).getBoundingClientRect();
            const menuBar = {self.session.geometry(self.window())[1]} - innerHeight;
            return [Math.round(r.left + r.width / 2), Math.round(menuBar + r.top + r.height / 2)];"""
        )
        self.click(x, y)

    def wait_for_menu(self, left, right):
        """Waits until a menu of the host is on screen with its left edge between `left` and `right`."""
        self.wait_for_menus(lambda edges: any(left <= x <= right for x in edges),
                            f"no menu opened between x={left} and x={right}")

    def choose(self, title_x, menu_left, menu_right, *item_keys):
        """Clicks a menu's title in the menu bar, waits for the menu to show, picks an
        item with keys and waits for the menu to go: keys typed while a menu opens or
        closes are lost."""
        self.click(title_x, 12)
        self.wait_for_menu(menu_left, menu_right)
        self.key(*item_keys)
        self.wait_for_menus(lambda edges: not edges, "the menu stayed open")

    def _ask(self, request, timeout):
        """Sends one probe request and returns its answer line."""
        self._next_id += 1
        self.proc.stdin.write((json.dumps({"id": self._next_id, **request}) + "\n").encode())
        self.proc.stdin.flush()
        while True:
            answer = self._answers.get(timeout=timeout)
            if answer.get("id") == self._next_id:
                return answer

    def eval(self, js, timeout=TIMEOUT):
        """Runs an async function body in the page (probe only) and returns its JSON result."""
        answer = self._ask({"js": js}, timeout)
        if "error" in answer:
            raise RuntimeError(f"page check failed: {answer['error']}\n{js}")
        return answer["ok"]

    def setting(self, name):
        """A property of the web view's WebKitSettings as the shell left it (probe only): an enumeration's nick."""
        answer = self._ask({"setting": name}, TIMEOUT)
        if "error" in answer:
            raise RuntimeError(answer["error"])
        return answer["ok"]

    def wait_until(self, condition_js, show_js="undefined", timeout_ms=20000):
        """Resolves once the JS expression holds, checked on each animation frame in the page;
        on time-out the error shows the value of `show_js`."""
        return self.eval(
            f"""const deadline = performance.now() + {timeout_ms};
            while (!({condition_js})) {{
              if (performance.now() > deadline) {{
                throw new Error('timed out waiting for: ' + {json.dumps(condition_js)} + ' (' + JSON.stringify({show_js}) + ')');
              }}
              await new Promise(requestAnimationFrame);
            }}
            return true;"""
        )

    def next_opened(self):
        """The arguments of the next xdg-open the host started."""
        return take(self.opened, "opened")

    def saved(self):
        if not self.downloads.exists():
            return []
        return sorted(p.name for p in self.downloads.iterdir())

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
        self.proc.wait(timeout=TIMEOUT)
        for stream in (self.proc.stdin, self.proc.stdout, self.proc.stderr):
            stream.close()
        return self.proc.returncode
