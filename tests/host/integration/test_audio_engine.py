"""The page's audio in the host's own engine (WebKitGTK), heard where it is made.

    test_audio_engine.py --probe build/tests/host/tembrel_probe \\
                         --file-manager build/tests/host/tembrel_fake_file_manager

The web view plays into a private PulseAudio server. The live mix is tapped
in the page at the master chain's output, the node that feeds the speakers:
an audio worklet copies every frame the engine renders there, so what is
measured is what the speakers get, frame for frame, whatever the machine's
load does to the sound server. Exports are read back from Downloads.
"""

import array
import base64
import math
import sys
import unittest
import wave

from harness import Host, Session, SoundServer, run_suite

ARGS = None
SESSION = None
SOUND = None

# Records the first node to connect to a live context's speakers (the master chain's level,
# at the first Play), and a worklet that copies every frame that node renders.
TAP_JS = r"""
const connect = AudioNode.prototype.connect;
window.__tap = { out: null, frames: [[], []], first: null };
AudioNode.prototype.connect = function (target, ...rest) {
  if (target instanceof AudioDestinationNode && target.context instanceof AudioContext && !__tap.out) __tap.out = this;
  return connect.call(this, target, ...rest);
};
__tap.start = async () => {
  const ctx = __tap.out.context;
  const processor = `registerProcessor('tap', class extends AudioWorkletProcessor {
    process([input]) {
      if (input.length) this.port.postMessage({ frame: currentFrame, channels: input.map((c) => c.slice()) });
      return true;
    }
  });`;
  await ctx.audioWorklet.addModule(URL.createObjectURL(new Blob([processor], { type: 'text/javascript' })));
  const node = new AudioWorkletNode(ctx, 'tap', { channelCount: 2, channelCountMode: 'explicit', outputChannelCount: [2] });
  node.port.onmessage = ({ data }) => {
    __tap.first ??= data.frame;
    const at = data.frame - __tap.first;
    data.channels.forEach((samples, c) => { __tap.frames[c][at / samples.length] = samples; });
  };
  __tap.out.connect(node);
  node.connect(ctx.destination);
  __tap.node = node;
};
/** The frames copied so far, per channel, base64 float32, and the context frame of the first. */
__tap.take = () => {
  __tap.node.port.onmessage = null;
  const channels = __tap.frames.map((blocks) => {
    const missing = blocks.findIndex((b) => b === undefined);
    if (missing >= 0) throw new Error(`the engine rendered no frames at block ${missing}`);
    const all = new Float32Array(blocks.reduce((n, b) => n + b.length, 0));
    let at = 0;
    for (const b of blocks) { all.set(b, at); at += b.length; }
    const bytes = new Uint8Array(all.buffer);
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  });
  return { first: __tap.first, rate: __tap.out.context.sampleRate, channels };
};
"""

# Compression 0 % and the limiter off: the chain then passes levels unchanged.
NEUTRAL_MASTER_JS = """
const comp = document.getElementById('comp');
comp.value = '0';
comp.dispatchEvent(new Event('input'));
const limiter = document.getElementById('limiter');
limiter.checked = false;
limiter.dispatchEvent(new Event('change'));
"""


def setUpModule():
    global SESSION, SOUND
    SESSION = Session(ARGS.file_manager)
    SOUND = SoundServer(SESSION.root)


def tearDownModule():
    SOUND.close()
    SESSION.close()


def floats(text):
    samples = array.array("f", base64.b64decode(text))
    if sys.byteorder == "big":
        samples.byteswap()
    return samples


