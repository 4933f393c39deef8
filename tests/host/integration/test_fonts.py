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
the brand uses: the shipped file's stand-in faces give the widths of Liberation Sans and DejaVu Sans
Mono, a family alone that nothing aliases gives the platform's fallback (DejaVu Sans), and a copy of
the file that names DejaVu Serif instead shows that the web process took its faces from that file.
The labels of the window are measured in the real window at full and narrow widths.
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
BODY_FACE, MONO_FACE = '"Liberation Sans"', '"DejaVu Sans Mono"'
FACES = (BODY_FACE, MONO_FACE, '"DejaVu Sans"', '"DejaVu Serif"')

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

# Every label of the window: the nearest box around each run of text that is not itself inline. A
# label that shows its overflow overflows when its text runs past its box (a pill's text may take
# the pill's padding); one that clips it is cut when its text is wider than its content box, and
# reported apart when the style sheet cuts it with an ellipsis.
OVERFLOW_JS = """const labels = new Set();
const walker = document.createTreeWalker(document.getElementById('app'), NodeFilter.SHOW_TEXT);
for (let node = walker.nextNode(); node; node = walker.nextNode()) {
  if (!node.textContent.trim()) continue;
  let box = node.parentElement;
  while (getComputedStyle(box).display === 'inline') box = box.parentElement;
  if (box.getClientRects().length) labels.add(box);
}
const name = (el) => el.id ? '#' + el.id : `${el.className || el.localName}: ${el.textContent.trim().slice(0, 24)}`;
const overflowing = [], cut = [];
for (const el of labels) {
  const text = document.createRange();
  text.selectNodeContents(el);
  const inner = text.getBoundingClientRect(), outer = el.getBoundingClientRect();
  const style = getComputedStyle(el);
  const inset = (side) => parseFloat(style[`border${side}Width`]) + parseFloat(style[`padding${side}`]);
  if (style.overflowX === 'visible') {
    if (el.scrollWidth > el.clientWidth || inner.left < outer.left - 0.5 || inner.right > outer.right + 0.5) {
      overflowing.push(name(el));
    }
  } else if (inner.left < outer.left + inset('Left') - 0.5 || inner.right > outer.right - inset('Right') + 0.5) {
    (style.textOverflow === 'ellipsis' ? cut : overflowing).push(name(el));
  }
}
const centres = [...document.querySelector('.zoombtns').children].map((b) => {
  const r = b.getBoundingClientRect();
  return Math.round(r.top + r.height / 2);
});
return { overflowing, cut: cut.sort(), zoomRow: new Set(centres).size };"""

# A track with a selected clip, so that its header, the Clip Inspector and the Track Mixer show
# their labels too.
ONE_CLIP_JS = """const rate = 44100;
const buffer = new AudioBuffer({ length: 2 * rate, numberOfChannels: 1, sampleRate: rate });
__qrvlAudio.ingestBuffers([{ name: 'tone', buffer }]);
await new Promise(requestAnimationFrame);
const clip = document.querySelector('.clip').getBoundingClientRect();
return [clip.left + clip.width / 2, clip.top + clip.height / 2];"""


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
            self.assertEqual(widths[family], widths[BODY_FACE], family)
        for family in (*MONO_MISSING, "var(--mono)"):
            self.assertEqual(widths[family], widths[MONO_FACE], family)
        self.assertNotEqual(widths[BODY_FACE], widths["sans-serif"])
        if ARGS.shots:
            Path(ARGS.shots).mkdir(parents=True, exist_ok=True)
            SESSION.screenshot(Path(ARGS.shots) / "editor-fonts.png")

    def test_every_label_fits_its_box_with_the_zoom_row_on_one_line(self):
        host = self.editor(ARGS.probe)
        x, y = host.eval(ONE_CLIP_JS)
        menu_bar = SESSION.geometry(host.window())[1] - host.eval("return innerHeight;")
        host.click(round(x), round(y) + menu_bar)
        host.wait_until("document.querySelector('.clip.selected') !== null")
        window = host.window()
        # Cut with an ellipsis by the style sheet: the 210 px tools column of the narrow layout
        # leaves Zoom to Fit less than its label, the minimum width the arrangement hint's line.
        cases = (
            (1450, []),
            (1180, ["#zoomFit"]),
            (960, ["#zoomFit", "span: ARRANGEMENT · DRAG CLIPS"]),
        )
        for width, cut in cases:
            with self.subTest(width=width):
                SESSION.xdotool("windowsize", "--sync", window, str(width), "900")
                SESSION.wait_for_geometry(window, (width, 900))
                host.wait_until(f"innerWidth === {width}")
                found = host.eval(OVERFLOW_JS)
                self.assertEqual(found["overflowing"], [])
                self.assertEqual(found["cut"], cut)
                self.assertEqual(found["zoomRow"], 1, "the zoom buttons are not one row")
                if ARGS.shots:
                    Path(ARGS.shots).mkdir(parents=True, exist_ok=True)
                    SESSION.screenshot(Path(ARGS.shots) / f"editor-labels-{width}.png")

    def test_the_missing_families_resolve_through_the_programs_own_file(self):
        shipped = Path(ARGS.shipped).read_text()
        serif = shipped.replace(f"<family>{MONO_FACE[1:-1]}</family>", "<family>DejaVu Serif</family>") \
                       .replace(f"<family>Arial</family><family>{BODY_FACE[1:-1]}</family>", "<family>DejaVu Serif</family>")
        self.assertEqual(serif.count("DejaVu Serif"), 2)
        program, conf = self.layout(serif)
        host = self.editor(program)
        self.assertEqual(web_process_environment(host).get(VARIABLE), str(conf))
        widths = self.widths(host)
        self.assertNotEqual(widths['"DejaVu Serif"'], widths['"DejaVu Sans"'])
        for family in (*BODY_MISSING, *MONO_MISSING, "var(--font)", "var(--mono)"):
            self.assertEqual(widths[family], widths['"DejaVu Serif"'], family)
        # Installed and generic families are the system's as before.
        self.assertEqual(widths["Arial"], widths[BODY_FACE])
        self.assertEqual(widths["sans-serif"], widths['"DejaVu Sans"'])
        self.assertEqual(widths["monospace"], widths[MONO_FACE])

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
                self.assertEqual(widths["ui-rounded"], widths["sans-serif"])
                host.close()


def main():
    run_suite(sys.modules[__name__], "--probe", "--file-manager", "--shipped", optional={"--shots": None})


if __name__ == "__main__":
    main()
