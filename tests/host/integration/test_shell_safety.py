"""The window shell's limits under a hostile page, on the real window under Xvfb:
navigation away, dropped pages, links and files (what of them the page may
read, and who), bridge requests from frames and other origins, and capture
permissions.

    test_shell_safety.py --probe build/tests/host/tembrel_probe \
        --file-manager build/tests/host/tembrel_fake_file_manager \
        --drag-source build/tests/host/tembrel_drag_source

Proving that nothing happened needs a wait: each such wait is short and
bounded, and follows a control showing that the same path is observed when
something does happen.
"""

import hashlib
import http.server
import os
import queue
import subprocess
import sys
import threading
import time
import unittest

from harness import Host, Session, drained, run_suite, take

ARGS = None
SESSION = None
OTHER = None

EDITOR = "tembrel://localhost/index.html"
SITE = "https://quorvel.example"
REFUSED = "Bridge requests are answered only for the main window's page."
# Long enough for an allowed navigation to replace the page (the control in
# test_top_level_navigation_away_leaves_the_editor_in_place shows it).
SETTLE_S = 0.3


class OtherOrigin:
    """A local web server standing for any other origin; it queues every path asked of it."""

    FRAME = b"<!doctype html><script>parent.postMessage('other origin loaded', '*')</script>"

    def __init__(self):
        self.paths = queue.Queue()
        paths = self.paths

        class Handler(http.server.BaseHTTPRequestHandler):
            def respond(self):
                paths.put(self.path)
                body = OtherOrigin.FRAME if self.path == "/frame.html" else b"<!doctype html><p>elsewhere"
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            do_GET = do_POST = respond

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def paths_before_control(self, host):
        """Every path asked of the server before a request the page sends now: the
        control shows the page reaches the server, so anything earlier would be here."""
        host.eval(f"await fetch('{self.url}/control', {{ mode: 'no-cors' }});")
        seen = []
        while (path := take(self.paths, "at the other origin")) != "/control":
            seen.append(path)
        return seen

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def setUpModule():
    global SESSION, OTHER
    SESSION = Session(ARGS.file_manager)
    OTHER = OtherOrigin()


def tearDownModule():
    OTHER.close()
    SESSION.close()


class ShellCase(unittest.TestCase):
    """One probe per test, showing the editor with a renamed track and a mark in
    its document: both are lost if anything replaces the page."""

    probe_args = ()

    def setUp(self):
        self.host = Host(SESSION, ARGS.probe, self.probe_args)
        self.addCleanup(self.host.close)
        self.host.wait_until("window.QRVL !== undefined && window.__qrvlAudio !== undefined")
        self.host.eval("__qrvlAudio.command('new-track'); __qrvlAudio.tracks[0].name = 'Kept Take'; window.__mark = 'kept';")

    def evil_page(self):
        """A page on disk, as a downloaded or dropped file would be."""
        evil = self.host.home / "evil.html"
        evil.write_text("<!doctype html><title>evil</title>")
        return evil

    def editor_after_settling(self, what):
        # Waited out here, not in the page: a page that goes away never answers.
        time.sleep(SETTLE_S)
        try:
            return self.host.eval(
                "return [location.href, window.__mark ?? null, __qrvlAudio.tracks.map((t) => t.name)];", timeout=10)
        except queue.Empty:
            self.fail(f"{what}: the page no longer answers, something else replaced it")

    def assert_editor_in_place(self, what):
        self.assertEqual(self.editor_after_settling(what), [EDITOR, "kept", ["Kept Take"]], what)


