"""Benchmark of playing in the desktop host: how evenly the playhead moves.

  frames   8 tracks of 60 s clips at 80 px/s in the default 1450×900 window,
           playing from a PulseAudio server of its own: the intervals between
           the page's animation frames (the frame step moves the clock, the
           meters and the play lines in each), and between the moments the
           screen's pixels change (a strip across the ruler, where the play
           line's marker moves, and the meters, read from the X server every
           2 ms), median and 95th percentile, beside the same window's idle
           frame interval
  stop     Stop at an arbitrary moment: how much audio the next Play repeats,
           since the playhead stays where the last frame put it (the context
           time at Stop less the context time the last frame step read)

The host is the probe (the product's own shell, manifest and callbacks plus a
line protocol for evaluating scripts in the page).

    host_play_bench.py --probe build/tests/host/tembrel_probe \
                       --file-manager build/tests/host/tembrel_fake_file_manager [--seconds S] [--rounds N]

Appends its rows to $TEMBREL_BENCH_ROWS when that is set; never fails on a figure.
"""

import argparse
import random
import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests/host/integration"))
from harness import Host, Session, SoundServer  # noqa: E402
from host_bench import ENGINE, append_rows, row  # noqa: E402

sys.path.insert(0, str(Path(__file__).resolve().parent / "host"))
from screen import Screen  # noqa: E402

TRACKS = 8
# Eight stereo clips of 60 s whose level swells and fades, so the meters move; drawn at 80 px/s.
SETUP_JS = f"""const rate = 44100;
const records = [];
for (let t = 0; t < {TRACKS}; t++) {{
  const buffer = new AudioBuffer({{ length: 60 * rate, numberOfChannels: 2, sampleRate: rate }});
  for (let c = 0; c < 2; c++) {{
    const data = buffer.getChannelData(c);
    for (let i = 0; i < data.length; i++) data[i] = Math.sin(i * 0.01 * (t + 1)) * (0.1 + 0.5 * Math.abs(Math.sin(i / 20000)));
  }}
  records.push({{ name: `clip ${{t + 1}}`, buffer }});
}}
__qrvlAudio.ingestBuffers(records);
__qrvlAudio.setZoom(80);
for (let i = 0; i < 30; i++) await new Promise(requestAnimationFrame);
return true;"""

IDLE_JS = """const intervals = [];
let last = await new Promise(requestAnimationFrame);
for (let i = 0; i < 60; i++) { const now = await new Promise(requestAnimationFrame); intervals.push(now - last); last = now; }
return intervals;"""

# Plays from the start; a frame callback of ours, requested after the frame step's, notes each frame's time
# and the context time the frame step read (the same task, so the same value).
PLAY_JS = """window.__frames = [];
const step = (t) => {
  if (!__qrvlAudio.playing) return;
  __frames.push([t, __qrvlAudio.liveState().time]);
  requestAnimationFrame(step);
};
__qrvlAudio.play();
requestAnimationFrame(step);
return true;"""

STOP_JS = """const [, seen] = __frames[__frames.length - 1];
const now = __qrvlAudio.liveState().time;
__qrvlAudio.stop();
return { frames: __frames.map(([t]) => t), repeated: (now - seen) * 1000 };"""

REGIONS_JS = """const box = (id) => { const r = document.getElementById(id).getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; };
const bar = (id) => [...box(id).slice(0, 2), document.getElementById(id).parentElement.clientWidth, box(id)[3]];
return { ruler: box('rulerLane'), tracks: box('tracks'), meters: [bar('meterL'), bar('meterR')], innerHeight };"""


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, round(share * (len(ordered) - 1)))]


