"""Benchmarks of the desktop host, each figure beside its reference in the same run.

  start-up  spawn → the editor's pixels on screen (a rectangle of the header, read from the X server every
            10 ms until it shows what it shows once settled), and spawn → the page's first contentful paint:
            the host with the policy it chooses and with WebKit's default, against bench/host/bare_webview
            (a bare GTK4 + WebKitGTK 6.0 window showing a one-line page from its own URI scheme, measured the
            same way) with WebKit's default and with the host's policy
  memory    proportional set size of the process and all its descendants (the
            web, network and any other helper processes) 4 s after the page's
            load event, the same programs
  frames    200 clips: frame time while the timeline scrolls 40 px a frame, and one zoom step, with the
            host's policy and with WebKit's default
  save      save_export of 100 MB through the real bridge (page → host →
            Downloads) against dd writing the same bytes, and against a bare
            POST of the same body to the page's scheme

The host is taken through the probe: the product's own shell, manifest and
callbacks plus a line protocol for evaluating scripts in the page. The bare
program speaks the same protocol, so both are timed by one script: the page's
Paint Timing entry, on the wall clock (performance.timeOrigin + startTime),
less the wall-clock time just before the process was spawned. As a check, the
product binary itself is sampled for memory once, at the offset from spawn where
the probe's rounds took theirs.

    host_bench.py --probe build/tests/host/tembrel_probe --binary build/tembrel \
                  --bare build/bench/host/bare_webview \
                  --file-manager build/tests/host/tembrel_fake_file_manager \
                  [--rounds N] [--only launch|frames|save]

Renderer settings (GSK_RENDERER, WEBKIT_DISABLE_COMPOSITING_MODE, …) are passed
from the caller's environment to both programs alike and printed. Appends its
rows to $TEMBREL_BENCH_ROWS when that is set; never fails on a figure.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests/host/integration"))
from harness import Host, Session, process_tree  # noqa: E402

sys.path.insert(0, str(Path(__file__).resolve().parent / "host"))
from screen import Screen, matches, settled  # noqa: E402

ACCELERATION_VARIABLE = "TEMBREL_HARDWARE_ACCELERATION"
RENDERER_VARIABLES = (
    ACCELERATION_VARIABLE,
    "GSK_RENDERER",
    "WEBKIT_DISABLE_COMPOSITING_MODE",
    "WEBKIT_DISABLE_DMABUF_RENDERER",
    "WEBKIT_SKIA_ENABLE_CPU_RENDERING",
    "LIBGL_ALWAYS_SOFTWARE",
)
SETTLE_S = 4
SAVE_MB = 100
SAVE_ROUNDS = 3

# Waits for the first contentful paint and the end of the load event; answers them and the navigation's
# start on the wall clock, in ms.
PAGE_TIMES_JS = """const deadline = performance.now() + 60000;
const paint = () => performance.getEntriesByName('first-contentful-paint')[0];
const navigation = () => performance.getEntriesByType('navigation')[0];
while (!paint() || !(navigation()?.loadEventEnd > 0)) {
  if (performance.now() > deadline) throw new Error('no first contentful paint and load within 60 s');
  await new Promise((resolve) => setTimeout(resolve, 10));
}
return { navigation: performance.timeOrigin, paint: performance.timeOrigin + paint().startTime,
         load: performance.timeOrigin + navigation().loadEventEnd };"""


def engine():
    out = subprocess.run(["pkg-config", "--modversion", "webkitgtk-6.0"], capture_output=True, text=True)
    return f"WebKitGTK {out.stdout.strip()}" if out.returncode == 0 else "WebKitGTK"


ENGINE = engine()


def append_rows(rows):
    path = os.environ.get("TEMBREL_BENCH_ROWS")
    if path:
        with open(path, "a", encoding="utf-8") as out:
            for row in rows:
                out.write(json.dumps(row, ensure_ascii=False) + "\n")


def row(figure, ours, reference, reference_name, unit, goal=""):
    return {"group": "Host", "figure": figure, "engine": ENGINE, "ours": round(ours, 1),
            "reference": None if reference is None else round(reference, 1), "referenceName": reference_name,
            "unit": unit, "goal": goal}


# ---- processes and memory ----------------------------------------------------------

def memory_kb(pid):
    """PSS and private memory of one process, in kB, from smaps_rollup."""
    fields = {}
    for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines()[1:]:
        key, value = line.split(":", 1)
        fields[key] = int(value.split()[0])
    return fields["Pss"], fields["Private_Clean"] + fields["Private_Dirty"]


def sample(tree):
    """Sums PSS and private memory over the tree (MB) and breaks PSS down by command name."""
    pss = private = 0
    by_name = {}
    for pid, name in tree:
        try:
            p, q = memory_kb(pid)
        except OSError:
            continue
        pss, private = pss + p, private + q
        by_name[name] = by_name.get(name, 0) + p
    return {"pss": pss / 1024, "private": private / 1024, "by_name": {n: kb / 1024 for n, kb in by_name.items()}}


def wait_gone(tree, timeout=30):
    """After a host closes, its helper processes end on their own; the next round starts once they have,
    so they neither compete with it nor share its pages. Nothing signals their end to a non-parent, so this
    looks every 50 ms."""
    deadline = time.monotonic() + timeout
    while any(Path(f"/proc/{pid}").exists() for pid, _ in tree) and time.monotonic() < deadline:
        time.sleep(0.05)


# ---- start-up and memory ---------------------------------------------------------

class Side:
    """One program as a launch round starts it, and the rectangle of its window that shows its page."""

    def __init__(self, name, binary, args=(), env=None, region=(0, 0, 0, 0)):
        self.name, self.binary, self.args, self.env, self.region = name, binary, list(args), env or {}, region
        self.reference = None  # that rectangle's pixels once the page has settled


def window_origin(session, pid):
    """The root coordinates of the process's mapped window."""
    window = session.xdotool("search", "--sync", "--onlyvisible", "--pid", str(pid)).split()[0]
    fields = dict(line.split("=", 1) for line in session.xdotool("getwindowgeometry", "--shell", window).split())
    return int(fields["X"]), int(fields["Y"])