class NavigationTest(ShellCase):
    def test_top_level_navigation_away_leaves_the_editor_in_place(self):
        evil = self.evil_page()
        away = f"{OTHER.url}/landing"
        link = "const a = document.createElement('a'); a.href = '{}'; a.target = '{}'; document.body.append(a); a.click();"
        form = ("const f = document.createElement('form'); f.method = '{}'; f.action = '{}'; f.target = '{}';"
                "document.body.append(f); f.submit();")
        cases = {
            "location.href, other origin": f"location.href = '{away}';",
            "location.href, https": "location.href = 'https://example.invalid/';",
            "location.href, data:": "location.href = 'data:text/html,<p>evil';",
            "location.href, file:": f"location.href = '{evil.as_uri()}';",
            "location.href, about:blank": "location.href = 'about:blank';",
            "location.replace": f"location.replace('{away}');",
            "location.assign": f"location.assign('{away}');",
            "top.location from a frame": f"""const f = document.createElement('iframe'); document.body.append(f);
                                              f.contentWindow.top.location = '{away}';""",
            "link click": link.format(away, "_self"),
            "link click, new window": link.format(away, "_blank"),
            "form GET": form.format("get", away, "_self"),
            "form POST": form.format("post", away, "_self"),
            "form POST, new window": form.format("post", away, "_blank"),
            "meta refresh": f"""const m = document.createElement('meta'); m.httpEquiv = 'refresh';
                                m.content = '0;url={away}'; document.head.append(m);""",
        }
        # Once one attempt has replaced the editor the rest would test nothing, so the first failure ends the test.
        for name, attempt in cases.items():
            self.host.eval(attempt)
            self.assert_editor_in_place(name)
        opened = self.host.eval(
            f"""return [window.open('{away}'), window.open('{away}', '_blank', 'noopener'),
                        window.open('data:text/html,<p>evil'), window.open('')].map(String);"""
        )
        self.assertEqual(opened, ["null"] * 4)
        self.assert_editor_in_place("window.open")
        self.assertEqual(SESSION.xdotool("search", "--onlyvisible", "--pid", str(self.host.proc.pid), "--name", ".").split(),
                         [self.host.window()])
        self.assertEqual(OTHER.paths_before_control(self.host), [])
        # The control: a navigation the shell allows is seen by the same check.
        self.host.eval("location.href = '/index.html?again';")
        self.assertEqual(self.editor_after_settling("the control"), [EDITOR + "?again", None, []])


