"""Recording in the real window from a real sound server.

    test_recording.py --probe build/tests/host/tembrel_probe \\
                      --file-manager build/tests/host/tembrel_fake_file_manager

A private PulseAudio server stands for the desktop's: its default source is
the monitor of a null sink into which a player feeds a known tone in real
time, as a microphone delivers (a generated source would deliver at the
reader's pace instead). Record and Stop are clicked through the X server;
the probe reads the clip back from the page.
"""

import sys
import tempfile
import unittest

from harness import TAKE_CLOCK_JS, Host, Session, SoundServer, run_suite

ARGS = None
SESSION = None
SOUND = None

TONES_HZ = SoundServer.TONES_HZ
AMPLITUDE = SoundServer.AMPLITUDE


def setUpModule():
    global SESSION, SOUND
    SESSION = Session(ARGS.file_manager)
    SOUND = SoundServer(SESSION.root)


def tearDownModule():
    SOUND.close()
    SESSION.close()


# Per channel of the take's clip: its level, pitch and any break in the tone.
# For a pure tone of angular step w every sample is foretold by the two before
# it, x[n] = 2 cos(w) x[n-1] - x[n-2]: a lost, repeated or zeroed stretch
# anywhere breaks that, by about the tone's amplitude. The server's resampler
# rings for a few samples as the take starts; level and breaks are read from
# the first millisecond on.
def analyse_js(tones_hz):
    return f"""const [clip] = __qrvlAudio.tracks.flatMap((t) => t.clips);
    const buffer = clip.buffer;
    const tones = {list(tones_hz)};
    const settled = Math.round(buffer.sampleRate / 1000);
    const channels = [];
    for (let c = 0; c < buffer.numberOfChannels; c++) {{
      const x = buffer.getChannelData(c);
      const k = 2 * Math.cos(2 * Math.PI * tones[c] / buffer.sampleRate);
      let peak = 0, worst = 0, worstAt = 0, rises = 0, firstRise = -1, lastRise = -1;
      for (let n = 0; n < x.length; n++) {{
        if (n >= settled) peak = Math.max(peak, Math.abs(x[n]));
        if (n >= 2) {{
          const miss = Math.abs(x[n] - k * x[n - 1] + x[n - 2]);
          if (miss > worst && n >= settled) [worst, worstAt] = [miss, n];
        }}
        if (n >= 1 && x[n - 1] < 0 && x[n] >= 0) {{
          if (firstRise < 0) firstRise = n;
          lastRise = n;
          rises++;
        }}
      }}
      const cycles = rises - 1;
      channels.push({{ peak, worst, worstAt: worstAt / buffer.sampleRate,
                       hz: cycles * buffer.sampleRate / (lastRise - firstRise) }});
    }}
    return {{ name: clip.name, duration: clip.duration, rate: buffer.sampleRate, channels }};"""


STATUS_JS = "document.getElementById('status').textContent"
PAUSE_JS = "await new Promise((done) => setTimeout(done, {ms}));"


