"""Hour-long sessions in the desktop host, each figure beside its reference in the same run.

  import   a one-hour stereo 44.1 kHz WAV (made with sox) chosen in the page's file
           picker: time until its clip is drawn, peak and settled PSS above the
           resting host, against the decoded audio's size; beside it, in rounds
           interleaved with it in fresh hosts, the reference: the same chosen file
           read whole and decoded in one call on an audio context of the page
  export   Export WAV of a one-track session of 10 and of 60 minutes (the same
           clip, trimmed), rounds interleaved: the 60-minute export's time against
           the 10-minute one's; peak PSS above the resting session against the
           floor (the rendered buffer and the file's bytes); PSS after the export
           against before it. The last 60-minute file is read back with Python's
           wave module and spot-checked against the source.

PSS is summed over the host and all its descendants (web, network and helper
processes), sampled every 100 ms. The host is the probe: the product's shell,
manifest and callbacks, with every file picker answered with the test file.

    host_hour_bench.py --probe build/tests/host/tembrel_probe \
                       --file-manager build/tests/host/tembrel_fake_file_manager [--rounds N] [--minutes M]

Appends its rows to $TEMBREL_BENCH_ROWS when that is set; never fails on a figure.
"""

import argparse
import array
import json
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import wave
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests/host/integration"))
from harness import Host, Session  # noqa: E402
from host_bench import ENGINE, append_rows, breakdown, process_tree, sample  # noqa: E402

RATE = 44100
SETTLE_S = 5
SHORT_MINUTES = 10


def row(figure, ours, reference, reference_name, unit, goal=""):
    return {"group": "Host, hour-long session", "figure": figure, "engine": ENGINE, "ours": round(ours, 1),
            "reference": None if reference is None else round(reference, 1), "referenceName": reference_name,
            "unit": unit, "goal": goal}


def mib(size_bytes):
    return size_bytes / 2**20


class PeakSampler:
    """The highest PSS of the process tree while it runs, sampled every 100 ms."""

    def __init__(self, pid):
        self._pid, self._stop = pid, threading.Event()
        self.peak = sample(process_tree(pid))
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        while not self._stop.wait(0.1):
            now = sample(process_tree(self._pid))
            if now["pss"] > self.peak["pss"]:
                self.peak = now

    def stop(self):
        self._stop.set()
        self._thread.join()
        return self.peak


# The page answers slowly on a busy machine, above all right after an hour's export.
EVAL_TIMEOUT_S = 300


def settled(host):
    time.sleep(SETTLE_S)
    return sample(process_tree(host.proc.pid))


# Notes each status text with the page's clock, so times are read off the page's own events.
WATCH_STATUS_JS = """const status = document.getElementById('status');
window.__statusLog = [];
new MutationObserver(() => __statusLog.push([status.textContent, performance.now()]))
  .observe(status, { childList: true, characterData: true, subtree: true });
return true;"""


def click_element(session, host, element_id):
    x, y = host.eval(
        f"""const r = document.getElementById({json.dumps(element_id)}).getBoundingClientRect();
        const menuBar = {session.geometry(host.window())[1]} - innerHeight;
        return [Math.round(r.left + r.width / 2), Math.round(menuBar + r.top + r.height / 2)];""",
        timeout=EVAL_TIMEOUT_S,
    )
    host.eval("__statusLog.length = 0;", timeout=EVAL_TIMEOUT_S)
    host.click(x, y)


def wait_for(host, condition_js, show_js, timeout_s):
    """Resolves once the expression holds, checked on each animation frame in the page."""
    host.eval(
        f"""const deadline = performance.now() + {timeout_s * 1000};
        while (!({condition_js})) {{
          if (performance.now() > deadline) throw new Error('timed out: ' + JSON.stringify({show_js}));
          await new Promise(requestAnimationFrame);
        }}
        return true;""",
        timeout=timeout_s + 30,
    )


def status_time(host, prefixes, timeout_s):
    """Waits for a status text that starts with one of the prefixes; that text and the page's time of it, ms."""
    found = f"__statusLog.find(([text]) => {json.dumps(prefixes)}.some((p) => text.startsWith(p)))"
    wait_for(host, f"!!{found}", "__statusLog.at(-1)", timeout_s)
    return host.eval(f"return {found};", timeout=EVAL_TIMEOUT_S)


def make_audio(folder, minutes):
    """A stereo 16-bit tone: 440 Hz left, 660 Hz right, at half scale."""
    path = folder / f"tone-{minutes}min.wav"
    subprocess.run(["sox", "-n", "-r", str(RATE), "-c", "2", "-b", "16", str(path),
                    "synth", str(minutes * 60), "sine", "440", "sine", "660", "vol", "0.5"], check=True)
    return path


def decoded_size(source):
    with wave.open(str(source)) as w:
        return w.getnframes() * w.getnchannels() * 4


