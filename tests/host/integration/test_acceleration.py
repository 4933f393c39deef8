"""Integration test of the web view's hardware-acceleration policy: what the
shell chose on this machine, and the environment's override both ways.

    test_acceleration.py --probe build/tests/host/tembrel_probe \\
                         --file-manager build/tests/host/tembrel_fake_file_manager [--shots DIR]

The probe reads the policy from the web view's own settings object, the one
WebKit reads when it starts the page's web process; the product binary has no
way to tell it. Screenshots of the editor in both modes are taken for a look.
"""

import sys
import unittest
from pathlib import Path

from harness import Host, Session, run_suite

ARGS = None
SESSION = None
VARIABLE = "TEMBREL_HARDWARE_ACCELERATION"


def setUpModule():
    global SESSION
    SESSION = Session(ARGS.file_manager)


def tearDownModule():
    SESSION.close()


class AccelerationTest(unittest.TestCase):
    def editor(self, env=None):
        host = Host(SESSION, ARGS.probe, env=env)
        self.addCleanup(host.close)
        host.wait_until("window.QRVL !== undefined && window.__qrvlAudio !== undefined")
        return host

    def shot(self, name):
        if ARGS.shots:
            Path(ARGS.shots).mkdir(parents=True, exist_ok=True)
            SESSION.screenshot(Path(ARGS.shots) / f"{name}.png")

    def test_software_gl_gets_never(self):
        if any(Path("/dev/dri").glob("renderD*")):
            self.skipTest("this machine has a render node: the choice rests on its GL renderer")
        host = self.editor()
        self.assertEqual(host.setting("hardware-acceleration-policy"), "never")
        host.eval("for (let i = 0; i < 3; i++) await new Promise(requestAnimationFrame);")
        self.shot("editor-acceleration-never")

    def test_the_environment_forces_either_policy(self):
        for value in ("always", "never"):
            with self.subTest(value):
                host = self.editor({VARIABLE: value})
                self.assertEqual(host.setting("hardware-acceleration-policy"), value)
                if value == "always":
                    host.eval("for (let i = 0; i < 3; i++) await new Promise(requestAnimationFrame);")
                    self.shot("editor-acceleration-always")
                host.close()


def main():
    run_suite(sys.modules[__name__], "--probe", "--file-manager", optional={"--shots": None})


if __name__ == "__main__":
    main()