class RecordingTest(unittest.TestCase):
    def editor(self, env):
        host = Host(SESSION, ARGS.probe, env=env)
        self.addCleanup(host.close)
        host.wait_until("window.QRVL !== undefined && window.__qrvlAudio !== undefined")
        return host

    def record(self, host, during):
        """Presses Record, runs `during` while the take records, presses Stop and waits for the clip.
        The take's moments (TAKE_CLOCK_JS) are in page milliseconds."""
        host.eval(TAKE_CLOCK_JS)
        host.click_element("record")
        host.wait_until("__take.started !== undefined", STATUS_JS)
        during()
        host.click_element("record")
        host.wait_until("""__qrvlAudio.tracks.some((t) => t.clips.length > 0)
            || document.getElementById('status').textContent.startsWith('Could not decode')""", STATUS_JS)
        self.assertFalse(host.eval(f"return {STATUS_JS};").startswith("Could not"))
        return host.eval("return __take;")

    def assert_unbroken(self, got, tones_hz, amplitude=AMPLITUDE):
        self.assertRegex(got["name"], r"^Recording \S.*$")
        self.assertEqual(len(got["channels"]), len(tones_hz), got)
        for tone, channel in zip(tones_hz, got["channels"]):
            self.assertAlmostEqual(channel["peak"], amplitude, delta=0.01, msg=channel)
            self.assertAlmostEqual(channel["hz"], tone, delta=0.5, msg=channel)
            self.assertLess(channel["worst"], 0.01, f"the tone breaks at {channel['worstAt']:.3f} s: {channel}")

    def assert_whole(self, got, take, ahead=0.0):
        """Every frame from the moment the page said it records to the press of Stop, and none
        from before Record was pressed: the input's first frames reach the page before it says
        so, and Stop reaches the host a little after the press."""
        self.assertGreaterEqual(got["duration"], (take["stopped"] - take["started"]) / 1000, (got, take))
        self.assertLessEqual(got["duration"], (take["stopped"] - take["pressed"]) / 1000 + ahead + 0.25, (got, take))

    def test_a_take_is_every_frame_the_microphone_heard_from_record_to_stop(self):
        host = self.editor(SOUND.env())

        def during():
            self.assertEqual(len(SOUND.readers()), 1, "the microphone is not being read")
            host.eval(PAUSE_JS.format(ms=1000))
            # The page is busy for a while: the take must not notice.
            host.eval("const until = performance.now() + 1500; while (performance.now() < until) {}")
            host.eval(PAUSE_JS.format(ms=1000))

        take = self.record(host, during)
        self.assertEqual(SOUND.readers(), [], "the microphone was left open")
        got = host.eval(analyse_js(TONES_HZ))
        self.assert_whole(got, take)
        self.assert_unbroken(got, TONES_HZ)

    def test_a_mono_microphone_gives_a_mono_take(self):
        host = self.editor(SOUND.env())
        SOUND.add_microphone("mono", (550,))
        SOUND.pactl("set-default-source", "mono")
        self.addCleanup(SOUND.pactl, "set-default-source", "microphone")
        take = self.record(host, lambda: host.eval(PAUSE_JS.format(ms=1500)))
        got = host.eval(analyse_js((550,)))
        self.assert_whole(got, take)
        self.assert_unbroken(got, (550,))

    def test_a_source_that_delivers_in_large_blocks_gives_a_whole_take(self):
        # The server's generated source hands over a second of its tone at a time.
        host = self.editor(SOUND.env())
        module = SOUND.pactl("load-module", "module-sine-source", "source_name=blocks", f"rate={SoundServer.RATE}",
                             "frequency=440").strip()
        self.addCleanup(SOUND.pactl, "unload-module", module)
        SOUND.pactl("set-default-source", "blocks")
        self.addCleanup(SOUND.pactl, "set-default-source", "microphone")
        take = self.record(host, lambda: host.eval(PAUSE_JS.format(ms=5400)))
        got = host.eval(analyse_js((440,)))
        # The source delivers each second as it begins, so the take may hold up to a second
        # that was handed over before Stop but lies after it.
        self.assert_whole(got, take, ahead=1.0)
        self.assert_unbroken(got, (440,), amplitude=got["channels"][0]["peak"])

    def test_stop_while_the_input_delivers_nothing_ends_the_take_with_what_was_heard(self):
        host = self.editor(SOUND.env())
        self.addCleanup(SOUND.pactl, "suspend-source", "microphone", "0")

        def during():
            host.eval(PAUSE_JS.format(ms=2000))
            host.eval("__take.suspending = performance.now();")
            SOUND.pactl("suspend-source", "microphone", "1")
            host.eval("__take.suspended = performance.now();")
            host.eval(PAUSE_JS.format(ms=1000))

        take = self.record(host, during)
        got = host.eval(analyse_js(TONES_HZ))

        # What the source heard until it was suspended, and nothing after.
        self.assertGreaterEqual(got["duration"], (take["suspending"] - take["started"]) / 1000 - 0.1, (got, take))
        self.assertLessEqual(got["duration"], (take["suspended"] - take["pressed"]) / 1000 + 0.25, (got, take))
        self.assert_unbroken(got, TONES_HZ)

    def test_a_sound_server_that_dies_mid_take_ends_it_there_and_says_so(self):
        sound = SoundServer(tempfile.mkdtemp(dir=SESSION.root))
        self.addCleanup(sound.close)
        host = self.editor(sound.env())
        host.eval(TAKE_CLOCK_JS)
        host.click_element("record")
        host.wait_until("__take.started !== undefined", STATUS_JS)
        host.eval(PAUSE_JS.format(ms=2000))
        host.eval("__take.crashing = performance.now();")
        sound.crash()
        host.wait_until(f"{STATUS_JS}.startsWith('Microphone input lost')", STATUS_JS)
        status, button, take = host.eval(f"return [{STATUS_JS}, document.getElementById('record').textContent, __take];")
        got = host.eval(analyse_js(TONES_HZ))

        self.assertEqual(button, "● Record")
        self.assertEqual(status, f"Microphone input lost · the take up to {format_time(got['duration'])} was kept")
        self.assertGreaterEqual(got["duration"], (take["crashing"] - take["started"]) / 1000 - 0.1, (got, take))
        self.assertLessEqual(got["duration"], (take["crashing"] - take["pressed"]) / 1000 + 0.25, (got, take))
        self.assert_unbroken(got, TONES_HZ)

    def test_without_a_sound_server_the_microphone_is_unavailable(self):
        host = self.editor({})
        host.click_element("record")
        host.wait_until(f"{STATUS_JS} === 'Microphone permission denied or unavailable'", STATUS_JS)
        self.assertEqual(host.eval("return document.getElementById('record').textContent;"), "● Record")
        self.assertEqual(host.eval("return __qrvlAudio.tracks.length;"), 0)


def format_time(seconds):
    """The clock's format: minutes, seconds and the tenths truncated."""
    tenths = int(seconds * 10)
    return f"{tenths // 600:02d}:{tenths // 10 % 60:02d}.{tenths % 10}"


def main():
    run_suite(sys.modules[__name__], "--probe", "--file-manager")


if __name__ == "__main__":
    main()
