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
ANALYSE = f"""const [clip] = __qrvlAudio.tracks.flatMap((t) => t.clips);
    const buffer = clip.buffer;
    const tones = {list(TONES_HZ)};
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


class RecordingTest(unittest.TestCase):
    def editor(self, env):
        host = Host(SESSION, ARGS.probe, env=env)
        self.addCleanup(host.close)
        host.wait_until("window.QRVL !== undefined && window.__qrvlAudio !== undefined")
        return host

    def test_a_take_is_every_frame_the_microphone_heard_from_record_to_stop(self):
        host = self.editor(SOUND.env())
        host.eval(TAKE_CLOCK_JS)
        host.click_element("record")
        host.wait_until("__take.started !== undefined", "document.getElementById('status').textContent")
        self.assertEqual(len(SOUND.readers()), 1, "the microphone is not being read")
        host.eval("await new Promise((done) => setTimeout(done, 1000));")
        # The page is busy for a while: the take must not notice.
        host.eval("const until = performance.now() + 1500; while (performance.now() < until) {}")
        host.eval("await new Promise((done) => setTimeout(done, 1000));")
        host.click_element("record")
        host.wait_until("""__qrvlAudio.tracks.some((t) => t.clips.length > 0)
            || document.getElementById('status').textContent.startsWith('Could not decode')""")
        self.assertFalse(host.eval("return document.getElementById('status').textContent;").startswith("Could not"))
        self.assertEqual(SOUND.readers(), [], "the microphone was left open")
        shown, pressed = host.eval("return [__take.stopped - __take.started, __take.stopped - __take.pressed].map((ms) => ms / 1000);")
        got = host.eval(ANALYSE)
        self.assertRegex(got["name"], r"^Recording \S.*$")
        self.assertEqual(len(got["channels"]), len(TONES_HZ))
        # Every frame from the moment the page said it records to the press of Stop, and none
        # from before Record was pressed: the input's first frames reach the page before it says
        # so, and Stop reaches the host a little after the press.
        self.assertGreaterEqual(got["duration"], shown, got)
        self.assertLessEqual(got["duration"], pressed + 0.25, got)
        for tone, channel in zip(TONES_HZ, got["channels"]):
            self.assertAlmostEqual(channel["peak"], AMPLITUDE, delta=0.01, msg=channel)
            self.assertAlmostEqual(channel["hz"], tone, delta=0.5, msg=channel)
            self.assertLess(channel["worst"], 0.01, f"the tone breaks at {channel['worstAt']:.3f} s: {channel}")

    def test_without_a_sound_server_the_microphone_is_unavailable(self):
        host = self.editor({})
        host.click_element("record")
        host.wait_until("document.getElementById('status').textContent === 'Microphone permission denied or unavailable'",
                        "document.getElementById('status').textContent")
        self.assertEqual(host.eval("return document.getElementById('record').textContent;"), "● Record")
        self.assertEqual(host.eval("return __qrvlAudio.tracks.length;"), 0)


def main():
    run_suite(sys.modules[__name__], "--probe", "--file-manager")


if __name__ == "__main__":
    main()