def import_once(session, host):
    """The file chosen in the picker through to its drawn clip: seconds, and PSS at rest, at the peak and settled."""
    rest = settled(host)
    sampler = PeakSampler(host.proc.pid)
    click_element(session, host, "import")
    chosen = time.monotonic()
    wait_for(host, "__qrvlAudio.tracks.some((t) => t.clips.length > 0) && !!document.querySelector('canvas.tile[data-drawn=\"1\"]')",
             "document.getElementById('status').textContent", 600)
    shown = time.monotonic() - chosen
    return {"s": shown, "rest": rest, "peak": sampler.stop(), "after": settled(host)}


# Takes the picker's file before the page's own import sees it.
TAKE_CHOSEN_FILE_JS = """document.getElementById('files').addEventListener('change', (event) => {
  event.stopImmediatePropagation();
  window.__chosen = event.target.files[0];
}, { capture: true });
return true;"""


def decode_whole_once(session, host):
    """The reference: the chosen file's bytes read at once and decoded in one call, as the engine is handed a whole file."""
    host.eval(TAKE_CHOSEN_FILE_JS, timeout=EVAL_TIMEOUT_S)
    click_element(session, host, "import")
    wait_for(host, "!!window.__chosen", "null", 60)
    rest = settled(host)
    sampler = PeakSampler(host.proc.pid)
    started = time.monotonic()
    host.eval("window.__decoded = await new AudioContext().decodeAudioData(await __chosen.arrayBuffer()); return true;",
              timeout=600)
    took = time.monotonic() - started
    return {"s": took, "rest": rest, "peak": sampler.stop(), "after": settled(host)}


def in_fresh_host(session, args, source, measure):
    host = Host(session, args.probe, args=["--choose-file", str(source)])
    try:
        wait_for(host, "document.readyState === 'complete' && !!window.__qrvlAudio", "document.readyState", 300)
        host.eval(WATCH_STATUS_JS, timeout=EVAL_TIMEOUT_S)
        return measure(session, host)
    finally:
        host.close()


def imports(session, source, args):
    decoded = mib(decoded_size(source))
    results = {"import": [], "whole": []}
    ways = {"import": import_once, "whole": decode_whole_once}
    print(f"  import of {source.name} ({mib(source.stat().st_size):.0f} MiB, decoded {decoded:.0f} MiB), "
          "against the whole file decoded in one call:")
    for n in range(1, args.rounds + 1):
        for way in (["import", "whole"] if n % 2 else ["whole", "import"]):
            r = in_fresh_host(session, args, source, ways[way])
            results[way].append(r)
            print(f"    round {n}, {way:6s}: {r['s']:5.1f} s  peak +{r['peak']['pss'] - r['rest']['pss']:5.0f}  "
                  f"settled +{r['after']['pss'] - r['rest']['pss']:5.0f} MiB above rest {r['rest']['pss']:.0f}  "
                  f"({breakdown(r['peak'])})")
    med = {way: {"s": statistics.median(r["s"] for r in rs),
                 "peak": statistics.median(r["peak"]["pss"] - r["rest"]["pss"] for r in rs),
                 "after": statistics.median(r["after"]["pss"] - r["rest"]["pss"] for r in rs)} for way, rs in results.items()}
    ours, whole = med["import"], med["whole"]
    print(f"    median of {args.rounds}: peak +{ours['peak']:.0f} MiB = {ours['peak'] / decoded:.2f}x decoded (goal ≤ 2x), "
          f"whole decode {whole['peak'] / decoded:.2f}x;  settled {ours['after'] / decoded:.2f}x, "
          f"whole decode {whole['after'] / decoded:.2f}x")
    print(f"    choice → clip drawn {ours['s']:.1f} s; the whole file read and decoded {whole['s']:.1f} s: "
          f"{ours['s'] / whole['s']:.2f}x")
    append_rows([
        row("import of a one-hour WAV: peak PSS above rest", ours["peak"], decoded,
            "the decoded audio", "MiB", "≤ 2× the decoded audio"),
        row("import of a one-hour WAV: settled PSS above rest", ours["after"], decoded,
            "the decoded audio", "MiB", ""),
        row("whole-file decode of the hour: peak PSS above rest", whole["peak"], decoded,
            "the decoded audio", "MiB", ""),
        row("import of a one-hour WAV: choice → clip drawn", ours["s"], whole["s"],
            "the file read and decoded whole", "s", ""),
    ])


def import_for_export(session, host):
    click_element(session, host, "import")
    wait_for(host, "__qrvlAudio.tracks.some((t) => t.clips.length > 0)", "document.getElementById('status').textContent", 600)


def export_round(session, host, minutes):
    host.eval(f"__qrvlAudio.tracks[0].clips[0].duration = {minutes * 60}; return true;", timeout=EVAL_TIMEOUT_S)
    before = settled(host)
    sampler = PeakSampler(host.proc.pid)
    click_element(session, host, "export")
    _, started = status_time(host, ["Rendering audio"], 60)
    text, done = status_time(host, ["WAV mix exported successfully", "Export failed"], 1800)
    peak = sampler.stop()
    if not text.startswith("WAV mix exported successfully"):
        raise RuntimeError(text)
    after = settled(host)
    return {"ms": done - started, "before": before, "peak": peak, "after": after}


