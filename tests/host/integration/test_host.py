"""Integration tests of the desktop host: the real window under Xvfb.

    test_host.py --binary build/tembrel --probe build/tests/host/tembrel_probe \
                 --file-manager build/tests/host/tembrel_fake_file_manager \
                 --drag-source build/tests/host/tembrel_drag_source [--shots DIR]
"""

import array
import base64
import hashlib
import io
import json
import math
import os
import random
import struct
import subprocess
import sys
import unittest
import urllib.parse
import wave
from pathlib import Path

from harness import TIMEOUT, Host, Session, drained, run_suite

ARGS = None
SESSION = None


def setUpModule():
    global SESSION
    SESSION = Session(ARGS.file_manager)


def tearDownModule():
    SESSION.close()


def revealed_path():
    """The file the file manager was next asked to show."""
    uri = urllib.parse.urlparse(SESSION.next_revealed())
    return urllib.parse.unquote(uri.path) if uri.scheme == "file" else uri.geturl()


def shot(name):
    if ARGS.shots:
        Path(ARGS.shots).mkdir(parents=True, exist_ok=True)
        SESSION.screenshot(Path(ARGS.shots) / f"{name}.png")


class HostCase(unittest.TestCase):
    def start(self, binary, args=(), env=None):
        host = Host(SESSION, binary, args, env)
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
        self.assertIn("Icon (32 x 32):", SESSION.xprop(window, "_NET_WM_ICON"))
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
              status: document.getElementById('status')?.textContent ?? null,
              inApp: !!window.qrvlHost && typeof window.qrvlHost.invoke === 'function',
              scripts: [...document.scripts].map((s) => new URL(s.src).pathname),
            };"""
        )
        self.assertEqual(page["href"], "tembrel://localhost/index.html")
        self.assertTrue(page["secure"])
        self.assertEqual(page["status"], "Ready for your first track")
        self.assertTrue(page["inApp"])
        self.assertTrue(all(p.startswith("/assets/") for p in page["scripts"]), page["scripts"])
        self.host.eval("for (let i = 0; i < 3; i++) await new Promise(requestAnimationFrame);")
        shot("editor")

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


class BridgeTest(HostCase):
    """The three commands through the real bridge."""

    def start_page(self, env=None):
        host = self.start(ARGS.probe, env=env)
        host.wait_until("document.readyState === 'complete'")
        return host

    def test_app_info_answers_six_strings_in_order(self):
        host = self.start_page()
        self.assertEqual(
            host.eval("return JSON.stringify(await qrvlHost.invoke('app_info'))"),
            '{"name":"QRVL Tembrel","short":"Tembrel","code":"TB","version":"1.0.0","build":"2",'
            '"site":"https://quorvel.example"}',
        )

    def test_open_link_hands_only_quorvel_links_to_the_opener(self):
        host = self.start_page()
        outcomes = host.eval(
            """const outcome = (p) => p.then((v) => ['ok', v], (e) => ['rejected', e]);
            return [
              await outcome(qrvlHost.invoke('open_link', { url: 'https://quorvel.example.evil.test/' })),
              await outcome(qrvlHost.invoke('open_link', {})),
              await outcome(qrvlHost.invoke('open_link', { url: 'https://quorvel.example/pricing?plan=pro' })),
            ];"""
        )
        self.assertEqual(outcomes[0], ["rejected", "Only Quorvel links can be opened."])
        self.assertEqual(outcomes[1][0], "rejected")
        self.assertIn("`url`", outcomes[1][1])
        self.assertIn("`open_link`", outcomes[1][1])
        self.assertEqual(outcomes[2], ["ok", None])
        self.assertEqual(host.next_opened(), "https://quorvel.example/pricing?plan=pro")
        self.assertEqual(drained(host.opened), [])

    def test_open_link_without_an_opener_fails_with_the_system_text(self):
        host = self.start_page(env={"PATH": "/nonexistent"})
        outcome = host.eval(
            "return qrvlHost.invoke('open_link', { url: 'https://quorvel.example' }).then(() => 'ok', (e) => e);"
        )
        self.assertEqual(outcome, "No such file or directory (os error 2)")

    def test_save_export_writes_100_mb_byte_exact_and_reveals_the_file(self):
        host = self.start_page()
        sent = host.eval(
            """const bytes = new Uint8Array(100 * 1024 * 1024);
            const words = new Uint32Array(bytes.buffer);
            let x = 2463534242;
            for (let i = 0; i < words.length; i++) { x ^= x << 13; x ^= x >>> 17; x ^= x << 5; words[i] = x >>> 0; }
            const hex = (buffer) => [...new Uint8Array(buffer)].map((b) => b.toString(16).padStart(2, '0')).join('');
            const digest = hex(await crypto.subtle.digest('SHA-256', bytes));
            const name = { headers: { 'x-file-name': encodeURIComponent('Big Mix é.wav') } };
            const path = await qrvlHost.invoke('save_export', bytes, name);
            const view = await qrvlHost.invoke('save_export', bytes.subarray(5, 12), name);
            const buffer = await qrvlHost.invoke('save_export', bytes.slice(0, 3).buffer, name);
            return { path, digest, view, head: [...bytes.subarray(0, 12)], buffer };""",
            timeout=180,
        )
        big = host.downloads / "Big Mix é.wav"
        self.assertEqual(sent["path"], str(big))
        self.assertEqual(hashlib.sha256(big.read_bytes()).hexdigest(), sent["digest"])
        self.assertEqual(sent["view"], str(host.downloads / "Big Mix é (2).wav"))
        self.assertEqual(list(Path(sent["view"]).read_bytes()), sent["head"][5:12])
        self.assertEqual(list(Path(sent["buffer"]).read_bytes()), sent["head"][0:3])
        self.assertEqual(host.saved(), ["Big Mix é (2).wav", "Big Mix é (3).wav", "Big Mix é.wav"])
        # Each save is revealed; the three requests to the file manager may overtake one another.
        self.assertEqual(sorted(revealed_path() for _ in range(3)), sorted(str(host.downloads / n) for n in host.saved()))

    def test_save_export_failures_reach_the_page_as_text(self):
        host = self.start_page()
        host.downloads.write_text("a file where the folder should be")
        outcomes = host.eval(
            """const outcome = (p) => p.then((v) => ['ok', v], (e) => ['rejected', e]);
            return [
              await outcome(qrvlHost.invoke('save_export', { data: [1, 2] })),
              await outcome(qrvlHost.invoke('save_export', new Uint8Array([1]), { headers: { 'x-file-name': 'a%2Fb.wav' } })),
            ];"""
        )
        self.assertEqual(outcomes, [["rejected", "No file data received."],
                                    ["rejected", "Could not save a-b.wav: Not a directory (os error 20)"]])


    def test_save_export_keeps_hostile_names_and_concurrent_saves_inside_downloads(self):
        host = self.start_page()
        victim = host.home.parent / (host.home.name + "-victim")
        host.downloads.mkdir()
        (host.home / ".bashrc").write_text("export PATH")
        (host.downloads / "name.wav").write_text("first")
        (host.downloads / "name (2).wav").write_text("second")
        (host.downloads / "link.wav").symlink_to(victim)
        # Each body is its own name, so every file shows which request wrote it.
        answers = host.eval(
            """const save = (name, header) => qrvlHost.invoke('save_export', new TextEncoder().encode(name),
                { headers: { 'x-file-name': header ?? encodeURIComponent(name) } }).catch((e) => 'rejected: ' + e);
            const names = ['../../.bashrc', '%2e%2e%2f', '\\0', '.', '..', ' ..', 'song\\u202evaw.exe', 'name.wav',
                           'link.wav', '\\u00e9'.repeat(150)];
            const one_by_one = [];
            for (const name of names) one_by_one.push(await save(name));
            // Unencoded: fetch sends the Latin-1 byte 0xE9, which the header rule refuses.
            one_by_one.push(await save('raw', 'Mix\\u00e9.wav'));
            const at_once = await Promise.all([1, 2, 3, 4, 5, 6].map((n) => save('take ' + n, 'take.wav')));
            return { one_by_one, at_once };"""
        )
        d = host.downloads
        self.assertEqual(answers["one_by_one"], [
            str(d / "-..-.bashrc"), str(d / "%2e%2e%2f"), str(d / "-"), str(d / "export.bin"), str(d / "export (2).bin"),
            str(d / ". (2)."), str(d / "song\u202evaw.exe"), str(d / "name (3).wav"), str(d / "link (2).wav"),
            "rejected: Could not save " + "\u00e9" * 150 + ": File name too long (os error 36)",
            str(d / "export (3).bin"),
        ])
        self.assertEqual(sorted(answers["at_once"]), sorted(str(d / n) for n in
                         ["take.wav", "take (2).wav", "take (3).wav", "take (4).wav", "take (5).wav", "take (6).wav"]))
        for path in answers["at_once"]:
            self.assertRegex(Path(path).read_text(), r"^take [1-6]$")
        self.assertEqual(len({Path(p).read_text() for p in answers["at_once"]}), 6)
        self.assertEqual(Path(answers["one_by_one"][0]).read_text(), "../../.bashrc")

        self.assertEqual((d / "name.wav").read_text(), "first")
        self.assertEqual((d / "name (2).wav").read_text(), "second")
        self.assertEqual(os.readlink(d / "link.wav"), str(victim))
        self.assertFalse(victim.exists())
        self.assertEqual((host.home / ".bashrc").read_text(), "export PATH")
        self.assertEqual(sorted(p.name for p in host.home.iterdir() if not p.name.startswith(".")), ["Downloads"])
        self.assertEqual(len(host.saved()), 3 + 10 + 6)
        saved = [p for p in answers["one_by_one"] + answers["at_once"] if not p.startswith("rejected")]
        self.assertEqual(sorted(revealed_path() for _ in saved), sorted(saved))


EVENTS = ["qrvl://cmd", "qrvl://zoom-fit", "qrvl://zoom-in", "qrvl://zoom-out", "qrvl://about", "qrvl://help"]


class MenuTest(HostCase):
    """The menu bar and its keys, driven through the X server."""

    def setUp(self):
        self.host = self.start(ARGS.probe)
        self.host.wait_until("document.readyState === 'complete'")
        # Every host event the page can hear, and every Control key that reaches the page.
        self.host.eval(
            f"""window.__events = [];
            window.__keys = [];
            for (const name of {EVENTS}) await qrvlHost.listen(name, (e) => __events.push([e.event, e.payload]));
            const modifiers = ['Control', 'Shift', 'Alt', 'Meta'];
            addEventListener('keydown', (e) => {{ if (e.ctrlKey && !modifiers.includes(e.key)) __keys.push(e.key); }}, true);"""
        )

    def events_after(self, count):
        self.host.wait_until(f"__events.length >= {count}")
        return self.host.eval("return __events;")

    def test_accelerators_send_one_event_per_key_press(self):
        self.host.key("ctrl+shift+n", "ctrl+shift+n", "ctrl+z", "ctrl+shift+z", "ctrl+d", "ctrl+shift+f", "ctrl+equal",
                      "ctrl+minus", "ctrl+alt+Up", "ctrl+alt+Down")
        self.assertEqual(self.events_after(10), [
            ["qrvl://cmd", "new-track"], ["qrvl://cmd", "new-track"], ["qrvl://cmd", "undo"], ["qrvl://cmd", "redo"],
            ["qrvl://cmd", "clip-duplicate"], ["qrvl://zoom-fit", None], ["qrvl://zoom-in", None],
            ["qrvl://zoom-out", None], ["qrvl://cmd", "track-up"], ["qrvl://cmd", "track-down"],
        ])
        # The menu took the keys: the page never saw them, so nothing happens twice.
        self.assertEqual(self.host.eval("return __keys;"), [])

    def test_choosing_items_from_the_menu_bar(self):
        help_menu = (377, 330, 380)  # title's x, and where the menu's left edge falls
        app_menu = (50, -20, 20)
        self.host.choose(*help_menu, "Return")  # QRVL Tembrel Help
        self.assertEqual(self.events_after(1), [["qrvl://help", None]])
        self.host.choose(*app_menu, "Return")  # About QRVL Tembrel
        self.assertEqual(self.events_after(2)[1], ["qrvl://about", None])
        self.host.choose(*help_menu, "Down", "Return")  # Quorvel website
        self.assertEqual(self.host.next_opened(), "https://quorvel.example")
        self.host.choose(*help_menu, "Down", "Down", "Return")  # Contact support…
        self.assertEqual(self.host.next_opened(), "mailto:support@quorvel.example?subject=Tembrel%20support")

    def test_an_unlistened_handler_hears_nothing(self):
        self.host.eval(
            """window.__heard = [];
            const off = await qrvlHost.listen('qrvl://zoom-in', () => __heard.push('removed'));
            await qrvlHost.listen('qrvl://zoom-in', () => __heard.push('kept'));
            off();"""
        )
        self.host.key("ctrl+equal")
        self.host.wait_until("__heard.length >= 1")
        self.assertEqual(self.host.eval("return __heard;"), ["kept"])

    def test_cut_copy_paste_and_select_all_act_in_the_focused_field(self):
        # Editing items go to the page as commands, plain keys as key events,
        # and the two may overtake each other: each step waits for its effect.
        host = self.host
        host.eval(
            """document.body.insertAdjacentHTML('beforeend', '<input id=a value="hello world"><input id=b>');
            document.getElementById('a').focus();"""
        )
        def wait_for(field, text):
            host.wait_until(f"document.getElementById('{field}').value === {json.dumps(text)}",
                            show_js="[...document.querySelectorAll('input')].map((i) => i.value)")

        host.key("ctrl+a", "ctrl+x")
        wait_for("a", "")
        host.eval("document.getElementById('b').focus();")
        host.key("ctrl+v")
        wait_for("b", "hello world")
        host.key("ctrl+v")
        wait_for("b", "hello worldhello world")
        # Keys reach GTK after xdotool returns, so the copy is awaited before the focus moves.
        host.eval("document.getElementById('b').addEventListener('copy', () => { window.__copied = true; });")
        host.key("ctrl+a", "ctrl+c")
        host.wait_until("window.__copied === true")
        host.eval("document.getElementById('a').focus();")
        host.key("ctrl+v")
        wait_for("a", "hello worldhello world")
        self.assertEqual(host.eval("return __events;"), [])


# noiseWav(frames, tail): the bytes of a stereo 16-bit WAV of noise at the page's context rate, `frames` in
# its data chunk, then, when `tail` is given, a second data chunk of `tail` frames of noise.
NOISE_WAV_JS = """const noiseWav = async (frames, tail = null) => {
  const probe = new AudioContext();
  const rate = probe.sampleRate;
  await probe.close();
  const dataEnd = 44 + frames * 4;
  const bytes = new Uint8Array(dataEnd + (tail === null ? 0 : 8 + tail * 4));
  const view = new DataView(bytes.buffer);
  [[0, 0x46464952], [4, bytes.length - 8], [8, 0x45564157], [12, 0x20746d66], [16, 16], [24, rate],
   [28, rate * 4], [36, 0x61746164], [40, frames * 4]].forEach(([at, value]) => view.setUint32(at, value, true));
  [[20, 1], [22, 2], [32, 4], [34, 16]].forEach(([at, value]) => view.setUint16(at, value, true));
  if (tail !== null) [[dataEnd, 0x61746164], [dataEnd + 4, tail * 4]].forEach(([at, value]) => view.setUint32(at, value, true));
  let x = 1;
  for (let at = 44; at < bytes.length; at += 2) {
    if (at === dataEnd) at += 8;
    x = (Math.imul(x, 1103515245) + 12345) >>> 0;
    view.setInt16(at, (x >>> 16) - 32768, true);
  }
  return bytes;
};
"""

HELP_MENU = (377, 330, 380)  # the title's x, and where the open menu's left edge falls
APP_MENU = (50, -20, 20)
EDIT_MENU = (127, 80, 130)


class EditorTest(HostCase):
    """The editor page driven through the host's menu, keys and bridge."""

    def setUp(self):
        self.host = self.start(ARGS.probe)
        # The services publish window.QRVL once the host has answered app_info.
        self.host.wait_until("window.QRVL !== undefined && window.__qrvlAudio !== undefined")

    def test_the_page_knows_it_runs_in_the_host(self):
        info = self.host.eval("return { inApp: QRVL.inApp, info: QRVL.info };")
        self.assertTrue(info["inApp"])
        self.assertEqual(info["info"]["build"], "2")
        self.assertEqual(info["info"]["site"], "https://quorvel.example")

    def test_menu_keys_add_undo_and_zoom_once_per_press(self):
        host = self.host
        host.key("ctrl+shift+n", "ctrl+shift+n")
        host.wait_until("__qrvlAudio.tracks.length === 2", show_js="__qrvlAudio.tracks.length")
        self.assertEqual(host.eval("return __qrvlAudio.tracks.map((t) => t.name);"), ["Audio 1", "Audio 2"])
        host.key("ctrl+z")
        host.wait_until("__qrvlAudio.tracks.length === 1", show_js="__qrvlAudio.tracks.length")
        self.assertEqual(host.eval("return __qrvlAudio.tracks.map((t) => t.name);"), ["Audio 1"])
        host.key("ctrl+equal")
        host.wait_until("__qrvlAudio.zoom === 120", show_js="__qrvlAudio.zoom")
        host.key("ctrl+minus", "ctrl+minus")
        host.wait_until("Math.abs(__qrvlAudio.zoom - 80 / 1.5) < 1e-9", show_js="__qrvlAudio.zoom")
        host.key("ctrl+shift+f")
        host.wait_until("Math.abs(__qrvlAudio.zoom - 80 / 1.5) > 1e-9", show_js="__qrvlAudio.zoom")
        fitted, expected = host.eval(
            """const fitted = __qrvlAudio.zoom;
            __qrvlAudio.setZoom(80);
            __qrvlAudio.zoomToFit();
            return [fitted, __qrvlAudio.zoom];"""
        )
        self.assertEqual(fitted, expected)
        self.assertEqual(host.eval("return __qrvlAudio.tracks.length;"), 1)

    def test_about_shows_the_hosts_version_and_help_the_guide(self):
        host = self.host
        host.choose(*APP_MENU, "Return")  # About QRVL Tembrel
        host.wait_until("document.querySelector('.qrvl-about-ver') !== null")
        self.assertEqual(host.eval("return document.querySelector('.qrvl-about-ver').textContent;"),
                         "Version 1.0.0 (build 2)")
        host.eval("for (let i = 0; i < 3; i++) await new Promise(requestAnimationFrame);")
        shot("about")
        host.key("Escape")
        host.wait_until("document.querySelector('.qrvl-overlay') === null")
        host.choose(*HELP_MENU, "Return")  # QRVL Tembrel Help
        host.wait_until("document.querySelector('.qrvl-help') !== null")
        self.assertEqual(host.eval("return document.querySelector('.qrvl-sheet-title').textContent.trim();"),
                         "QRVL Tembrel Help")
        host.eval("for (let i = 0; i < 3; i++) await new Promise(requestAnimationFrame);")
        shot("help")

    def status_becomes(self, prefix):
        self.host.wait_until(f"byStatus().startsWith({json.dumps(prefix)})", show_js="byStatus()")
        return self.host.eval("return byStatus();")

    def pick(self, files_js):
        """Hands the files (a JS expression for a list of File) to the import, as a choice in the file picker would."""
        self.host.eval(
            f"""const picked = new DataTransfer();
            ({files_js}).forEach((f) => picked.items.add(f));
            const input = document.getElementById('files');
            input.files = picked.files;
            input.dispatchEvent(new Event('change'));"""
        )

    def wait_for_clip(self, timeout_ms=20000):
        self.host.wait_until("__qrvlAudio.tracks.some((t) => t.clips.length > 0)",
                             "document.getElementById('status').textContent", timeout_ms=timeout_ms)

    def clip_against_whole(self, file_js):
        """The first clip's frames and channels, those of the engine's decoding of the whole file, and how many
        samples differ between the two."""
        return self.host.eval(
            f"""const clip = __qrvlAudio.tracks[0].clips[0].buffer;
            const ctx = new AudioContext();
            const whole = await ctx.decodeAudioData(await ({file_js}).arrayBuffer());
            await ctx.close();
            let differing = 0;
            for (let c = 0; c < whole.numberOfChannels; c++) {{
              const a = whole.getChannelData(c), b = clip.getChannelData(c);
              for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) differing++;
            }}
            return [[clip.length, clip.numberOfChannels], [whole.length, whole.numberOfChannels], differing];""",
            timeout=120,
        )

    def test_files_without_audio_are_reported_not_left_decoding_or_made_clips(self):
        # WebKit's decoder never answers for no bytes, and answers a header without frames
        # with an empty buffer: both are reported, and the good file after them imports.
        def mono(frames):
            out = io.BytesIO()
            with wave.open(out, "wb") as wav:
                wav.setparams((1, 2, 44100, frames, "NONE", ""))
                wav.writeframes(bytes(frames * 2))
            return base64.b64encode(out.getvalue()).decode()

        self.pick(
            f"""[['empty.wav', ''], ['silent.wav', '{mono(0)}'], ['tenth.wav', '{mono(4410)}']].map(([name, base64]) =>
              new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name))"""
        )
        self.wait_for_clip()
        self.assertEqual(self.host.eval("return __qrvlAudio.tracks.map((t) => t.clips.map((c) => c.name));"),
                         [["tenth"]])

    def test_short_wavs_with_bytes_after_their_data_import_every_sample(self):
        # WebKit's decoder gives no frames for a file with a few bytes after its last chunk,
        # the pad byte of an odd-sized data chunk included, however short the file.
        rate = self.host.eval("const ctx = new AudioContext(); const rate = ctx.sampleRate; await ctx.close(); return rate;")
        noise = random.Random(7)
        cases = [  # name, channels, bits, frames, bytes after the data chunk, whether the RIFF size counts them
            ("pad.wav", 1, 8, 4411, b"\0", True),
            ("stray.wav", 1, 16, 4410, b"xyz", False),
            ("inside.wav", 2, 16, 2205, b"LIST\0\0\0", True),
        ]
        files = []
        for name, channels, bits, frames, after, counted in cases:
            block = channels * bits // 8
            data = noise.randbytes(frames * block)
            riff = 36 + len(data) + (len(after) if counted else 0)
            header = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", riff, b"WAVE", b"fmt ", 16, 1, channels, rate,
                                 rate * block, block, bits, b"data", len(data))
            files.append([name, bits, base64.b64encode(header + data + after).decode()])
        self.host.eval(f"window.__stray = {json.dumps(files)};")
        self.pick("__stray.map(([name, , base64]) => new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name))")
        # The import has ended when the view is fitted to its clips, or the last file failed.
        status = "document.getElementById('status').textContent"
        self.host.wait_until(f"{status}.startsWith('Zoom to Fit') || {status} === 'Could not decode inside.wav'", status)
        # Each clip against the samples in its file: integers over the full scale, 8-bit ones unsigned.
        clips = self.host.eval(
            """return __qrvlAudio.tracks.map((track, i) => {
              const { name, buffer } = track.clips[0], [, bits, base64] = __stray[i];
              const view = new DataView(Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)).buffer, 44);
              let differing = 0;
              for (let c = 0; c < buffer.numberOfChannels; c++) {
                const samples = buffer.getChannelData(c);
                for (let n = 0; n < buffer.length; n++) {
                  const at = (n * buffer.numberOfChannels + c) * bits / 8;
                  const sample = bits === 8 ? (view.getUint8(at) - 128) / 128 : view.getInt16(at, true) / 32768;
                  if (samples[n] !== sample) differing++;
                }
              }
              return [name, buffer.length, buffer.numberOfChannels, differing];
            });"""
        )
        self.assertEqual(clips, [[name[:-4], frames, channels, 0] for name, channels, _, frames, _, _ in cases])

    def test_a_long_wav_imports_sample_for_sample_as_the_engine_decodes_it_whole(self):
        # Long plain WAV files at the context's rate are decoded a piece at a time; this one
        # spans two joins and a partial last piece, and its samples are noise, so a frame
        # lost, doubled or shifted at a join shows.
        frames = 2**21 + 4321
        self.host.eval(NOISE_WAV_JS + f"window.__long = new File([await noiseWav({frames})], 'long.wav');")
        self.pick("[__long]")
        self.wait_for_clip(timeout_ms=120000)
        self.host.wait_until("!!document.querySelector('canvas.tile[data-drawn=\"1\"]')")
        self.host.eval("for (let i = 0; i < 3; i++) await new Promise(requestAnimationFrame);")
        shot("long-import")
        self.assertEqual(self.clip_against_whole("__long"), [[frames, 2], [frames, 2], 0])

    def test_a_long_wav_with_another_data_chunk_after_its_data_imports_as_the_engine_decodes_it_whole(self):
        # The engine decodes the last data chunk of a file, here 5,000 frames behind the first one's 47 s.
        self.host.eval(NOISE_WAV_JS + f"window.__twice = new File([await noiseWav({2**21 + 4321}, 5000)], 'twice.wav');")
        self.pick("[__twice]")
        self.wait_for_clip(timeout_ms=120000)
        self.assertEqual(self.clip_against_whole("__twice"), [[5000, 2], [5000, 2], 0])

    def test_save_project_twice_writes_two_manifests_into_downloads(self):
        host = self.host
        host.eval("window.byStatus = () => document.getElementById('status').textContent;")
        host.key("ctrl+shift+n", "ctrl+shift+n")
        host.wait_until("__qrvlAudio.tracks.length === 2")
        host.click_element("save")
        self.assertEqual(self.status_becomes("Session manifest saved"),
                         "Session manifest saved (Downloads/Untitled Session.quorvel.json). Keep your original audio!")
        first = host.downloads / "Untitled Session.quorvel.json"
        self.assertEqual(revealed_path(), str(first))
        manifest = json.loads(first.read_text())
        self.assertEqual(manifest["name"], "Untitled Session")
        self.assertEqual([t["name"] for t in manifest["tracks"]], ["Audio 1", "Audio 2"])

        host.eval("document.getElementById('status').textContent = '';")
        host.click_element("save")
        self.assertEqual(self.status_becomes("Session manifest saved"),
                         "Session manifest saved (Downloads/Untitled Session.quorvel (2).json). Keep your original audio!")
        self.assertEqual(revealed_path(), str(host.downloads / "Untitled Session.quorvel (2).json"))
        self.assertEqual(host.saved(), ["Untitled Session.quorvel (2).json", "Untitled Session.quorvel.json"])
        self.assertEqual(json.loads(first.read_text()), manifest)

    def export_and_read_back(self, seconds):
        """Exports the session as its first WAV, checks the report, the reveal and the format,
        and answers the file's interleaved 16-bit samples."""
        self.host.click_element("export")
        self.assertEqual(self.status_becomes("WAV mix exported"),
                         "WAV mix exported successfully \u00b7 Downloads/Untitled Session.wav")
        path = self.host.downloads / "Untitled Session.wav"
        self.assertEqual(revealed_path(), str(path))
        with wave.open(str(path)) as wav:
            self.assertEqual((wav.getnchannels(), wav.getsampwidth(), wav.getframerate()), (2, 2, 44100))
            self.assertEqual(wav.getnframes(), seconds * 44100)
            return array.array("h", wav.readframes(wav.getnframes()))

    def test_export_writes_a_wav_that_an_independent_reader_accepts(self):
        host = self.host
        host.eval(
            """window.byStatus = () => document.getElementById('status').textContent;
            const seconds = 2, rate = 44100;
            const buffer = new AudioBuffer({ length: seconds * rate, numberOfChannels: 1, sampleRate: rate });
            const data = buffer.getChannelData(0);
            for (let i = 0; i < data.length; i++) data[i] = 0.5 * Math.sin((2 * Math.PI * 440 * i) / rate);
            __qrvlAudio.ingestBuffers([{ name: 'tone', buffer }]);"""
        )
        samples = self.export_and_read_back(2)
        self.assertGreater(max(abs(v) for v in samples[44100:44100 + 2000]), 3000, "the tone is missing")

    def test_export_is_the_session_as_heard_from_its_first_frame_to_its_last(self):
        # A minute's file travels to the host in parts. Left: one sample at 0 s. Right: a clip
        # of 0.25 whose last 10 ms step up to 0.5 and end with the session. The master passes
        # levels unchanged, but delays them by its look-ahead, which the export takes out.
        # Each offline render pauses after two quanta until a garbage collection has taken
        # every node of its graph the page lets go of, as one may at any time during a render:
        # the engine frees such a node once nothing plays into it, with what its look-ahead holds.
        host, rate, seconds = self.host, 44100, 61
        host.eval(
            f"""window.byStatus = () => document.getElementById('status').textContent;
            const nodes = [];
            const connect = AudioNode.prototype.connect;
            AudioNode.prototype.connect = function (...args) {{
              if (this.context instanceof OfflineAudioContext) nodes.push(new WeakRef(this));
              return connect.apply(this, args);
            }};
            const startRendering = OfflineAudioContext.prototype.startRendering;
            OfflineAudioContext.prototype.startRendering = function () {{
              this.suspend(256 / this.sampleRate).then(async () => {{
                for (let round = 0; round < 50 && nodes.some((node) => node.deref()); round++) {{
                  Array.from({{ length: 20 }}, () => new Float32Array(1 << 20));
                  await new Promise((resolve) => setTimeout(resolve, 0));
                }}
                this.resume();
              }});
              return startRendering.call(this);
            }};
            const frames = {seconds * rate};
            const impulse = new AudioBuffer({{ length: frames, numberOfChannels: 1, sampleRate: {rate} }});
            impulse.getChannelData(0)[0] = 0.8;
            const step = new AudioBuffer({{ length: frames, numberOfChannels: 1, sampleRate: {rate} }});
            step.getChannelData(0).fill(0.25).fill(0.5, frames - {rate // 100});
            __qrvlAudio.ingestBuffers([{{ name: 'impulse', buffer: impulse }}, {{ name: 'step', buffer: step }}]);
            const [left, right] = __qrvlAudio.tracks;
            left.pan = -1;
            right.pan = 1;
            const comp = document.getElementById('comp');
            comp.value = '0';
            comp.dispatchEvent(new Event('input'));
            const limiter = document.getElementById('limiter');
            limiter.checked = false;
            limiter.dispatchEvent(new Event('change'));"""
        )
        samples = self.export_and_read_back(seconds)
        path = host.downloads / "Untitled Session.wav"
        self.assertEqual(path.stat().st_size, 44 + 4 * seconds * rate)
        left, right = samples[0::2], samples[1::2]
        head = [abs(v) for v in left[:rate]]
        self.assertEqual(head.index(max(head)), 0, "the impulse is late")
        self.assertLessEqual(abs(head[0] - 26213), 16, "the impulse is not whole")
        self.assertTrue(all(abs(v - 8191) <= 16 for v in right[rate:-rate]), "the clip's level is wrong")
        self.assertTrue(all(v >= 0.45 * 32767 for v in right[-(rate // 100) + 1:]), "the clip's last 10 ms are cut")

    def test_export_sounds_at_the_chains_settled_level_from_its_first_frame(self):
        # A 1 kHz tone at -30 dBFS from 0 s through the default master settings: each window,
        # a whole number of the tone's periods, is as loud as the rest of the tone.
        host, rate = self.host, 44100
        host.eval(
            f"""window.byStatus = () => document.getElementById('status').textContent;
            const buffer = new AudioBuffer({{ length: 2 * {rate}, numberOfChannels: 2, sampleRate: {rate} }});
            for (let c = 0; c < 2; c++) {{
              const data = buffer.getChannelData(c);
              for (let i = 0; i < data.length; i++) data[i] = 10 ** (-30 / 20) * Math.sin((2 * Math.PI * 1000 * i) / {rate});
            }}
            __qrvlAudio.ingestBuffers([{{ name: 'tone', buffer }}]);"""
        )
        samples = self.export_and_read_back(2)

        def rms(channel, start, end):
            part = channel[round(start * rate):round(end * rate)]
            return math.sqrt(sum(v * v for v in part) / len(part))

        windows = [(0, 0.01), (0.01, 0.05), (0.05, 0.1), (0.1, 0.2), (0.2, 0.5)]
        for channel in (samples[0::2], samples[1::2]):
            steady = rms(channel, 1, 1.9)
            levels = [20 * math.log10(rms(channel, *w) / steady) for w in windows]
            self.assertTrue(all(abs(db) < 0.05 for db in levels), f"dB against the settled level: {levels}")

    def test_undo_and_redo_in_the_rename_prompt_act_on_its_field_once_per_press(self):
        # The menu takes Control-Z before the page sees it, and the page ignores the
        # editor's commands while a sheet is open: the prompt's field keeps its typing's own
        # undo and redo, from the keys and from the Edit menu, and the session's history stays.
        host = self.host
        host.eval("window.byStatus = () => document.getElementById('status').textContent;")
        host.key("ctrl+shift+n", "ctrl+shift+n")
        host.wait_until("__qrvlAudio.tracks.length === 2")
        host.click_element("rename")
        host.wait_until("document.activeElement?.classList.contains('qrvl-input')")
        # Moving the caret ends a typing step, so the field has two steps to undo.
        host.key("End", "space", "a", "b", "c", "Left", "End", "d")
        field = "document.querySelector('.qrvl-input').value"
        host.wait_until(f"{field} === 'Untitled Session abcd'", show_js=field)
        # A zoom step acts while a sheet is open: once it is seen, the press before it has done all it does.
        steps = [
            (lambda: host.key("ctrl+z"), "ctrl+equal", 120, "Untitled Session abc"),
            (lambda: host.key("ctrl+shift+z"), "ctrl+minus", 80, "Untitled Session abcd"),
            (lambda: host.choose(*EDIT_MENU, "Return"), "ctrl+equal", 120, "Untitled Session abc"),  # Edit > Undo
            (lambda: host.choose(*EDIT_MENU, "Down", "Return"), "ctrl+minus", 80, "Untitled Session abcd"),  # Redo
        ]
        for press, zoom_key, zoom, text in steps:
            press()
            host.key(zoom_key)
            host.wait_until(f"__qrvlAudio.zoom === {zoom}", show_js="__qrvlAudio.zoom")
            self.assertEqual(host.eval(f"return {field};"), text)
        self.assertEqual(host.eval("return [__qrvlAudio.tracks.length, byStatus()];"), [2, "Ready for your first track"])

        host.key("Return")
        host.wait_until("document.querySelector('.qrvl-overlay') === null")
        self.assertEqual(host.eval("return document.getElementById('session').textContent;"), "Untitled Session abcd")
        # Outside any field the same key undoes the session's last edit, once.
        host.key("ctrl+z", "ctrl+equal")
        host.wait_until("__qrvlAudio.zoom === 120", show_js="__qrvlAudio.zoom")
        self.assertEqual(host.eval("return [__qrvlAudio.tracks.length, byStatus()];"), [1, "Last edit undone"])

    def test_the_swap_list_is_drawn_on_the_well_and_chooses_through_the_platforms_list(self):
        host = self.host
        host.key("ctrl+shift+n", "ctrl+shift+n", "ctrl+shift+n")
        host.wait_until("__qrvlAudio.tracks.length === 3")
        host.eval("await document.fonts.ready; for (let i = 0; i < 3; i++) await new Promise(requestAnimationFrame);")
        x, y, width, height = host.eval(
            f"""const r = document.getElementById('swapWith').getBoundingClientRect();
            const menuBar = {SESSION.geometry(host.window())[1]} - innerHeight;
            return [r.left, menuBar + r.top, r.width, r.height].map(Math.round);"""
        )
        origin = dict(line.split("=") for line in SESSION.xdotool("getwindowgeometry", "--shell", host.window()).split())
        left, top = int(origin["X"]) + x, int(origin["Y"]) + y
        screen = host.home / "mixer.png"
        SESSION.screenshot(screen)
        shot("mixer")

        def pixels(px, py, w, h):
            raw = subprocess.run(["convert", str(screen), "-crop", f"{w}x{h}+{px}+{py}", "-depth", "8", "rgb:-"],
                                 capture_output=True, timeout=TIMEOUT, check=True).stdout
            return [tuple(raw[i:i + 3]) for i in range(0, len(raw), 3)]

        # A row above the text, clear of the rounded corners and the arrow: the well's colour.
        well = (0x0A, 0x0D, 0x15)
        row = pixels(left + 12, top + 3, width - 30, 1)
        self.assertTrue(all(max(abs(a - b) for a, b in zip(p, well)) <= 2 for p in row), sorted(set(row)))
        # The arrow at the right end, in the text's colour.
        arrow = pixels(left + width - 14, top + height // 2 - 4, 10, 8)
        self.assertGreaterEqual(max(min(p) for p in arrow), 0xC0, sorted(set(arrow)))

        # Its keys, and a click that opens the platform's list beside it.
        value = "document.getElementById('swapWith').value"
        host.eval("document.getElementById('swapWith').focus();")
        host.key("Down")
        host.wait_until(f"{value} === '2'", show_js=value)
        host.click(x + width // 2, y + height // 2)
        host.wait_for_menu(left - 20, left + 20)
        host.key("Up", "Return")
        host.wait_until(f"{value} === '1'", show_js=value)

    def test_the_footer_link_opens_the_site_through_the_host(self):
        self.host.eval("document.getElementById('siteLink').click();")
        self.assertEqual(self.host.next_opened(), "https://quorvel.example")


class DropImportTest(HostCase):
    """Files dragged from another program onto the window, through the X server's drag and
    drop, imported by the page's own drop handling."""

    def setUp(self):
        self.host = self.start(ARGS.probe)
        self.host.wait_until("window.QRVL !== undefined && window.__qrvlAudio !== undefined")
        # Every text the status line shows, and where each drop event the page sees lands.
        self.host.eval(
            """window.__statuses = [];
            window.__drops = [];
            const status = document.getElementById('status');
            new MutationObserver(() => __statuses.push(status.textContent))
              .observe(status, { childList: true, characterData: true, subtree: true });
            addEventListener('drop', (e) => __drops.push([e.clientX, e.clientY, e.dataTransfer.files.length]), true);"""
        )

    def tone(self, name, seconds, channels):
        path = self.host.home / name
        frames = int(seconds * 44100)
        with wave.open(str(path), "wb") as out:
            out.setparams((channels, 2, 44100, frames, "NONE", ""))
            out.writeframes(array.array("h", [400 * (i % 50) for i in range(frames * channels)]).tobytes())
        return path

    def drop(self, *offer):
        self.assertEqual(SESSION.drag(self.host, ARGS.drag_source, *offer), ["ended"], offer)

    def clips_once(self, count):
        """The tracks and their clips (name, duration, channels) once the session holds `count` clips."""
        self.host.wait_until(f"__qrvlAudio.tracks.flatMap((t) => t.clips).length === {count}",
                             "document.getElementById('status').textContent")
        return self.host.eval("""return __qrvlAudio.tracks.map((t) => [t.name, t.clips.map((c) =>
            [c.name, Math.round(c.duration * 1000) / 1000, c.buffer.numberOfChannels])]);""")

    def statuses(self):
        return self.host.eval("const seen = __statuses; window.__statuses = []; return seen;")

    def test_dropped_files_become_one_clip_each_on_new_tracks(self):
        self.drop(self.tone("one.wav", 0.5, 2).as_uri())
        self.assertEqual(self.clips_once(1), [["Audio 1", [["one", 0.5, 2]]]])
        # The first file into an empty session: the view is fitted once it has loaded.
        self.host.wait_until("document.getElementById('status').textContent.startsWith('Zoom to Fit')")
        self.assertEqual(self.statuses()[0], "Decoding one.wav…")
        # The drop lands where the pointer let go: (700, 450) on the screen, in the page below the menu bar.
        geometry = dict(line.split("=") for line in SESSION.xdotool("getwindowgeometry", "--shell", self.host.window()).split())
        menu_bar = int(geometry["HEIGHT"]) - self.host.eval("return innerHeight;")
        self.assertEqual(self.host.eval("return __drops;"),
                         [[700 - int(geometry["X"]), 450 - int(geometry["Y"]) - menu_bar, 1]])

        folder = self.host.home / "Takes"
        folder.mkdir()
        self.drop(self.tone("a.wav", 0.25, 1).as_uri(), folder.as_uri(), self.tone("b take.wav", 1.0, 1).as_uri())
        self.assertEqual(self.clips_once(3), [["Audio 1", [["one", 0.5, 2]]], ["Audio 2", [["a", 0.25, 1]]],
                                              ["Audio 3", [["b take", 1.0, 1]]]])
        self.host.wait_until("document.getElementById('status').textContent.startsWith('Loaded b take.wav')")
        self.assertRegex(self.statuses()[-1], r"^Loaded b take\.wav · 00:01\.0 · 1 ch · (44\.1|48) kHz$")
        self.host.eval("for (let i = 0; i < 3; i++) await new Promise(requestAnimationFrame);")
        shot("dropped")

    def test_a_dropped_text_file_is_reported_and_changes_nothing(self):
        notes = self.host.home / "notes.txt"
        notes.write_text("not audio at all\n")
        self.drop(notes.as_uri())
        self.host.wait_until("document.getElementById('status').textContent === 'Could not decode notes.txt'")
        self.assertEqual(self.statuses(), ["Decoding notes.txt…", "Could not decode notes.txt"])
        self.assertEqual(self.host.eval("return __qrvlAudio.tracks.length;"), 0)

    def test_link_and_text_drags_import_nothing_and_stay_on_the_page(self):
        for count, offer in enumerate((["https://quorvel.example/take.wav"], ["--text", "just some words"]), 1):
            self.drop(*offer)
            # The drop reached the page, whose handler runs in the same dispatch: it found no file.
            self.host.wait_until(f"__drops.length === {count}")
            self.assertEqual(self.host.eval("return __drops.at(-1)[2];"), 0, offer)
        self.host.eval("for (let i = 0; i < 3; i++) await new Promise(requestAnimationFrame);")
        self.assertEqual(self.host.eval("return [location.href, __qrvlAudio.tracks.length, __statuses];"),
                         ["tembrel://localhost/index.html", 0, []])

    def test_a_file_dropped_while_a_sheet_is_open_is_imported(self):
        self.host.eval("QRVL.confirm('Delete this track?', { ok: 'Delete', danger: true });")
        self.host.wait_until("document.querySelector('.qrvl-overlay') !== null")
        self.drop(self.tone("under the sheet.wav", 0.5, 1).as_uri())
        self.assertEqual(self.clips_once(1), [["Audio 1", [["under the sheet", 0.5, 1]]]])
        self.assertTrue(self.host.eval("return document.querySelector('.qrvl-overlay') !== null;"))
        self.host.eval("for (let i = 0; i < 3; i++) await new Promise(requestAnimationFrame);")
        shot("dropped-under-a-sheet")


class QuitTest(HostCase):
    """Quit and Close Window end the process."""

    def test_quit_and_close_window_end_the_process(self):
        for keys in (["ctrl+q"], ["ctrl+w"]):
            host = self.start(ARGS.binary)
            host.window()
            host.key(*keys)
            self.assertEqual(host.proc.wait(timeout=TIMEOUT), 0, keys)


def main():
    run_suite(sys.modules[__name__], "--binary", "--probe", "--file-manager", "--drag-source", optional={"--shots": None})


if __name__ == "__main__":
    main()
