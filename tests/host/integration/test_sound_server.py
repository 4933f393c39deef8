"""Playback in the real window while its sound server goes away and comes back.

    test_sound_server.py --probe build/tests/host/tembrel_probe \\
                         --file-manager build/tests/host/tembrel_fake_file_manager

A private PulseAudio server stands for the desktop's and is stopped (SIGTERM)
and started again on the same socket, as a service manager restarts one.
Play and Stop are clicked through the X server; what the program plays is
heard on the monitor of the server's default sink; the page must answer
throughout, and Quit must end every process of the program.
"""

import math
import os
import struct
import subprocess
import sys
import time
import unittest

from harness import TIMEOUT, Host, Session, SoundServer, process_tree, run_suite

ARGS = None
SESSION = None
SOUND = None

TONE_HZ = 1000
RATE = 48000
# The page must answer within this, however its audio output fares.
ANSWER_S = 3
# What the clip holds: a tone long enough to outlast every wait below.
CLIP_JS = f"""const rate = {RATE}, buffer = new AudioBuffer({{ length: rate * 60, sampleRate: rate, numberOfChannels: 2 }});
    for (let c = 0; c < 2; c++) {{
      const x = buffer.getChannelData(c);
      for (let n = 0; n < x.length; n++) x[n] = 0.5 * Math.sin(2 * Math.PI * {TONE_HZ} * n / rate);
    }}
    __qrvlAudio.ingestBuffers([{{ name: 'tone', buffer }}]);
    return true;"""
STATUS_JS = "document.getElementById('status').textContent"


def setUpModule():
    global SESSION, SOUND
    SESSION = Session(ARGS.file_manager)
    SOUND = SoundServer(SESSION.root)


def tearDownModule():
    SOUND.close()
    SESSION.close()


class Ear:
    """Listens to the server's default sink in 50 ms blocks, mono, as they come."""

    BLOCK = RATE // 20

    def __init__(self):
        self.proc = subprocess.Popen(
            ["parec", "--device=speakers.monitor", "--raw", "--format=float32le", "--channels=1", f"--rate={RATE}",
             "--latency-msec=20"], env={"PATH": "/usr/bin:/bin", **SOUND.env()}, stdout=subprocess.PIPE)

    def first_tone(self, within_s):
        """Seconds from now until a block holds the tone at its level and pitch, and that block's figures."""
        start = time.monotonic()
        while time.monotonic() - start < within_s:
            raw = self.proc.stdout.read(self.BLOCK * 4)
            x = struct.unpack(f"<{len(raw) // 4}f", raw)
            rms = math.sqrt(sum(v * v for v in x) / max(1, len(x)))
            rises = [n for n in range(1, len(x)) if x[n - 1] < 0 <= x[n]]
            hz = (len(rises) - 1) * RATE / (rises[-1] - rises[0]) if len(rises) > 2 else 0
            # Both shelves, compressor and limiter leave a 0.5 tone well above a tenth.
            if rms > 0.1 and abs(hz - TONE_HZ) < 5:
                return time.monotonic() - start, {"rms": rms, "hz": hz}
        return None, None

    def close(self):
        self.proc.kill()
        self.proc.wait(timeout=TIMEOUT)
        self.proc.stdout.close()


class SoundServerTest(unittest.TestCase):
    def editor(self):
        # The server's own variable only: the host keeps its own HOME.
        host = Host(SESSION, ARGS.probe, env={"PULSE_SERVER": SOUND.env()["PULSE_SERVER"]})
        self.addCleanup(host.close)
        host.wait_until("window.QRVL !== undefined && window.__qrvlAudio !== undefined")
        host.eval(CLIP_JS)
        return host

    def answers(self, host, js="return true;"):
        """The page's answer to a check, which must come within ANSWER_S."""
        try:
            return host.eval(js, timeout=ANSWER_S)
        except Exception as e:  # the probe's queue times out with Empty
            raise AssertionError(f"the page did not answer within {ANSWER_S} s") from e

    def press_play(self, host, playing):
        host.click_element("play")
        self.answers(host)
        host.wait_until(f"__qrvlAudio.playing === {str(playing).lower()}", STATUS_JS)

    def heard(self, host, within_s=10):
        """Presses Play and listens: seconds from the press until the tone is heard."""
        ear = Ear()
        try:
            host.click_element("play")
            self.assertTrue(self.answers(host, "return __qrvlAudio.playing;"))
            waited, figures = ear.first_tone(within_s)
        finally:
            ear.close()
        self.assertIsNotNone(waited, f"the tone was not heard within {within_s} s of Play")
        return waited, figures

    def quit_promptly(self, host):
        """Quit through its key; every process of the program must be gone within 3 s."""
        tree = [pid for pid, _ in process_tree(host.proc.pid)]
        host.key("ctrl+q")
        start = time.monotonic()
        host.proc.wait(timeout=TIMEOUT)
        while any(os.path.exists(f"/proc/{pid}") and not self.zombie(pid) for pid in tree):
            self.assertLess(time.monotonic() - start, 3, f"processes left: {process_tree(host.proc.pid)}")
            time.sleep(0.05)
        return time.monotonic() - start

    @staticmethod
    def zombie(pid):
        try:
            with open(f"/proc/{pid}/stat") as stat:
                return stat.read().rsplit(")", 1)[1].split()[0] == "Z"
        except OSError:
            return False

    def restart_server(self):
        SOUND.stop()
        SOUND.start()

    def test_play_after_the_server_restarts_is_heard(self):
        host = self.editor()
        waited, _ = self.heard(host)
        time.sleep(1.5)
        self.press_play(host, False)
        self.restart_server()
        waited, figures = self.heard(host)
        print(f"\n  after the restart: tone heard {waited:.2f} s after Play ({figures})", file=sys.stderr)
        self.press_play(host, False)
        print(f"  quit: every process gone in {self.quit_promptly(host):.2f} s", file=sys.stderr)

    def test_while_no_server_runs_the_window_plays_silently_and_saves(self):
        host = self.editor()
        self.heard(host)
        self.addCleanup(SOUND.start)
        SOUND.stop()
        gone = time.monotonic()
        host.wait_until("!__qrvlAudio.playing", STATUS_JS)
        print(f"\n  playback stopped {time.monotonic() - gone:.2f} s after the server went", file=sys.stderr)
        self.assertEqual(self.answers(host, f"return {STATUS_JS};"), "Sound output lost · playback stopped")
        # Play again: silent, but the transport runs and the page answers.
        self.press_play(host, True)
        self.assertEqual(self.answers(host, f"return {STATUS_JS};"), "No sound output · playing silently")
        before = self.answers(host, "return document.getElementById('time').textContent;")
        host.wait_until(f"document.getElementById('time').textContent !== {before!r}")
        self.press_play(host, False)
        for button, name in [("save", "Untitled Session.quorvel.json"), ("export", "Untitled Session.wav")]:
            host.click_element(button)
            self.answers(host)
            host.wait_until(f"{STATUS_JS}.includes({name!r})", STATUS_JS)
        self.assertEqual(host.saved(), ["Untitled Session.quorvel.json", "Untitled Session.wav"])
        # 60 s of 16-bit stereo at 44.1 kHz after a 44-byte header.
        self.assertEqual((host.downloads / "Untitled Session.wav").stat().st_size, 44 + 60 * 44100 * 4)
        print(f"  quit: every process gone in {self.quit_promptly(host):.2f} s", file=sys.stderr)


def main():
    run_suite(sys.modules[__name__], "--probe", "--file-manager")


if __name__ == "__main__":
    main()
