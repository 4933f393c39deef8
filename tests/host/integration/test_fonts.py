"""Integration test of the web view's font configuration: the web process reads the fontconfig
file installed with the program, found from the executable as in an installed layout, and the
style sheet's missing families resolve through it; a program without that file, or started with a
fontconfig file of the user's, runs with that configuration unchanged.

    test_fonts.py --probe build/tests/host/tembrel_probe \\
                  --file-manager build/tests/host/tembrel_fake_file_manager \\
                  --shipped build/share/qrvl-tembrel/fonts.conf [--shots DIR]

--shipped is the file the build tree holds for the programs in its bin/. Each other layout is a
temporary prefix holding a copy of the probe in bin/ (the executable is found through /proc, so a
link would not do) and, where the case has one, its share/<package>/fonts.conf.
What the page resolves is read as the width of one line of text, set in each family at the weight
the brand uses: the shipped file's stand-in faces give the widths of DejaVu Sans and DejaVu Sans
Mono, which the platform's fallback gives too, so a copy of the file that names DejaVu Serif
instead shows that the web process took its faces from that file.
"""

import os
import shutil
import sys
import tempfile
import unittest
from pathlib import Path

from harness import Host, Session, run_suite, web_process_environment

ARGS = None
SESSION = None
VARIABLE = "FONTCONFIG_FILE"
BODY_MISSING = ("ui-rounded", '"SF Pro Rounded"', "-apple-system", "BlinkMacSystemFont", '"Helvetica Neue"')
MONO_MISSING = ("ui-monospace", '"SF Mono"', "Menlo")
FACES = ('"DejaVu Sans"', '"DejaVu Sans Mono"', '"DejaVu Serif"')

# The width of a line in each font-family value, and in the style sheet's two lists.
WIDTHS_JS = """const families = %s;
const widths = {};
for (const family of [...families, 'var(--font)', 'var(--mono)']) {
  const line = document.createElement('span');
  line.style.cssText = `font: 800 40px sans-serif; font-family: ${family}; white-space: pre`;
  line.textContent = 'Tembrel mixes WWW iii 0123';
  document.body.append(line);
  widths[family] = line.getBoundingClientRect().width;
  line.remove();
}
return widths;"""


def setUpModule():
    global SESSION
    SESSION = Session(ARGS.file_manager)


def tearDownModule():
    SESSION.close()


class FontsTest(unittest.TestCase):
    def layout(self, fonts_conf=None):
        """A prefix with a copy of the probe and, given its text, the program's font configuration."""
        prefix = Path(tempfile.mkdtemp(prefix="prefix-", dir=SESSION.root))
        self.addCleanup(shutil.rmtree, prefix, ignore_errors=True)
        (prefix / "bin").mkdir()
        program = prefix / "bin" / "tembrel_probe"
        shutil.copy2(os.path.realpath(ARGS.probe), program)
        conf = prefix / "share" / Path(ARGS.shipped).parent.name / "fonts.conf"
        if fonts_conf is not None:
            conf.parent.mkdir(parents=True)
            conf.write_text(fonts_conf)
        return program, conf

    def editor(self, program, env=None):
        host = Host(SESSION, str(program), env=env)
        self.addCleanup(host.close)
        host.wait_until("window.QRVL !== undefined && window.__qrvlAudio !== undefined")
        return host

    def widths(self, host):
        families = [*BODY_MISSING, *MONO_MISSING, *FACES, "Arial", "sans-serif", "monospace"]
        return host.eval(WIDTHS_JS % repr(families))

    def test_the_build_trees_program_uses_the_shipped_file(self):
        host = self.editor(ARGS.probe)
        self.assertEqual(web_process_environment(host).get(VARIABLE), ARGS.shipped)
        widths = self.widths(host)
        for family in (*BODY_MISSING, "var(--font)"):
            self.assertEqual(widths[family], widths['"DejaVu Sans"'], family)
        for family in (*MONO_MISSING, "var(--mono)"):
            self.assertEqual(widths[family], widths['"DejaVu Sans Mono"'], family)
        if ARGS.shots:
            Path(ARGS.shots).mkdir(parents=True, exist_ok=True)
            SESSION.screenshot(Path(ARGS.shots) / "editor-fonts.png")

    def test_the_missing_families_resolve_through_the_programs_own_file(self):
        shipped = Path(ARGS.shipped).read_text()
        serif = shipped.replace("<family>DejaVu Sans Mono</family>", "<family>DejaVu Serif</family>") \
                       .replace("<family>DejaVu Sans</family>", "<family>DejaVu Serif</family>")
        self.assertNotEqual(serif, shipped)
        program, conf = self.layout(serif)
        host = self.editor(program)
        self.assertEqual(web_process_environment(host).get(VARIABLE), str(conf))
        widths = self.widths(host)
        self.assertNotEqual(widths['"DejaVu Serif"'], widths['"DejaVu Sans"'])
        for family in (*BODY_MISSING, *MONO_MISSING, "var(--font)", "var(--mono)"):
            self.assertEqual(widths[family], widths['"DejaVu Serif"'], family)
        # Installed and generic families are the system's as before.
        for family in ("Arial", "sans-serif"):
            self.assertEqual(widths[family], widths['"DejaVu Sans"'], family)
        self.assertEqual(widths["monospace"], widths['"DejaVu Sans Mono"'])

    def test_without_the_file_or_beside_a_users_own_the_shipped_aliases_stay_out(self):
        users = Path(SESSION.root) / "users-fonts.conf"
        users.write_text('<?xml version="1.0"?>\n<fontconfig><include>/etc/fonts/fonts.conf</include></fontconfig>\n')
        serif = '<fontconfig><alias binding="strong"><family>ui-rounded</family>' \
                '<accept><family>DejaVu Serif</family></accept></alias></fontconfig>\n'
        cases = (
            ("no file installed: the platform's configuration", None, {}, None),
            ("the user's own file", serif, {VARIABLE: str(users)}, str(users)),
        )
        for name, fonts_conf, env, expected in cases:
            with self.subTest(name):
                program, _ = self.layout(fonts_conf)
                host = self.editor(program, env)
                self.assertEqual(web_process_environment(host).get(VARIABLE), expected)
                widths = self.widths(host)
                self.assertEqual(widths["var(--font)"], widths["sans-serif"])
                host.close()


def main():
    run_suite(sys.modules[__name__], "--probe", "--file-manager", "--shipped", optional={"--shots": None})


if __name__ == "__main__":
    main()