def launch_round(session, screen, side, env):
    """One launch: spawn → the page's pixels on screen (ms, once a reference exists), spawn → first contentful
    paint (ms) and the memory 4 s after the load event. The first round of a side takes its reference."""
    screen.clear()
    spawned = time.time() * 1000
    started = time.monotonic()
    host = Host(session, side.binary, side.args, env={**env, **side.env})
    tree = []
    visible = None
    try:
        if side.reference:
            region, reference = side.reference
            # The X server tells no client when another one's pixels change, so this looks every 10 ms.
            while time.monotonic() - started < 120:
                if matches(screen.grab(*region), reference):
                    visible = (time.monotonic() - started) * 1000
                    break
                time.sleep(0.01)
        page = host.eval(PAGE_TIMES_JS, timeout=120)
        time.sleep(max(0.0, (page["load"] / 1000 + SETTLE_S) - time.time()))
        tree = process_tree(host.proc.pid)
        memory = sample(tree)
        if not side.reference:
            x, y = window_origin(session, host.proc.pid)
            region = (x + side.region[0], y + side.region[1], side.region[2], side.region[3])
            side.reference = (region, settled(screen, region))
    finally:
        host.close()
        wait_gone(tree)
    return {"visible": visible, "navigation": page["navigation"] - spawned, "paint": page["paint"] - spawned,
            "settled": page["load"] + SETTLE_S * 1000 - spawned, **memory}


def fixed_time_sample(session, binary, env, after_ms):
    """The memory of a program that cannot report its load, sampled at a given time after its spawn."""
    spawned = time.monotonic()
    host = Host(session, binary, env=env)
    tree = []
    try:
        host.window()
        time.sleep(max(0.0, spawned + after_ms / 1000 - time.monotonic()))
        tree = process_tree(host.proc.pid)
        return sample(tree)
    finally:
        host.close()
        wait_gone(tree)


def breakdown(memory):
    return ", ".join(f"{name} {mb:.0f}" for name, mb in sorted(memory["by_name"].items(), key=lambda kv: -kv[1]))


