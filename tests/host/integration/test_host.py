"""Integration tests of the desktop host: the real window under Xvfb.

    test_host.py --binary build/tembrel --probe build/tests/host/tembrel_probe \
                 --file-manager build/tests/host/tembrel_fake_file_manager [--shots DIR]
"""

import argparse
import os
import subprocess
import sys
import unittest
from pathlib import Path

from harness import TIMEOUT, Host, Session

ARGS = None
SESSION = None


def setUpModule():
    global SESSION
    SESSION = Session(ARGS.file_manager)


def tearDownModule():
    SESSION.close()


def shot(name):
    if ARGS.shots:
        Path(ARGS.shots).mkdir(parents=True, exist_ok=True)
        SESSION.screenshot(Path(ARGS.shots) / f"{name}.png")


class HostCase(unittest.TestCase):
    binary = None

    def start(self, binary=None, args=()):
        host = Host(SESSION, binary or self.binary, args)
        self.addCleanup(host.close)
        return host


class WindowTest(HostCase):
    """The product binary, seen only from outside."""

    def test_window_from_the_manifest_whatever_the_arguments(self):
        host = self.start(ARGS.binary, ["--help", "--gapplication-service", "/no/such/file.wav"])
        window = host.window()
        self.assertEqual(SESSION.xprop(window, "WM_NAME").split("=", 1)[1].strip(), '"QRVL Tembrel"')
        self.assertEqual(SESSION.geometry(window), (1450, 900))
        self.assertIn("program specified minimum size: 960 by 640", SESSION.xprop(window, "WM_NORMAL_HINTS"))
        shot("window")
        # Without a window manager nothing enforces the hint but the host itself.
        SESSION.xdotool("windowsize", "--sync", window, "500", "300")
        SESSION.wait_for_geometry(window, (960, 640))
        SESSION.xdotool("windowsize", "--sync", window, "1200", "800")
        self.assertEqual(SESSION.geometry(window), (1200, 800))
        self.assertIsNone(host.proc.poll())

    def test_launch_without_a_display_fails_with_101(self):
        env = SESSION.env(HOME=str(SESSION.root))
        del env["DISPLAY"]
        run = subprocess.run([ARGS.binary, "ignored"], env=env, capture_output=True, timeout=TIMEOUT)
        self.assertEqual(run.returncode, 101)
        self.assertEqual(run.stderr.decode().splitlines()[-1], "Failed to launch QRVL Tembrel: cannot open display")


class PageTest(HostCase):
    """The probe: the same shell and callbacks, with checks evaluated in the page."""

    def setUp(self):
        self.host = self.start(ARGS.probe)
        self.host.wait_until("document.readyState === 'complete'")

    def test_page_loads_from_the_embedded_files_and_finds_the_bridge(self):
        page = self.host.eval(
            """return {
              href: location.href,
              secure: window.isSecureContext,
              started: document.querySelector('#app')?.dataset.started ?? null,
              inApp: !!window.qrvlHost && typeof window.qrvlHost.invoke === 'function',
              scripts: [...document.scripts].map((s) => new URL(s.src).pathname),
            };"""
        )
        self.assertEqual(page["href"], "tembrel://localhost/index.html")
        self.assertTrue(page["secure"])
        self.assertEqual(page["started"], "true")
        self.assertTrue(page["inApp"])
        self.assertTrue(all(p.startswith("/assets/") for p in page["scripts"]), page["scripts"])

    def test_files_are_served_with_their_media_types_and_404_otherwise(self):
        served = self.host.eval(
            """const paths = [...document.querySelectorAll('script[src], link[rel=stylesheet]')]
                 .map((e) => new URL(e.src || e.href).pathname);
            const out = {};
            for (const p of [...paths, '/index.html', '/nope.js', '/']) {
              const r = await fetch(p);
              out[p] = [r.status, r.headers.get('content-type')];
            }
            return out;"""
        )
        for path, (status, media_type) in served.items():
            if path.endswith(".js"):
                expected = [200, "text/javascript"] if path != "/nope.js" else [404, "text/plain"]
            elif path.endswith(".css"):
                expected = [200, "text/css"]
            elif path == "/index.html":
                expected = [200, "text/html"]
            else:
                expected = [404, "text/plain"]
            self.assertEqual([status, media_type], expected, path)

    def test_bridge_rejects_unknown_commands_and_blob_bodies(self):
        outcomes = self.host.eval(
            """const outcome = (p) => p.then((v) => ['ok', v], (e) => ['rejected', e]);
            return {
              unknown: await outcome(qrvlHost.invoke('no_such_command')),
              cased: await outcome(qrvlHost.invoke('App_Info')),
              blob: await outcome(qrvlHost.invoke('save_export', new Blob(['x']))),
              forged: await outcome(fetch('/__qrvl/invoke/app_info', { method: 'POST', body: '{}' })
                .then((r) => r.status)),
            };"""
        )
        self.assertEqual(outcomes["unknown"], ["rejected", "Command no_such_command not found"])
        self.assertEqual(outcomes["cased"], ["rejected", "Command App_Info not found"])
        self.assertEqual(outcomes["blob"][0], "rejected")
        self.assertEqual(outcomes["forged"], ["ok", 400])

    def test_navigation_away_and_new_windows_are_refused(self):
        self.host.eval("window.open('https://example.invalid/', '_blank'); location.href = 'https://example.invalid/';")
        # A refused navigation sends no event; give an allowed one time to start.
        still = self.host.eval("await new Promise((r) => setTimeout(r, 500)); return location.href;")
        self.assertEqual(still, "tembrel://localhost/index.html")
        self.assertEqual(SESSION.xdotool("search", "--onlyvisible", "--pid", str(self.host.proc.pid), "--name", ".").split(),
                         [self.host.window()])


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--file-manager", required=True)
    parser.add_argument("--shots")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