class AudioEngineTest(unittest.TestCase):
    def setUp(self):
        host = Host(SESSION, ARGS.probe, env={"PULSE_SERVER": SOUND.env()["PULSE_SERVER"]})
        self.addCleanup(host.close)
        host.wait_until("window.QRVL !== undefined && window.__qrvlAudio !== undefined")
        host.eval("window.byStatus = () => document.getElementById('status').textContent;" + TAP_JS + NEUTRAL_MASTER_JS)
        self.host = host

    def rate(self):
        """The rate the live context will run at: the engine's own, so clips play unresampled."""
        return self.host.eval("const ctx = new AudioContext(); const rate = ctx.sampleRate; await ctx.close(); return rate;")

    def play_and_tap(self):
        """Plays the session from its start with the live mix copied as soon as the tap is on
        the chain that Play builds on its fresh context; answers the context time of the first
        copied frame (a clip at timeline time t sounds at t + 0.02 there)."""
        host = self.host
        host.click_element("play")
        host.wait_until("__qrvlAudio.playing && __tap.out !== null")
        host.eval("await __tap.start();")
        host.wait_until("__tap.first !== null")
        return host.eval("return __tap.first / __tap.out.context.sampleRate;")

    def wait(self, seconds):
        self.host.eval(f"await new Promise((done) => setTimeout(done, {seconds * 1000}));")

    def take(self):
        """Stops playback and answers the copied live mix: rate, and the left and right frames."""
        got = self.host.eval("const taken = __tap.take(); __qrvlAudio.stop(); return taken;")
        return got["rate"], [floats(c) for c in got["channels"]]

    def test_faded_in_clips_start_without_a_click_in_the_export_and_live(self):
        # Clips of constant level 0.05 with a fade-in, on one track with gaps between them. The
        # engine starts a source on a frame its start lies up to some 1e-4 frames above, and a
        # scheduled value a frame later. With the export's warm-up of 0.5 s, 1.7 s and 2.2 s lie
        # a hair above a whole frame. Live, where a start lands depends on the moment of Play:
        # clips 1e-5 frames past whole frames of the timeline lie a hair above often, not always,
        # so there are many of them.
        host, level = self.host, 0.05
        live_rate = self.rate()
        exported = [0.1, 0.7, 1.1, 1.7, 2.2, 2.9, 3.3, 3.7, 4.2345]
        live = [(round((1 + 0.045 * i) * live_rate) + 1e-5) / live_rate for i in range(100)]
        cases = [("export", 44100, exported, 0.3, 0.2, 0), ("live", live_rate, live, 0.03, 0.015, 0.01)]
        for name, rate, starts, length, fade_in, fade_out in cases:
            with self.subTest(name):
                host.eval(
                    f"""const buffer = new AudioBuffer({{ length: Math.round({length} * {rate}), numberOfChannels: 2,
                                                         sampleRate: {rate} }});
                    for (let c = 0; c < 2; c++) buffer.getChannelData(c).fill({level});
                    __qrvlAudio.tracks.length = 0;
                    __qrvlAudio.ingestBuffers([{{ name: 'dc', buffer }}]);
                    const track = __qrvlAudio.tracks[0];
                    const [clip] = track.clips;
                    track.clips = {starts}.map((start, i) => ({{ ...clip, id: 1000 + i, start,
                                                                fadeIn: {fade_in}, fadeOut: {fade_out} }}));"""
                )
                if name == "export":
                    host.click_element("export")
                    host.wait_until("byStatus().startsWith('WAV mix exported')", show_js="byStatus()")
                    with wave.open(str(host.downloads / "Untitled Session.wav")) as wav:
                        left = array.array("h", wav.readframes(wav.getnframes()))[0::2]
                    full = level * 32767
                    # From 2 ms before each start to 1 ms into its fade, still below 0.6 % of full level.
                    heads = [(start, max(abs(v) for v in left[round((start - 0.002) * rate):round((start + 0.001) * rate)]))
                             for start in starts]
                    self.assertEqual([h for h in heads if h[1] > math.ceil(full * 0.006)], [])
                else:
                    tapped = self.play_and_tap()
                    self.assertLess(tapped, starts[0], "the tap came too late to hear the first clip")
                    self.wait(starts[-1] + length + 0.5)
                    _, (left, _right) = self.take()
                    # With fades at both ends the mix never jumps: the steepest fade moves it by
                    # level / (0.01 s × rate) a frame; a clip that starts at full level jumps by it all.
                    steepest = level / (fade_out * rate)
                    clicks = [(n, round(b - a, 5)) for n, (a, b) in enumerate(zip(left, left[1:])) if abs(b - a) > 1.5 * steepest]
                    self.assertEqual(clicks, [], f"{len(clicks)} jumps (frame, size)")
                    # Every clip was heard, whole: as many rises through half its level as clips.
                    rises = sum(1 for a, b in zip(left, left[1:]) if a < level / 2 <= b)
                    self.assertEqual(rises, len(starts))

    def test_the_master_shelves_glide_with_the_smoothing_time_constant_without_steps(self):
        # A stereo track: each channel a tone at one shelf's corner, where a shelf of G dB gives
        # exactly G/2 dB, so the tone's level follows the shelf's gain.
        host, rate, amplitude = self.host, self.rate(), 0.25
        tones = {"low": (0, 200), "high": (1, 3500)}
        host.eval(
            f"""const buffer = new AudioBuffer({{ length: 6 * {rate}, numberOfChannels: 2, sampleRate: {rate} }});
            [{tones['low'][1]}, {tones['high'][1]}].forEach((hz, c) => {{
              const data = buffer.getChannelData(c);
              for (let i = 0; i < data.length; i++) data[i] = {amplitude} * Math.sin((2 * Math.PI * hz * i) / {rate});
            }});
            __qrvlAudio.ingestBuffers([{{ name: 'tones', buffer }}]);"""
        )
        self.play_and_tap()
        # The moves are timed by the context's clock as the page reads it, which on a context
        # that has just started may run ahead of what it has rendered for a moment.
        self.wait(2)
        moves = [("low", 6), ("high", -6), ("low", 0), ("high", 0)]
        at = []
        for control, db in moves:
            # As a slider's drag ends: its input event, then its change event.
            at.append(host.eval(
                f"""const slider = document.getElementById('{control}');
                slider.value = '{db}';
                const frame = Math.round(__tap.out.context.currentTime * {rate});
                slider.dispatchEvent(new Event('input'));
                slider.dispatchEvent(new Event('change'));
                return frame;"""
            ))
            self.wait(0.6)
        first = host.eval("return __tap.first;")
        _, channels = self.take()
        was = {"low": 0, "high": 0}
        for (control, db), frame in zip(moves, at):
            with self.subTest(f"{control} to {db} dB"):
                channel, hz = tones[control]
                tau, step, change = glide(channels[channel], rate, hz, frame - first)
                self.assertAlmostEqual(change, (db - was[control]) / 2, delta=0.2)
                self.assertAlmostEqual(tau, 0.03, delta=0.003)
                self.assertLessEqual(step, 0.005)
            was[control] = db