def chosen_policy(session, args, env):
    """The hardware-acceleration policy the host chooses here, as its web view's settings hold it."""
    host = Host(session, args.probe, env=env)
    try:
        host.eval("return true;")
        return host.setting("hardware-acceleration-policy")
    finally:
        host.close()


def startup_and_memory(session, args, env):
    policy = chosen_policy(session, args, env)
    print(f"  the host chose hardware-acceleration policy \"{policy}\"")
    # The brand (icon and name) in the editor's header; the bare page's one word.
    editor, bare_text = (16, 40, 260, 56), (4, 4, 48, 24)
    sides = [
        Side("host", args.probe, region=editor),
        Side("host, WebKit's default policy", args.probe, env={ACCELERATION_VARIABLE: "always"}, region=editor),
        Side("bare", args.bare, region=bare_text),
        Side(f"bare, policy {policy}", args.bare, ["--hardware-acceleration-policy", policy], region=bare_text),
    ]
    screen = Screen(session.display)
    try:
        print("  warm-up round, taking each window's settled pixels (not counted)")
        for side in sides:
            launch_round(session, screen, side, env)
        rounds = {side.name: [] for side in sides}
        for n in range(1, args.rounds + 1):
            # Alternating order spreads the machine's changing load over every side.
            for side in sides if n % 2 else list(reversed(sides)):
                rounds[side.name].append(launch_round(session, screen, side, env))
            print(f"  round {n}  " + "   ".join(
                f"{name}: visible {r[-1]['visible'] or float('nan'):6.0f} ms, {r[-1]['pss']:4.0f} MB" for name, r in rounds.items()))
    finally:
        screen.close()
    keys = ("visible", "navigation", "paint", "settled", "pss", "private")
    median = {name: {key: statistics.median(float("nan") if r[key] is None else r[key] for r in runs) for key in keys}
              for name, runs in rounds.items()}
    host, today, bare, bare_same = (median[side.name] for side in sides)
    print(f"  median of {args.rounds}:")
    for name, m in median.items():
        print(f"    {name:32} visible {m['visible']:6.0f} ms  first contentful paint {m['paint']:6.0f} ms  "
              f"PSS {m['pss']:5.0f} MB  private {m['private']:5.0f} MB")
    print(f"    spawn → editor visible on screen  ratio to bare {host['visible'] / bare['visible']:5.2f}x  (goal ≤ 1.5x); "
          f"with WebKit's default policy {today['visible'] / bare['visible']:5.2f}x")
    print(f"    spawn → first contentful paint    ratio to bare {host['paint'] / bare['paint']:5.2f}x  (goal ≤ 1.1x)")
    print(f"    PSS {SETTLE_S} s after load               host {host['pss'] - bare['pss']:+5.0f} MB against bare, "
          f"{host['pss'] - bare_same['pss']:+5.0f} MB against bare with policy {policy}  (goal ≤ +50 MB against bare)")
    for side in sides:
        print(f"    PSS by process, last round (MB), {side.name}: {breakdown(rounds[side.name][-1])}")
    if args.binary:
        check = fixed_time_sample(session, args.binary, env, host["settled"])
        print(f"    check: {Path(args.binary).name} itself, sampled {host['settled'] / 1000:.1f} s after spawn: "
              f"{check['pss']:.0f} MB PSS ({breakdown(check)})")
    reference = "bare GTK4 + WebKitGTK window"
    of = f"(median of {args.rounds})"
    append_rows([
        row(f"start-up: spawn → editor visible on screen, policy {policy} {of}", host["visible"], bare["visible"],
            reference, "ms", "≤ 1.5× the bare window"),
        row(f"start-up: spawn → editor visible on screen, WebKit's default policy {of}", today["visible"],
            bare["visible"], reference, "ms", "≤ 1.5× the bare window"),
        row(f"start-up: spawn → first contentful paint {of}", host["paint"], bare["paint"], reference, "ms",
            "≤ 1.1× the bare window"),
        row(f"memory: PSS with web processes, {SETTLE_S} s after load {of}", host["pss"], bare["pss"],
            reference, "MB", "≤ the bare window + 50 MB"),
        row(f"memory: PSS with web processes, {SETTLE_S} s after load {of}", host["pss"], bare_same["pss"],
            f"{reference}, policy {policy}", "MB"),
        row("memory: PSS above the bare window's", host["pss"] - bare["pss"], None, "", "MB", "≤ 50 MB"),
        row(f"memory: PSS with WebKit's default policy {of}", today["pss"], bare["pss"], reference, "MB"),
    ])