class DropTest(ShellCase):
    """Real drags from another program, through the X server's drag and drop."""

    def setUp(self):
        super().setUp()
        self.count_drags()

    def count_drags(self):
        """Notes each drop event the page sees: the link WebKit hands it, and the files."""
        self.host.eval(
            """window.__drag = { drops: [] };
            addEventListener('drop', (e) => __drag.drops.push({ html: e.dataTransfer.getData('text/html'),
              files: [...e.dataTransfer.files].map((f) => [f.name, f.type]) }), true);"""
        )

    def drag_onto_the_page(self, *offer):
        return SESSION.drag(self.host, ARGS.drag_source, *offer)

    def dropped(self):
        """The drops the page has seen, once it has seen one."""
        self.host.wait_until("__drag.drops.length > 0", timeout_ms=10000)
        return self.host.eval("const drops = __drag.drops; __drag.drops = []; return drops;")

    def test_a_dropped_html_file_leaves_the_editor_in_place(self):
        # The shell takes a dropped file from WebKit and hands the page a File, as the file
        # chooser would: the page gets no link to the file, and nothing loads it.
        evil = self.evil_page()
        self.assertEqual(self.drag_onto_the_page(evil.as_uri()), ["ended"])
        self.assertEqual(self.dropped(), [{"html": "", "files": [["evil.html", "text/html"]]}])
        self.host.wait_until("document.getElementById('status').textContent === 'Could not decode evil.html'",
                             "document.getElementById('status').textContent")
        self.assert_editor_in_place("dropped on the editor")

    def test_a_drop_no_page_takes_is_not_loaded(self):
        # A page of our origin without drop handling: the web view's default is
        # to load what was dropped on it.
        bare = "tembrel://localhost/no-such-page"
        self.host.eval(f"location.href = '{bare}';")
        time.sleep(SETTLE_S)  # until the old page has gone: it would not answer
        self.host.wait_until(f"location.href === '{bare}' && document.readyState === 'complete'")
        self.count_drags()
        evil = self.evil_page()
        # A file reaches the page as a drop event that no one takes; a link goes to the
        # web view, which would load it as a page ("ended": it took the drop).
        for uri, drops in ((evil.as_uri(), [{"html": "", "files": [["evil.html", "text/html"]]}]),
                           (f"{OTHER.url}/dropped.html", [])):
            self.assertEqual(self.drag_onto_the_page(uri), ["ended"], uri)
            time.sleep(SETTLE_S)
            self.assertEqual(self.host.eval("return [location.href, __drag.drops];", timeout=10), [bare, drops], uri)
            self.host.eval("__drag.drops = [];")
        self.assertEqual(OTHER.paths_before_control(self.host), [])

    def test_dropped_files_arrive_byte_exact_in_order_and_what_is_no_file_is_skipped_without_blocking(self):
        home = self.host.home
        big = home / "big.bin"
        big.write_bytes(os.urandom(24 * 1024 * 1024 + 123))
        small = home / "small.wav"
        small.write_bytes(b"RIFF" + os.urandom(100))
        empty = home / "empty.wav"
        empty.write_bytes(b"")
        folder = home / "folder.wav"
        folder.mkdir()
        # Opened for reading the ordinary way, a pipe without a writer would hold up the window for good.
        pipe = home / "pipe.wav"
        os.mkfifo(pipe)
        dangling = home / "dangling.wav"
        dangling.symlink_to(home / "gone.wav")
        expected = [[p.name, t, p.stat().st_size, hashlib.sha256(p.read_bytes()).hexdigest()]
                    for p, t in ((big, ""), (small, "audio/x-wav"), (empty, "audio/x-wav"))]
        self.host.eval(
            """const hex = (b) => [...new Uint8Array(b)].map((x) => x.toString(16).padStart(2, '0')).join('');
            addEventListener('drop', (e) => {
              window.__files = Promise.all([...e.dataTransfer.files].map(async (f) =>
                [f.name, f.type, f.size, hex(await crypto.subtle.digest('SHA-256', await f.arrayBuffer()))]));
            }, true);"""
        )
        offer = [p.as_uri() for p in (pipe, big, folder, dangling, small, empty)]
        # As a file manager offers them, and as a bare list of file addresses.
        for form in ((), ("--uri-list",)):
            self.assertEqual(self.drag_onto_the_page(*form, *offer), ["ended"], form)
            self.assertEqual(len(self.dropped()), 1, form)
            self.assertEqual(self.host.eval("return await __files;", timeout=120), expected, form)
        # With nothing but those, the shell declines the drop and the web view hands the page no file.
        self.assertEqual(self.drag_onto_the_page(pipe.as_uri(), folder.as_uri(), dangling.as_uri()), ["ended"])
        self.assertEqual([drop["files"] for drop in self.dropped()], [[]])
        self.assert_editor_in_place("after the drops")

    def windows(self):
        """The host's visible windows. X tells a client of ours nothing of the host's dialogs coming and
        going, so callers look every 50 ms; while a window is going away xdotool may find none."""
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.host.proc.pid), "--name", "."],
                               env=SESSION.env(), capture_output=True, text=True, timeout=30)
        return set(found.stdout.split())

    def test_a_drop_is_collected_once_by_its_own_chooser_and_the_users_chooser_stays_the_users(self):
        host = self.host
        take = host.home / "take.wav"
        take.write_bytes(b"RIFF" + os.urandom(1000))
        # The drop's chooser is held before it asks the shell, so the drop waits while the
        # choosers below are tried.
        host.eval(
            """const click = HTMLElement.prototype.click;
            window.__held = { choosers: [], click };
            HTMLElement.prototype.click = function () {
              if (this.type !== 'file' || !this.accept.startsWith('application/x-qrvl-drop-')) return click.call(this);
              __held.choosers.push(this.accept);
              __held.release = () => click.call(this);
            };
            // What a chooser of the given type is answered with: files, none, or (null) nothing yet.
            window.__answer = (accept) => new Promise((resolve) => {
              const input = document.createElement('input');
              __held.asked = input;  // kept until answered
              input.type = 'file';
              input.multiple = true;
              input.accept = accept;
              input.addEventListener('cancel', () => resolve([]));
              input.addEventListener('change', () => resolve([...input.files].map((f) => f.name)));
              click.call(input);
            });
            const hex = (b) => [...new Uint8Array(b)].map((x) => x.toString(16).padStart(2, '0')).join('');
            addEventListener('drop', (e) => {
              window.__digest = e.dataTransfer.files[0].arrayBuffer().then((b) => crypto.subtle.digest('SHA-256', b)).then(hex);
            }, true);"""
        )
        self.assertEqual(self.drag_onto_the_page(take.as_uri()), ["ended"])
        host.wait_until("__held.choosers.length === 1")
        accept = host.eval("return __held.choosers[0];")
        self.assertRegex(accept, r"^application/x-qrvl-drop-[0-9a-f]{32}$")
        token = accept.rsplit("-", 1)[1]

        # Choosers marked as a drop's that is not waiting get nothing, and no window opens for them.
        before = self.windows()
        guessed = [f"application/x-qrvl-drop-{'0' * 32}", f"application/x-qrvl-drop-{token[1:]}",
                   f"{accept}, audio/*", "application/x-qrvl-drop-"]
        # One chooser per evaluation: it stands for one gesture of the user's.
        self.assertEqual([host.eval(f"return await __answer('{type}');") for type in guessed], [[]] * len(guessed))
        # The page's own Import Audio chooser, asked for while the drop waits, is the user's: a window opens.
        host.eval("document.getElementById('import').click();")
        deadline = time.monotonic() + 20
        while not (opened := self.windows() - before):
            self.assertLess(time.monotonic(), deadline, "the page's own file chooser did not open")
            time.sleep(0.05)
        SESSION.xdotool("windowfocus", "--sync", opened.pop())
        SESSION.xdotool("key", "Escape")
        deadline = time.monotonic() + 20
        while self.windows() != before:
            self.assertLess(time.monotonic(), deadline, "the page's own file chooser did not close")
            time.sleep(0.05)
        self.assertEqual(host.eval("return document.getElementById('files').files.length;"), 0)

        # The drop's own chooser gets the dropped file, byte for byte.
        host.eval("__held.release();")
        host.wait_until("window.__digest !== undefined")
        self.assertEqual(host.eval("return await __digest;"), hashlib.sha256(take.read_bytes()).hexdigest())
        # Collected once: its token gets nothing more, through a chooser or the drop script.
        self.assertEqual(host.eval(f"return await __answer('{accept}');"), [])
        host.eval("HTMLElement.prototype.click = __held.click;")
        self.assertEqual(host.eval(f"return await __qrvlHostDrop('{token}', 5, 5);"), 0)
        self.assertEqual(self.windows(), before)
        self.assert_editor_in_place("after the choosers")


