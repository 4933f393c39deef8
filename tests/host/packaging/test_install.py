"""The installed desktop application: `cmake --install` into a temporary
prefix, the files a desktop finds there, their validators, and the installed
program started from there as its launcher entry says, under Xvfb.

    test_install.py [--cmake cmake] --build build --source . \
                    --file-manager build/tests/host/tembrel_fake_file_manager [--shots DIR]
"""

import configparser
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "integration"))
from harness import TIMEOUT, TITLE, Host, Session, run_suite, web_process_environment  # noqa: E402

ARGS = None
ICON_SIZES = (32, 64, 128, 256, 512)
# Each validator with what a remark of it looks like: no remark may be left,
# however small (a hint, a pedantic note).
DESKTOP_ENTRY_VALIDATOR = (["desktop-file-validate"], r"^\S+: (error|warning|hint)")
METAINFO_VALIDATOR = (["appstreamcli", "validate", "--no-net", "--pedantic"], r"^[EWIP]: ")
# Before the page paints, the window is black (not yet drawn) or the web
# view's background colour.
UNPAINTED = {bytes(3), bytes.fromhex("07090f")}


def x11_value(xprop_line):
    """The quoted strings of one xprop line: `NAME(TYPE) = "a", "b"` gives ["a", "b"]."""
    return shlex.split(xprop_line.split("=", 1)[1].replace(",", " "))


class InstallTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.manifest = json.loads((Path(ARGS.source) / "web" / "app-manifest.json").read_text())
        cls.app_id = cls.manifest["identifier"]
        cls.prefix = Path(tempfile.mkdtemp(prefix="tembrel-prefix-"))
        subprocess.run([ARGS.cmake, "--install", ARGS.build, "--prefix", str(cls.prefix)],
                       check=True, capture_output=True, timeout=TIMEOUT)
        cls.entry_path = cls.prefix / "share" / "applications" / f"{cls.app_id}.desktop"
        cls.metainfo_path = cls.prefix / "share" / "metainfo" / f"{cls.app_id}.metainfo.xml"
        entry = configparser.ConfigParser(interpolation=None, strict=True)
        entry.optionxform = str
        entry.read(cls.entry_path, encoding="utf-8")
        cls.entry = entry["Desktop Entry"]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.prefix, ignore_errors=True)

    def test_installs_the_program_its_data_entry_icons_and_metainfo(self):
        icons = [f"share/icons/hicolor/{s}x{s}/apps/{self.app_id}.png" for s in ICON_SIZES]
        package = self.manifest["packageName"]
        expected = [f"bin/{package}", f"share/{package}/fonts.conf", f"share/applications/{self.app_id}.desktop",
                    f"share/metainfo/{self.app_id}.metainfo.xml", *icons]
        installed = [str(p.relative_to(self.prefix)) for p in self.prefix.rglob("*") if p.is_file()]
        self.assertEqual(sorted(installed), sorted(expected))
        self.assertTrue(os.access(self.prefix / expected[0], os.X_OK))
        for size, icon in zip(ICON_SIZES, icons):
            with self.subTest(size=size):
                source = Path(ARGS.source) / "icons" / f"{size}x{size}.png"
                self.assertEqual((self.prefix / icon).read_bytes(), source.read_bytes())

    def test_entry_and_metainfo_validate_and_name_the_application(self):
        for validator, path in ((DESKTOP_ENTRY_VALIDATOR, self.entry_path), (METAINFO_VALIDATOR, self.metainfo_path)):
            command, remark = validator
            with self.subTest(validator=command[0]):
                run = subprocess.run([*command, str(path)], capture_output=True, text=True, timeout=TIMEOUT)
                output = run.stdout + run.stderr
                self.assertEqual(run.returncode, 0, output)
                self.assertEqual([line for line in output.splitlines() if re.match(remark, line)], [])

        self.assertEqual(dict(self.entry), {
            "Type": "Application",
            "Name": "QRVL Tembrel",
            "Comment": "QRVL Tembrel — Tembrel by Quorvel",
            "Exec": "qrvl-tembrel",
            "Icon": self.app_id,
            "Terminal": "false",
            "Categories": "AudioVideo;Audio;AudioVideoEditing;",
            "StartupNotify": "true",
            "StartupWMClass": self.app_id,
        })
        component = ET.parse(self.metainfo_path).getroot()
        self.assertEqual(
            (component.get("type"), component.findtext("id"), component.findtext("name"),
             component.findtext("launchable"), component.find("releases/release").get("version"),
             component.findtext("provides/binary")),
            ("desktop-application", self.app_id, "QRVL Tembrel", f"{self.app_id}.desktop", "1.0.0", "qrvl-tembrel"))

    def test_the_installed_program_starts_as_its_entry_says(self):
        session = Session(ARGS.file_manager)
        self.addCleanup(session.close)
        # A launcher runs Exec through PATH and hands the program a startup id.
        program = shutil.which(shlex.split(self.entry["Exec"])[0], path=str(self.prefix / "bin"))
        self.assertEqual(program, str(self.prefix / "bin" / "qrvl-tembrel"))
        host = Host(session, program, env={"DESKTOP_STARTUP_ID": "launcher-1_TIME0"})
        self.addCleanup(host.close)
        window = host.window()  # found by its title, "QRVL Tembrel"
        self.assertEqual(x11_value(session.xprop(window, "WM_NAME")), [TITLE])
        # Docks match either half of the class to StartupWMClass; both are it.
        wm_class = self.entry["StartupWMClass"]
        self.assertEqual(x11_value(session.xprop(window, "WM_CLASS")), [wm_class, wm_class])
        self.assertEqual(x11_value(session.xprop(window, "_GTK_APPLICATION_ID")), [self.app_id])
        leader = session.xprop(window, "WM_CLIENT_LEADER").split("#")[1].strip()
        self.assertEqual(x11_value(session.xprop(leader, "_NET_STARTUP_ID")), ["launcher-1_TIME0"])
        self.wait_for_page(session, window)
        # Its web process takes its faces through the font configuration installed beside it.
        installed_fonts = self.prefix / "share" / self.manifest["packageName"] / "fonts.conf"
        self.assertEqual(web_process_environment(host).get("FONTCONFIG_FILE"), str(installed_fonts))
        if ARGS.shots:
            Path(ARGS.shots).mkdir(parents=True, exist_ok=True)
            session.screenshot(Path(ARGS.shots) / "installed.png")
        self.assertIsNone(host.proc.poll())

    def wait_for_page(self, session, window):
        """Waits until the embedded page has painted over most of the window. X
        sends no event for another client's drawing, so this looks every 50 ms
        until the deadline."""
        deadline = time.monotonic() + TIMEOUT
        while True:
            grab = subprocess.run(["import", "-window", window, "-depth", "8", "rgb:-"],
                                  env=session.env(), capture_output=True, timeout=TIMEOUT)
            if grab.returncode != 0:
                raise AssertionError(grab.stderr.decode())
            samples = [grab.stdout[i:i + 3] for i in range(0, len(grab.stdout), 3 * 101)]
            painted = sum(sample not in UNPAINTED for sample in samples) / len(samples)
            if painted > 0.5:
                return
            if time.monotonic() > deadline:
                raise AssertionError(f"the page painted {painted:.0%} of the window")
            time.sleep(0.05)


def main():
    run_suite(sys.modules[__name__], "--build", "--source", "--file-manager", optional={"--cmake": "cmake", "--shots": None})


if __name__ == "__main__":
    main()