# ---- scrolling and zooming a full timeline -------------------------------------

CLIPS = 200
# 200 clips of one shared 60 s buffer, one a track: the timeline scrolled sideways 40 px each frame, painting
# the tiles that come near the view, then zoom steps in and out, each timed from the call until the frame that
# shows it has been produced (the task after the next animation frame). One track comes through ingestBuffers,
# the rest are copies of it rendered once: ingesting 200 buffers renders after each new track.
FRAMES_JS = f"""const rate = 44100;
const buffer = new AudioBuffer({{ length: 60 * rate, numberOfChannels: 1, sampleRate: rate }});
const data = buffer.getChannelData(0);
for (let i = 0; i < data.length; i++) data[i] = Math.sin(i * 0.05) * (0.2 + 0.7 * Math.abs(Math.sin(i / 30000)));
__qrvlAudio.ingestBuffers([{{ name: 'clip 1', buffer }}]);
const [first] = __qrvlAudio.tracks;
for (let i = 1; i < {CLIPS}; i++) {{
  __qrvlAudio.tracks.push({{ ...first, id: 1e6 + i, name: `Audio ${{i + 1}}`,
                            clips: [{{ ...first.clips[0], id: 2e6 + i, name: `clip ${{i + 1}}` }}] }});
}}
__qrvlAudio.setZoom(__qrvlAudio.zoom);
const frame = () => new Promise(requestAnimationFrame);
const produced = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
const tracks = document.getElementById('tracks');
for (let i = 0; i < 20; i++) await frame();
const scroll = [];
let last = await frame();
for (let i = 0; i < 80; i++) {{
  tracks.scrollLeft += 40;
  const now = await frame();
  scroll.push(now - last);
  last = now;
}}
tracks.scrollLeft = 0;
for (let i = 0; i < 20; i++) await frame();
const zoom = [];
for (let i = 0; i < 8; i++) {{
  const start = performance.now();
  __qrvlAudio.setZoom(__qrvlAudio.zoom * (i % 2 ? 1 / 1.5 : 1.5));
  await produced();
  zoom.push(performance.now() - start);
  for (let j = 0; j < 10; j++) await frame();
}}
let idle = [];
last = await frame();
for (let i = 0; i < 30; i++) {{ const now = await frame(); idle.push(now - last); last = now; }}
return {{ scroll, zoom, idle }};"""


def frames(session, args, env):
    figures = {}
    for name, extra in (("chosen policy", {}), ("WebKit's default policy", {ACCELERATION_VARIABLE: "always"})):
        host = Host(session, args.probe, env={**env, **extra})
        try:
            host.wait_until("window.QRVL !== undefined && window.__qrvlAudio !== undefined")
            figures[name] = host.eval(FRAMES_JS, timeout=600)
        finally:
            host.close()
    print(f"  {CLIPS} clips, the timeline scrolled 40 px a frame and zoomed one step at a time")
    for name, f in figures.items():
        print(f"    {name:24} scrolling {statistics.median(f['scroll']):6.1f} ms/frame (90th percentile "
              f"{statistics.quantiles(f['scroll'], n=10)[-1]:6.1f})  zoom step {statistics.median(f['zoom']):6.0f} ms  "
              f"idle frames {statistics.median(f['idle']):5.1f} ms")
    chosen, default = figures["chosen policy"], figures["WebKit's default policy"]
    append_rows([
        row(f"scrolling 40 px a frame, {CLIPS} clips (median frame)", statistics.median(chosen["scroll"]),
            statistics.median(chosen["idle"]), "an idle frame of the same page", "ms", "≤ 50 ms"),
        row(f"scrolling 40 px a frame, {CLIPS} clips, WebKit's default policy (median frame)",
            statistics.median(default["scroll"]), statistics.median(default["idle"]), "an idle frame of the same page",
            "ms", "≤ 50 ms"),
        row(f"one zoom step, {CLIPS} clips (median of 8)", statistics.median(chosen["zoom"]),
            statistics.median(default["zoom"]), "the same with WebKit's default policy", "ms", "≤ 200 ms"),
    ])