def glide(x, rate, hz, at):
    """A tone's glide from frame `at`: its time constant (the level's approach in dB, fitted
    between 20 % and 80 % of the way), the largest step in it as a fraction of the tone's
    amplitude, and the change in dB. A pure tone's frames follow x[n+1] = 2 cos(w) x[n] - x[n-1],
    and its amplitude is sqrt(x[n]² - x[n-1] x[n+1]) / sin(w): a glide bends both slowly, a step
    breaks them at once."""
    w = 2 * math.pi * hz / rate

    def amp(n):
        return math.sqrt(max(0.0, x[n] * x[n] - x[n - 1] * x[n + 1])) / math.sin(w)

    def level(start, end):
        return 20 * math.log10(sorted(amp(n) for n in range(at + round(start * rate), at + round(end * rate)))[
            round((end - start) * rate) // 2])

    before, after = level(-0.06, -0.01), level(0.35, 0.5)
    points = []
    for n in range(at, at + round(0.3 * rate)):
        p = (20 * math.log10(amp(n)) - before) / (after - before)
        if 0.2 <= p <= 0.8:
            points.append((n / rate, math.log(1 - p)))
    mt = sum(t for t, _ in points) / len(points)
    my = sum(y for _, y in points) / len(points)
    slope = sum((t - mt) * (y - my) for t, y in points) / sum((t - mt) ** 2 for t, _ in points)
    step = max(abs(x[n + 1] - 2 * math.cos(w) * x[n] + x[n - 1]) / amp(n)
               for n in range(at - round(0.05 * rate), at + round(0.4 * rate)))
    return -1 / slope, step, after - before


if __name__ == "__main__":
    run_suite(sys.modules[__name__], "--probe", "--file-manager")
