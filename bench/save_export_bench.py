"""Benchmark: saving a 100 MB body through the real bridge.

Prints each figure beside its reference and the ratio:
  save_export (page → host → Downloads)  vs  dd writing the same bytes
  save_export                            vs  a bare POST of the same body to the page's scheme
The page times its own calls; dd is timed around the process.

    save_export_bench.py --probe build/tests/host/tembrel_probe \
                         --file-manager build/tests/host/tembrel_fake_file_manager
"""

import argparse
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests/host/integration"))
from harness import Host, Session  # noqa: E402

SIZE_MB = 100
ROUNDS = 3


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    parser.add_argument("--file-manager", required=True)
    args = parser.parse_args()

    session = Session(args.file_manager)
    try:
        host = Host(session, args.probe)
        host.wait_until("document.readyState === 'complete'")
        timings = host.eval(
            f"""const bytes = new Uint8Array({SIZE_MB} * 1024 * 1024);
            for (let i = 0; i < bytes.length; i += 4096) bytes[i] = i & 255;
            const time = async (call) => {{ const t = performance.now(); await call(); return performance.now() - t; }};
            const name = {{ headers: {{ 'x-file-name': 'bench.bin' }} }};
            const save = [], bare = [];
            for (let round = 0; round < {ROUNDS}; round++) {{
              save.push(await time(() => qrvlHost.invoke('save_export', bytes, name)));
              // Not a bridge path: the host answers 404 without reading the body.
              bare.push(await time(() => fetch('/bench-post', {{ method: 'POST', body: bytes }}).then((r) => r.text())));
            }}
            return {{ save, bare }};""",
            timeout=600,
        )
        source = host.downloads / "bench.bin"
        dd = []
        for _ in range(ROUNDS):
            target = host.downloads / "dd.bin"
            t = time.perf_counter()
            subprocess.run(["dd", f"if={source}", f"of={target}", "bs=1M", "conv=fsync"], check=True, capture_output=True)
            dd.append((time.perf_counter() - t) * 1000)
            target.unlink()
        host.close()
    finally:
        session.close()

    best = {name: min(values) for name, values in (("save", timings["save"]), ("bare", timings["bare"]), ("dd", dd))}
    mb_s = lambda ms: SIZE_MB / (ms / 1000)  # noqa: E731
    print(f"save_export {SIZE_MB} MB (best of {ROUNDS})")
    print(f"  save_export through the bridge  {best['save']:8.0f} ms  {mb_s(best['save']):7.0f} MB/s")
    print(f"  reference: dd of the same bytes {best['dd']:8.0f} ms  ratio {best['save'] / best['dd']:6.1f}x")
    print(f"  reference: bare scheme POST     {best['bare']:8.0f} ms  ratio {best['save'] / best['bare']:6.2f}x")


if __name__ == "__main__":
    main()
