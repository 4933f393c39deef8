"""Benchmark of recording in the desktop host, from a sound server of its own.

  start    Record clicked → "Recording microphone…" shown, against the time a
           plain client of the same server (parec) waits for its first bytes;
           also from a source that delivers a second at a time
  stop     Stop clicked → the take's clip drawn, for takes of 5 s and 60 s
  memory   PSS summed over the host's processes once a 60 s take is its clip (a
           garbage collection made sure of), less before Record, against the
           clip's decoded audio

The sound server is the test suite's (tests/host/integration/harness.py): a
PulseAudio server whose microphone hears a tone played into it in real time.
The host is the probe (the product's own shell, manifest and callbacks plus a
line protocol for evaluating scripts in the page), a fresh window each round.

    host_record_bench.py --probe build/tests/host/tembrel_probe \
                         --file-manager build/tests/host/tembrel_fake_file_manager [--rounds N]

Appends its rows to $TEMBREL_BENCH_ROWS when that is set; never fails on a figure.
"""

import argparse
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests/host/integration"))
from harness import TAKE_CLOCK_JS, Host, Session, SoundServer, process_tree  # noqa: E402
from host_bench import ENGINE, append_rows, row, sample  # noqa: E402

# The take's moments (TAKE_CLOCK_JS), and when its clip was drawn.
WATCH_JS = TAKE_CLOCK_JS + """
const tracks = document.getElementById('tracks');
const seen = new MutationObserver(() => {
  if (!tracks.querySelector('.clip')) return;
  seen.disconnect();
  requestAnimationFrame(() => { __take.drawn = performance.now(); });
});
seen.observe(tracks, { childList: true, subtree: true });"""

COLLECT_JS = """for (let round = 0; round < 50; round++) {
  Array.from({ length: 20 }, () => new Float32Array(1 << 20));
  await new Promise((resolve) => setTimeout(resolve, 0));
}"""


def first_bytes_ms(sound):
    """How long a plain client of the server waits for the microphone's first bytes."""
    started = time.monotonic()
    reader = subprocess.Popen(["parec", "--latency-msec=10"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              env={"PATH": "/usr/bin:/bin", **sound.env()})
    os.read(reader.stdout.fileno(), 1)
    waited = (time.monotonic() - started) * 1000
    reader.kill()
    reader.wait()
    reader.stdout.close()
    return waited


def take_round(session, sound, probe, seconds, measure_memory=False):
    host = Host(session, probe, env=sound.env())
    try:
        host.wait_until("window.QRVL !== undefined && window.__qrvlAudio !== undefined")
        host.eval(WATCH_JS)
        before = sample(process_tree(host.proc.pid))["pss"] if measure_memory else None
        host.click_element("record")
        host.wait_until("__take.started !== undefined", timeout_ms=60000)
        time.sleep(seconds)
        host.click_element("record")
        host.wait_until("__take.drawn !== undefined", timeout_ms=600000)
        times = host.eval("return __take;")
        out = {"start": times["started"] - times["pressed"], "stop": times["drawn"] - times["stopped"]}
        if measure_memory:
            host.eval(COLLECT_JS)
            time.sleep(2)
            out["memory"] = sample(process_tree(host.proc.pid))["pss"] - before
            out["decoded"] = host.eval("""const [clip] = __qrvlAudio.tracks.flatMap((t) => t.clips);
                return clip.buffer.length * clip.buffer.numberOfChannels * 4 / 1048576;""")
        return out
    finally:
        host.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    parser.add_argument("--file-manager", required=True)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()

    print(f"Recording benchmark, {ENGINE} under Xvfb, from a PulseAudio server of its own")
    try:
        session = Session(args.file_manager)
        sound = SoundServer(session.root)
    except Exception as e:  # noqa: BLE001 - a benchmark that cannot run says why and lets the others go on
        print(f"  recording benchmark cannot run: {e}")
        return
    try:
        short, reference = [], []
        for n in range(1, args.rounds + 1):
            reference.append(first_bytes_ms(sound))
            short.append(take_round(session, sound, args.probe, 5))
            print(f"  round {n}  start {short[-1]['start']:5.0f} ms (parec {reference[-1]:5.0f})"
                  f"  stop of 5 s → clip {short[-1]['stop']:5.0f} ms")
        # A source that hands over a second at a time, as the server's generated one does.
        sound.pactl("load-module", "module-sine-source", "source_name=blocks", f"rate={SoundServer.RATE}")
        sound.pactl("set-default-source", "blocks")
        blocks_reference = first_bytes_ms(sound)
        blocks = take_round(session, sound, args.probe, 5)
        print(f"  1 s blocks  start {blocks['start']:5.0f} ms (parec {blocks_reference:5.0f})")
        sound.pactl("set-default-source", "microphone")
        long = take_round(session, sound, args.probe, 60, measure_memory=True)
        print(f"  60 s take  stop → clip {long['stop']:5.0f} ms  memory {long['memory']:+5.0f} MB"
              f" for {long['decoded']:.0f} MB of decoded audio")
    except Exception as e:  # noqa: BLE001 - as above
        print(f"  recording benchmark could not run: {e}")
        return
    finally:
        sound.close()
        session.close()
    start = statistics.median(r["start"] for r in short)
    first = statistics.median(reference)
    stop = statistics.median(r["stop"] for r in short)
    print(f"  median of {args.rounds}: start {start:.0f} ms against parec's first bytes {first:.0f} ms"
          f" ({start / first:.2f}x); stop of a 5 s take → clip {stop:.0f} ms")
    append_rows([
        row(f"Record pressed until the page records (median of {args.rounds})", start, first,
            "a plain client's first bytes from the same server (parec)", "ms"),
        row("Record pressed until the page records, from a source of 1 s blocks", blocks["start"], blocks_reference,
            "a plain client's first bytes from the same source (parec)", "ms"),
        row(f"Stop pressed until a 5 s take's clip is drawn (median of {args.rounds})", stop, None, "", "ms"),
        row("Stop pressed until a 60 s take's clip is drawn", long["stop"], None, "", "ms"),
        row("memory of all processes once a 60 s take is its clip, over before Record", long["memory"],
            long["decoded"], "the clip's decoded audio", "MB"),
    ])


if __name__ == "__main__":
    main()
