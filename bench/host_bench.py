"""Benchmarks of the desktop host, each figure beside its reference in the same run.

  start-up  spawn → the page's first contentful paint: the host with the editor
            against bench/host/bare_webview (a bare GTK4 + WebKitGTK 6.0 window
            showing a one-line page from its own URI scheme)
  memory    proportional set size of the process and all its descendants (the
            web, network and any other helper processes) 4 s after the page's
            load event, the same two programs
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
                  [--rounds N] [--only launch|save]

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
from harness import Host, Session  # noqa: E402

RENDERER_VARIABLES = (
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

def launch_round(session, binary, env):
    """One launch: spawn → first contentful paint (ms) and the memory 4 s after the load event."""
    spawned = time.time() * 1000
    host = Host(session, binary, env=env)
    tree = []
    try:
        page = host.eval(PAGE_TIMES_JS, timeout=120)
        time.sleep(max(0.0, (page["load"] / 1000 + SETTLE_S) - time.time()))
        tree = process_tree(host.proc.pid)
        memory = sample(tree)
    finally:
        host.close()
        wait_gone(tree)
    return {"navigation": page["navigation"] - spawned, "paint": page["paint"] - spawned, "settled": page["load"] + SETTLE_S * 1000 - spawned, **memory}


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


def startup_and_memory(session, args, env):
    sides = {"host": args.probe, "bare": args.bare}
    print("  warm-up round (not counted)")
    for binary in sides.values():
        launch_round(session, binary, env)
    rounds = {side: [] for side in sides}
    for n in range(1, args.rounds + 1):
        # Alternating order spreads the machine's changing load over both sides.
        order = list(sides) if n % 2 else list(reversed(sides))
        for side in order:
            rounds[side].append(launch_round(session, sides[side], env))
        host, bare = rounds["host"][-1], rounds["bare"][-1]
        print(f"  round {n}  host {host['paint']:6.0f} ms (navigation at {host['navigation']:5.0f}) {host['pss']:4.0f} MB PSS"
              f"   bare {bare['paint']:6.0f} ms (navigation at {bare['navigation']:5.0f}) {bare['pss']:4.0f} MB PSS")
    median = {side: {key: statistics.median(r[key] for r in rounds[side]) for key in ("navigation", "paint", "settled", "pss", "private")}
              for side in sides}
    host, bare = median["host"], median["bare"]
    print(f"  median of {args.rounds}:")
    print(f"    spawn → first contentful paint  host {host['paint']:6.0f} ms  bare {bare['paint']:6.0f} ms  "
          f"ratio {host['paint'] / bare['paint']:5.2f}x  (goal ≤ 1.1x)")
    print(f"      of which spawn → navigation start  host {host['navigation']:6.0f} ms  bare {bare['navigation']:6.0f} ms")
    print(f"    PSS {SETTLE_S} s after load            host {host['pss']:6.0f} MB  bare {bare['pss']:6.0f} MB  "
          f"difference {host['pss'] - bare['pss']:+5.0f} MB  (goal ≤ +50 MB)")
    print(f"    private memory (no shared pages) host {host['private']:6.0f} MB  bare {bare['private']:6.0f} MB  "
          f"difference {host['private'] - bare['private']:+5.0f} MB")
    print(f"    PSS by process, last round (MB): host: {breakdown(rounds['host'][-1])}")
    print(f"                                     bare: {breakdown(rounds['bare'][-1])}")
    if args.binary:
        check = fixed_time_sample(session, args.binary, env, host["settled"])
        print(f"    check: {Path(args.binary).name} itself, sampled {host['settled'] / 1000:.1f} s after spawn: "
              f"{check['pss']:.0f} MB PSS ({breakdown(check)})")
    reference = "bare GTK4 + WebKitGTK window"
    append_rows([
        row(f"start-up: spawn → first contentful paint (median of {args.rounds})", host["paint"], bare["paint"],
            reference, "ms", "≤ 1.1× the bare window"),
        row(f"memory: PSS with web processes, {SETTLE_S} s after load (median of {args.rounds})", host["pss"], bare["pss"],
            reference, "MB", "≤ the bare window + 50 MB"),
        row("memory: PSS above the bare window's", host["pss"] - bare["pss"], None, "", "MB", "≤ 50 MB"),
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
    parser.add_argument("--only", choices=("launch", "save"), help="run one of the two parts")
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
        parts = {"launch": startup_and_memory, "save": save}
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