def screen_regions(session, host):
    """The ruler strip and the meter bars in root coordinates."""
    window = host.window()
    fields = dict(line.split("=", 1) for line in session.xdotool("getwindowgeometry", "--shell", window).split())
    page = host.eval(REGIONS_JS)
    x0, y0 = int(fields["X"]), int(fields["Y"]) + int(fields["HEIGHT"]) - page["innerHeight"]
    left, top, _, _ = page["ruler"]
    # The ruler lane is as long as the timeline; only the part inside the scroller is on screen.
    visible = int(page["tracks"][0] + page["tracks"][2] - left) - 20
    regions = [(x0 + int(left), y0 + int(top) + 2, visible, 3)]
    # A row through each meter's bar, from its fill's left edge.
    for left, top, width, height in page["meters"]:
        regions.append((x0 + int(left), y0 + int(top) + int(height) // 2, int(width), 1))
    return regions


def play_round(session, host, screen, regions, seconds):
    host.eval(PLAY_JS)
    started = time.monotonic()
    stop_at = started + seconds + random.uniform(0, 0.05)
    last = [screen.grab(*r) for r in regions]
    changes = []
    # The X server tells no client when another one's pixels change, so this looks every 2 ms.
    while time.monotonic() < stop_at:
        pixels = [screen.grab(*r) for r in regions]
        if pixels != last:
            changes.append(time.monotonic() * 1000)
            last = pixels
        time.sleep(0.002)
    out = host.eval(STOP_JS)
    # The first frames after Play build the graph and warm up; they are not counted.
    frames = out["frames"][10:]
    screen_changes = [c for c in changes if c > (started + 0.2) * 1000]
    return {"page": [b - a for a, b in zip(frames, frames[1:])],
            "screen": [b - a for a, b in zip(screen_changes, screen_changes[1:])],
            "repeated": out["repeated"]}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    parser.add_argument("--file-manager", required=True)
    parser.add_argument("--seconds", type=float, default=6)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()

    print(f"Playing benchmark, {ENGINE} under Xvfb, {TRACKS} tracks, from a PulseAudio server of its own")
    try:
        session = Session(args.file_manager)
        sound = SoundServer(session.root)
    except Exception as e:  # noqa: BLE001 - a benchmark that cannot run says why and lets the others go on
        print(f"  playing benchmark cannot run: {e}")
        return
    page, seen, repeated, idle = [], [], [], []
    try:
        host = Host(session, args.probe, env=sound.env())
        screen = Screen(session.display)
        try:
            host.wait_until("window.QRVL !== undefined && window.__qrvlAudio !== undefined")
            host.eval(SETUP_JS, timeout=120)
            regions = screen_regions(session, host)
            for n in range(1, args.rounds + 1):
                idle += host.eval(IDLE_JS)
                # Rewind: each round plays the same stretch from the start.
                host.eval("document.getElementById('rewind').click(); return true;")
                r = play_round(session, host, screen, regions, args.seconds)
                page += r["page"]
                seen += r["screen"]
                repeated.append(r["repeated"])
                print(f"  round {n}  page frames {statistics.median(r['page']):5.1f} ms (95th percentile "
                      f"{percentile(r['page'], 0.95):5.1f})  screen {statistics.median(r['screen']):5.1f} ms "
                      f"({percentile(r['screen'], 0.95):5.1f})  Stop→Play repeats {r['repeated']:5.1f} ms")
        finally:
            screen.close()
            host.close()
    except Exception as e:  # noqa: BLE001 - as above
        print(f"  playing benchmark could not run: {e}")
        return
    finally:
        sound.close()
        session.close()
    idle_median = statistics.median(idle)
    figures = {
        "page frames": (statistics.median(page), percentile(page, 0.95)),
        "screen changes": (statistics.median(seen), percentile(seen, 0.95)),
    }
    print(f"  all rounds: idle frames {idle_median:5.1f} ms; " + "; ".join(
        f"{name} median {m:5.1f} ms, 95th percentile {p:5.1f} ms" for name, (m, p) in figures.items())
        + f"; Stop→Play repeats {statistics.median(repeated):5.1f} ms (median of {args.rounds})")
    of = f"{TRACKS} tracks playing, {args.rounds} × {args.seconds:g} s"
    idle_name = "an idle frame of the same window"
    append_rows([
        row(f"playing: interval of the page's frames, median ({of})", figures["page frames"][0], idle_median,
            idle_name, "ms", "≤ 33 ms"),
        row(f"playing: interval of the page's frames, 95th percentile ({of})", figures["page frames"][1],
            idle_median, idle_name, "ms", "≤ 33 ms"),
        row(f"playing: interval of the screen's changes, median ({of})", figures["screen changes"][0], idle_median,
            idle_name, "ms", "≤ 33 ms"),
        row(f"playing: interval of the screen's changes, 95th percentile ({of})", figures["screen changes"][1],
            idle_median, idle_name, "ms", "≤ 33 ms"),
        row(f"Stop then Play: audio heard again (median of {args.rounds})", statistics.median(repeated), None, "",
            "ms"),
    ])


if __name__ == "__main__":
    main()