# ---- saving through the bridge ---------------------------------------------------

def save(session, args, env):
    host = Host(session, args.probe, env=env)
    try:
        timings = host.eval(
            f"""const bytes = new Uint8Array({SAVE_MB} * 1024 * 1024);
            for (let i = 0; i < bytes.length; i += 4096) bytes[i] = i & 255;
            const time = async (call) => {{ const t = performance.now(); await call(); return performance.now() - t; }};
            const name = {{ headers: {{ 'x-file-name': 'bench.bin' }} }};
            const save = [], bare = [];
            for (let round = 0; round < {SAVE_ROUNDS}; round++) {{
              save.push(await time(() => qrvlHost.invoke('save_export', bytes, name)));
              // Not a bridge path: the host answers 404 without reading the body.
              bare.push(await time(() => fetch('/bench-post', {{ method: 'POST', body: bytes }}).then((r) => r.text())));
            }}
            return {{ save, bare }};""",
            timeout=600,
        )
        source = host.downloads / "bench.bin"
        dd = []
        for _ in range(SAVE_ROUNDS):
            target = host.downloads / "dd.bin"
            t = time.perf_counter()
            subprocess.run(["dd", f"if={source}", f"of={target}", "bs=1M", "conv=fsync"], check=True, capture_output=True)
            dd.append((time.perf_counter() - t) * 1000)
            target.unlink()
    finally:
        host.close()

    best = {name: min(values) for name, values in (("save", timings["save"]), ("bare", timings["bare"]), ("dd", dd))}
    mb_s = SAVE_MB / (best["save"] / 1000)
    print(f"  save_export {SAVE_MB} MB (best of {SAVE_ROUNDS})")
    print(f"    through the bridge              {best['save']:8.0f} ms  {mb_s:7.0f} MB/s")
    print(f"    reference: dd of the same bytes {best['dd']:8.0f} ms  ratio {best['save'] / best['dd']:6.1f}x")
    print(f"    reference: bare scheme POST     {best['bare']:8.0f} ms  ratio {best['save'] / best['bare']:6.2f}x")
    figure = f"save_export {SAVE_MB} MB through the bridge (best of {SAVE_ROUNDS})"
    append_rows([
        row(figure, best["save"], best["dd"], "dd of the same bytes, with fsync", "ms"),
        row(figure, best["save"], best["bare"], "bare POST to the page's scheme", "ms"),
    ])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--file-manager", required=True)
    parser.add_argument("--binary", help="the product binary, sampled once as a check of the probe's memory")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--only", choices=("launch", "frames", "save"), help="run one of the parts")
    args = parser.parse_args()

    env = {name: os.environ[name] for name in RENDERER_VARIABLES if name in os.environ}
    settings = ", ".join(f"{name}={env.get(name, '(unset)')}" for name in RENDERER_VARIABLES)
    print(f"Host benchmarks, {ENGINE} under Xvfb; both programs run with {settings}")
    try:
        session = Session(args.file_manager)
    except Exception as e:  # noqa: BLE001 - a benchmark that cannot run says why and lets the others go on
        print(f"  host benchmarks cannot run: {e}")
        return
    try:
        parts = {"launch": startup_and_memory, "frames": frames, "save": save}
        for name, part in parts.items():
            if args.only in (None, name):
                try:
                    part(session, args, env)
                except Exception as e:  # noqa: BLE001 - as above, for each part
                    print(f"  {name} benchmark could not run: {e}")
    finally:
        session.close()


if __name__ == "__main__":
    main()
