"""Benchmark of importing a dropped file in the desktop host, against picking it.

  drop      an hour of stereo 16-bit 44.1 kHz WAV (635 MB, made with sox) dragged
            from another program onto the window through the X server's drag and
            drop (tests/host/drag_source.cpp): button released → its clip drawn
  chooser   the same file picked in the web view's file chooser (Import Audio,
            the path typed, Return): Return pressed → its clip drawn

Both run in the probe (the product's own shell, manifest and callbacks plus a
line protocol for evaluating scripts in the page), each round in a fresh window,
the two kinds interleaved. "Drawn" is the animation frame after the first clip
element appears, on the wall clock the script shares with the page.

    host_drop_bench.py --probe build/tests/host/tembrel_probe \
                       --file-manager build/tests/host/tembrel_fake_file_manager \
                       --drag-source build/tests/host/tembrel_drag_source [--rounds N]

Appends its rows to $TEMBREL_BENCH_ROWS when that is set; never fails on a figure.
"""

import argparse
import json
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests/host/integration"))
from harness import Host, Session  # noqa: E402
from host_bench import ENGINE, append_rows, row  # noqa: E402

SECONDS = 3600
WAIT_MS = 600_000

# Notes when the file reaches the page (the drop event, or the picker's change) and when its
# clip is first drawn, both on the wall clock.
WATCH_JS = """const now = () => performance.timeOrigin + performance.now();
window.__bench = { arrived: null, drawn: null };
addEventListener('drop', () => { __bench.arrived = now(); }, true);
document.getElementById('files').addEventListener('change', () => { __bench.arrived = now(); }, true);
const tracks = document.getElementById('tracks');
const seen = new MutationObserver(() => {
  if (!tracks.querySelector('.clip')) return;
  seen.disconnect();
  requestAnimationFrame(() => { __bench.drawn = now(); });
});
seen.observe(tracks, { childList: true, subtree: true });"""

DRAWN_JS = f"""const deadline = performance.now() + {WAIT_MS};
while (__bench.drawn === null) {{
  if (performance.now() > deadline) throw new Error('no clip within {WAIT_MS // 1000} s: ' + document.getElementById('status').textContent);
  await new Promise((resolve) => setTimeout(resolve, 20));
}}
return __bench;"""


def fresh_host(session, probe):
    host = Host(session, probe)
    host.wait_until("window.QRVL !== undefined && window.__qrvlAudio !== undefined")
    host.eval(WATCH_JS)
    return host


def drop_round(session, args, wav):
    host = fresh_host(session, args.probe)
    try:
        released = []
        session.drag(host, args.drag_source, wav.as_uri(), on_release=lambda: released.append(time.time() * 1000))
        times = host.eval(DRAWN_JS, timeout=WAIT_MS / 1000 + 60)
        return {"total": times["drawn"] - released[0], "arrived": times["arrived"] - released[0]}
    finally:
        host.close()


def chooser_round(session, args, wav):
    host = fresh_host(session, args.probe)
    try:
        # A real click: the web view opens its chooser only for a user's gesture.
        x, y = host.eval(
            f"""const r = document.getElementById('import').getBoundingClientRect();
            const menuBar = {session.geometry(host.window())[1]} - innerHeight;
            return [Math.round(r.left + r.width / 2), Math.round(menuBar + r.top + r.height / 2)];"""
        )
        host.click(x, y)
        before = set(session.xdotool("search", "--onlyvisible", "--pid", str(host.proc.pid), "--name", ".").split())
        deadline = time.monotonic() + 60
        while True:
            # The chooser is another window of the host; X reports none of its mapping to us, so look every 50 ms.
            out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(host.proc.pid), "--name", "."],
                                 env=session.env(), capture_output=True, text=True).stdout.split()
            chooser = [w for w in out if w not in before and w != host.window()]
            if chooser:
                break
            if time.monotonic() > deadline:
                raise RuntimeError("no file chooser opened")
            time.sleep(0.05)
        session.xdotool("windowfocus", "--sync", chooser[0])
        session.xdotool("key", "--delay", "40", "ctrl+l")
        session.xdotool("type", "--delay", "10", str(wav))
        picked = time.time() * 1000
        session.xdotool("key", "Return")
        times = host.eval(DRAWN_JS, timeout=WAIT_MS / 1000 + 60)
        return {"total": times["drawn"] - picked, "arrived": times["arrived"] - picked}
    finally:
        host.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    parser.add_argument("--file-manager", required=True)
    parser.add_argument("--drag-source", required=True)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()

    print(f"Drop benchmark, {ENGINE} under Xvfb: an hour of stereo 44.1 kHz WAV, dropped against picked")
    try:
        session = Session(args.file_manager)
    except Exception as e:  # noqa: BLE001 - a benchmark that cannot run says why and lets the others go on
        print(f"  drop benchmark cannot run: {e}")
        return
    with tempfile.TemporaryDirectory(prefix="tembrel-drop-bench-") as folder:
        wav = Path(folder) / "hour.wav"
        try:
            subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", str(wav), "synth", str(SECONDS),
                            "sine", "440", "vol", "0.5"], check=True, capture_output=True)
            print(f"  {wav.name}: {wav.stat().st_size / 1e6:.0f} MB")
            rounds = {"drop": [], "chooser": []}
            kinds = {"drop": drop_round, "chooser": chooser_round}
            for n in range(1, args.rounds + 1):
                # Alternating order spreads the machine's changing load over both.
                for kind in (list(kinds) if n % 2 else list(reversed(kinds))):
                    rounds[kind].append(kinds[kind](session, args, wav))
                drop, chooser = rounds["drop"][-1], rounds["chooser"][-1]
                print(f"  round {n}  drop {drop['total']:7.0f} ms (file in the page after {drop['arrived']:6.0f})"
                      f"   chooser {chooser['total']:7.0f} ms (after {chooser['arrived']:6.0f})")
        except Exception as e:  # noqa: BLE001 - as above
            print(f"  drop benchmark could not run: {e}")
            return
        finally:
            session.close()
    median = {kind: {key: statistics.median(r[key] for r in values) for key in ("total", "arrived")}
              for kind, values in rounds.items()}
    drop, chooser = median["drop"], median["chooser"]
    print(f"  median of {args.rounds}:")
    print(f"    until the clip is drawn  drop {drop['total']:7.0f} ms  chooser {chooser['total']:7.0f} ms  "
          f"ratio {drop['total'] / chooser['total']:5.2f}x  (goal ≤ 1.2x)")
    print(f"    until the file is in the page  drop {drop['arrived']:7.0f} ms  chooser {chooser['arrived']:7.0f} ms")
    append_rows([row(f"import of a dropped one-hour WAV until its clip is drawn (median of {args.rounds})",
                     drop["total"], chooser["total"], "the same file picked in the file chooser", "ms",
                     "≤ 1.2× the chooser")])


if __name__ == "__main__":
    main()