def check_export(path, source, minutes):
    """Length and format of the file, and samples at spread positions against the source."""
    frames = minutes * 60 * RATE
    problems = []
    with wave.open(str(path)) as out, wave.open(str(source)) as src:
        if (out.getnchannels(), out.getsampwidth(), out.getframerate(), out.getnframes()) != (2, 2, RATE, frames):
            problems.append(f"format {out.getparams()}")
        if path.stat().st_size != 44 + 4 * frames:
            problems.append(f"{path.stat().st_size} bytes")
        worst = 0
        # The neutral master passes the tone through; its compressors settle over the first second.
        for at in [RATE * 2] + [int(frames * q) for q in (0.25, 0.5, 0.75)] + [frames - 1000]:
            out.setpos(at)
            src.setpos(at)
            got, want = array.array("h", out.readframes(1000)), array.array("h", src.readframes(1000))
            worst = max(worst, max(abs(a - b) for a, b in zip(got, want)))
        if worst > 64:
            problems.append(f"samples differ from the source by up to {worst}")
    return problems, worst


def exports(session, host, source, args):
    host.eval(
        """document.getElementById('comp').value = '0';
        document.getElementById('comp').dispatchEvent(new Event('input'));
        const limiter = document.getElementById('limiter');
        limiter.checked = false;
        limiter.dispatchEvent(new Event('change'));
        return true;""",
        timeout=EVAL_TIMEOUT_S,
    )
    results = {SHORT_MINUTES: [], args.minutes: []}
    for n in range(1, args.rounds + 1):
        order = [SHORT_MINUTES, args.minutes] if n % 2 else [args.minutes, SHORT_MINUTES]
        for minutes in order:
            r = export_round(session, host, minutes)
            results[minutes].append(r)
            print(f"  round {n}, {minutes:2d} min: {r['ms'] / 1000:6.1f} s  PSS before {r['before']['pss']:5.0f}  "
                  f"peak {r['peak']['pss']:5.0f}  after {r['after']['pss']:5.0f} MiB  ({breakdown(r['peak'])})")
            saved = sorted(host.downloads.glob("*.wav"))
            if minutes == args.minutes and n == args.rounds:
                problems, worst = check_export(saved[-1], source, minutes)
                print(f"    read back: {saved[-1].name}: " + ("; ".join(problems) if problems else
                      f"2 ch, 16 bit, 44.1 kHz, {minutes * 60 * RATE} frames, samples within {worst} of the source"))
            for path in saved:
                path.unlink()

    long, short = args.minutes, SHORT_MINUTES
    median = {m: statistics.median(r["ms"] for r in results[m]) / 1000 for m in results}
    frames = long * 60 * RATE
    floor = mib(frames * 2 * 4 + 44 + frames * 4)
    rise = statistics.median(r["peak"]["pss"] - r["before"]["pss"] for r in results[long])
    left = statistics.median(r["after"]["pss"] - r["before"]["pss"] for r in results[long])
    ratio = median[long] / median[short]
    print(f"  median of {args.rounds}: {long} min {median[long]:.1f} s, {short} min {median[short]:.1f} s: "
          f"ratio {ratio:.2f}x for {long / short:.0f}x the length  (goal ≤ 6.5x)")
    print(f"    peak PSS above the session's  +{rise:.0f} MiB against the floor {floor:.0f} MiB "
          f"(rendered buffer + file bytes): {rise / floor:.2f}x  (goal ≤ 1.5x)")
    print(f"    PSS after against before      {left:+.0f} MiB  (goal ≤ +100 MB)")
    append_rows([
        row(f"export of a one-track session: {long} min", median[long], median[short], f"{short} min",
            "s", f"≤ {6.5 * short / 10:.1f}× for {long // short}× the length"),
        row(f"export of {long} min: peak PSS above the session's", rise, floor,
            "rendered buffer + file bytes", "MiB", "≤ 1.5× the floor"),
        row(f"export of {long} min: PSS after against before", left, None, "", "MiB", "≤ +100 MB"),
    ])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    parser.add_argument("--file-manager", required=True)
    parser.add_argument("--rounds", type=int, default=2)
    parser.add_argument("--minutes", type=int, default=60)
    args = parser.parse_args()
    print(f"Hour-long session benchmarks, {ENGINE} under Xvfb")
    with tempfile.TemporaryDirectory(prefix="tembrel-hour-") as folder:
        try:
            source = make_audio(Path(folder), args.minutes)
            session = Session(args.file_manager)
        except Exception as e:  # noqa: BLE001 - a benchmark that cannot run says why and lets the others go on
            print(f"  hour benchmarks cannot run: {e}")
            return
        host = None
        try:
            imports(session, source, args)
            host = Host(session, args.probe, args=["--choose-file", str(source)])
            wait_for(host, "document.readyState === 'complete' && !!window.__qrvlAudio", "document.readyState", 300)
            host.eval(WATCH_STATUS_JS, timeout=EVAL_TIMEOUT_S)
            import_for_export(session, host)
            exports(session, host, source, args)
        except Exception as e:  # noqa: BLE001 - as above
            print(f"  hour benchmark could not run: {e!r}")
        finally:
            if host:
                host.close()
            session.close()


if __name__ == "__main__":
    main()