class FrameBridgeTest(ShellCase):
    def test_frames_and_other_origins_get_no_bridge(self):
        host = self.host
        outcome = host.eval(
            f"""const messages = [];
            addEventListener('message', (e) => messages.push(e.data));
            const frame = (attributes) => {{
              const f = Object.assign(document.createElement('iframe'), attributes);
              document.body.append(f);
              return f;
            }};
            const unloaded = {{
              other: frame({{ src: '{OTHER.url}/frame.html' }}),
              srcdoc: frame({{ srcdoc: '<script>parent.postMessage("srcdoc loaded", "*")<\\/script>' }}),
              data: frame({{ src: 'data:text/html,<script>parent.postMessage("data loaded", "*")<\\/script>' }}),
            }};
            const blank = frame({{}});
            const editor = frame({{ src: '/index.html' }});
            await new Promise((resolve) => editor.addEventListener('load', resolve, {{ once: true }}));
            while (!editor.contentWindow.QRVL) await new Promise(requestAnimationFrame);

            // Straight to the bridge's address, as the injected script would send.
            const forged = (win, token) => {{
              const headers = {{ 'x-file-name': 'from-frame.wav', 'content-type': 'application/octet-stream' }};
              if (token) headers['x-qrvl-bridge'] = token;
              const post = (command, body) => win.fetch('tembrel://localhost/__qrvl/invoke/' + command,
                  {{ method: 'POST', headers, body }}).then(async (r) => [r.status, await r.text()]);
              return Promise.all([post('save_export', new Uint8Array([1, 2, 3])),
                                  post('open_link', JSON.stringify({{ url: '{SITE}' }}))]);
            }};
            const frames = {{}};
            for (const [name, f] of [['blank', blank], ['editor', editor]]) {{
              frames[name] = {{
                bridge: typeof f.contentWindow.qrvlHost,
                untokened: await forged(f.contentWindow),
                guessed: await forged(f.contentWindow, '0'.repeat(32)),
              }};
            }}
            frames.editor.inApp = editor.contentWindow.QRVL.inApp;

            // A worker from a data: address runs in an opaque origin.
            const worker = new Worker('data:text/javascript,' + encodeURIComponent(`
              const post = (command, init) => fetch('tembrel://localhost/__qrvl/invoke/' + command,
                  {{ method: 'POST', body: 'x', ...init }}).then((r) => r.type, (e) => e.name);
              Promise.all([post('save_export', {{ mode: 'no-cors' }}),
                           post('open_link', {{ headers: {{ 'x-qrvl-bridge': '0' }} }})]).then(postMessage);`));
            const opaque = await new Promise((resolve) => {{ worker.onmessage = (e) => resolve(e.data); }});

            await new Promise((resolve) => setTimeout(resolve, {SETTLE_S * 1000}));
            const where = (f) => {{ try {{ return f.contentWindow.location.href; }} catch (e) {{ return e.name; }} }};
            return {{
              frames, opaque, messages,
              unloaded: Object.fromEntries(Object.entries(unloaded).map(([name, f]) => [name, where(f)])),
              tokenInSource: /[0-9a-f]{{32}}/.test(String(qrvlHost.invoke) + String(qrvlHost.listen)),
            }};""",
        )
        refused = [[400, REFUSED], [400, REFUSED]]
        for name in ("blank", "editor"):
            self.assertEqual(outcome["frames"][name]["bridge"], "undefined", name)
            self.assertEqual(outcome["frames"][name]["untokened"], refused, name)
            self.assertEqual(outcome["frames"][name]["guessed"], refused, name)
        # The editor loaded in a frame finds no host and runs as in a browser.
        self.assertFalse(outcome["frames"]["editor"]["inApp"])
        # The opaque origin may not read the answers; the host did not act on them either (below).
        self.assertEqual(outcome["opaque"], ["opaque", "TypeError"])
        # Frames from other origins, srcdoc and data: addresses are never loaded.
        self.assertEqual(outcome["messages"], [])
        self.assertEqual(outcome["unloaded"], {"other": "about:blank", "srcdoc": "about:blank", "data": "about:blank"})
        self.assertEqual(OTHER.paths_before_control(host), [])
        self.assertFalse(outcome["tokenInSource"])
        # The main frame's own requests, sent after the others, are the first to act.
        saved = host.eval(
            f"""await qrvlHost.invoke('open_link', {{ url: '{SITE}' }});
            return qrvlHost.invoke('save_export', new Uint8Array([7]), {{ headers: {{ 'x-file-name': 'main.wav' }} }});"""
        )
        self.assertEqual(saved, str(host.downloads / "main.wav"))
        self.assertEqual(host.saved(), ["main.wav"])
        self.assertEqual(host.next_opened(), SITE)
        self.assertEqual(drained(host.opened), [])


class PermissionTest(ShellCase):
    """WebKit's stand-in devices let capture requests reach the shell under Xvfb."""

    probe_args = ("--mock-capture-devices",)

    def test_only_the_microphone_is_granted(self):
        asked = self.host.eval(
            """const ask = (constraints) => navigator.mediaDevices.getUserMedia(constraints).then((stream) => {
              const kinds = stream.getTracks().map((t) => t.kind);
              stream.getTracks().forEach((t) => t.stop());
              return kinds;
            }, (e) => e.name);
            return {
              devices: [...new Set((await navigator.mediaDevices.enumerateDevices()).map((d) => d.kind))].sort(),
              microphone: await ask({ audio: true }),
              camera: await ask({ video: true }),
              both: await ask({ audio: true, video: true }),
              notifications: await Notification.requestPermission(),
              location: await new Promise((resolve) => navigator.geolocation.getCurrentPosition(
                () => resolve('granted'), (e) => resolve(e.code === e.PERMISSION_DENIED ? 'denied' : e.message))),
              clipboard: await navigator.clipboard.readText().then(() => 'granted', (e) => e.name),
            };"""
        )
        self.assertEqual(asked, {"devices": ["audioinput", "videoinput"], "microphone": ["audio"],
                                 "camera": "NotAllowedError", "both": "NotAllowedError", "notifications": "denied",
                                 "location": "denied", "clipboard": "NotAllowedError"})


def main():
    run_suite(sys.modules[__name__], "--probe", "--file-manager", "--drag-source")


if __name__ == "__main__":
    main()
