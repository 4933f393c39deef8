"""The window around its web view's process, under Xvfb: the process ended by a signal as a crash
or the kernel's memory killer ends it, the web view's context menu, keys and scripts that would
reload the page, and HOME folders that name nothing.

    test_web_process.py --binary build/tembrel --probe build/tests/host/tembrel_probe \\
                        --file-manager build/tests/host/tembrel_fake_file_manager

The web process is found in the host's process tree and killed by its pid. The message about it
is found on screen as the host's new dialog window and dismissed with a key; the probe reads its
texts and the context menus as the shell leaves them, and evaluates checks in the page.
"""

import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

from harness import TIMEOUT, Host, Session, SoundServer, process_tree, run_suite

ARGS = None
SESSION = None

STOPPED = ["The editor stopped unexpectedly",
           "Unsaved work since the last Save Project is lost. The editor starts again with an empty session."]
STATUS = "document.getElementById('status').textContent"
# A clip of a second's tone, so that Play has something to play.
ONE_CLIP_JS = """const rate = 44100;
const buffer = new AudioBuffer({ length: rate, numberOfChannels: 1, sampleRate: rate });
buffer.getChannelData(0).fill(0.25);
__qrvlAudio.ingestBuffers([{ name: 'tone', buffer }]);"""


def setUpModule():
    global SESSION
    # Some hosts start in a folder of their own.
    ARGS.binary, ARGS.probe = os.path.abspath(ARGS.binary), os.path.abspath(ARGS.probe)
    SESSION = Session(ARGS.file_manager)


def tearDownModule():
    SESSION.close()


def web_processes(host):
    return [pid for pid, name in process_tree(host.proc.pid) if name == "WebKitWebProces"]


def shell_state(host, what):
    """What the probe reads of the shell: "messages" on screen, or the "context_menus" asked for."""
    return host._ask({what: True}, TIMEOUT)["ok"]


def wait_for(holds, failure):
    """Polls every 50 ms: X reports no event a client could await for another client's window,
    nor the end of a process it did not start."""
    deadline = time.monotonic() + TIMEOUT
    while not (found := holds()):
        if time.monotonic() > deadline:
            raise AssertionError(failure)
        time.sleep(0.05)
    return found


class WebViewCase(unittest.TestCase):
    def editor(self, env=None):
        host = Host(SESSION, ARGS.probe, env=env)
        self.addCleanup(host.close)
        host.wait_until("window.QRVL !== undefined && window.__qrvlAudio !== undefined")
        return host

    def dialogs(self, host):
        """The host's dialog windows on screen."""
        # xdotool fails where it finds none.
        windows = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(host.proc.pid), "--name", ""],
                                 env=SESSION.env(), capture_output=True, timeout=TIMEOUT).stdout.decode().split()
        return [w for w in windows if "_NET_WM_WINDOW_TYPE_DIALOG" in SESSION.xprop(w, "_NET_WM_WINDOW_TYPE")]

    def kill_web_process(self, host, signal_number):
        """Kills the web process and waits for the host's message; answers its window."""
        [pid] = web_processes(host)
        os.kill(pid, signal_number)
        wait_for(lambda: pid not in web_processes(host), f"web process {pid} outlived the signal")
        [dialog] = wait_for(lambda: self.dialogs(host), "no message after the web process ended")
        self.assertEqual(shell_state(host, "messages"), [STOPPED])
        return pid, dialog

    def dismiss(self, host, dialog):
        SESSION.xdotool("windowfocus", "--sync", dialog)
        SESSION.xdotool("key", "Return")
        wait_for(lambda: not self.dialogs(host), "the message stayed on screen")
        host.wait_until("window.QRVL !== undefined && window.__qrvlAudio !== undefined")


class WebProcessEndTest(WebViewCase):
    def test_each_end_of_the_web_process_is_told_and_the_editor_starts_again_working(self):
        host = self.editor()
        # A crash (abort) and the kernel's memory killer (SIGKILL), one after the other.
        for signal_number in (signal.SIGABRT, signal.SIGKILL):
            with self.subTest(signal=signal_number.name):
                host.key("ctrl+shift+n")
                host.wait_until("__qrvlAudio.tracks.length > 0")
                dead, dialog = self.kill_web_process(host, signal_number)
                self.dismiss(host, dialog)
                self.assertNotIn(dead, web_processes(host))
                self.assertEqual(host.eval(f"return [__qrvlAudio.tracks.length, {STATUS}];"),
                                 [0, "Ready for your first track"])
                # Play through the X server, and a menu command through its key.
                host.eval(ONE_CLIP_JS)
                host.click_element("play")
                host.wait_until("document.getElementById('play').classList.contains('on')", STATUS)
                host.click_element("play")
                host.key("ctrl+shift+n")
                host.wait_until("__qrvlAudio.tracks.length === 2")

    def test_a_take_of_the_dead_page_ends_with_it(self):
        sound = SoundServer(tempfile.mkdtemp(dir=SESSION.root))
        self.addCleanup(sound.close)
        host = self.editor(env=sound.env())
        host.click_element("record")
        host.wait_until(f"{STATUS} === 'Recording microphone…'", STATUS)
        self.assertEqual(len(sound.readers()), 1, "the microphone is not being read")
        _, dialog = self.kill_web_process(host, signal.SIGKILL)
        # While the message is still up: nobody is left to stop the take.
        wait_for(lambda: not sound.readers(), "the dead page's take kept the microphone open")
        self.assertEqual(len(self.dialogs(host)), 1)
        self.dismiss(host, dialog)
        host.click_element("record")
        host.wait_until(f"{STATUS} === 'Recording microphone…'", STATUS)
        host.click_element("record")
        host.wait_until("__qrvlAudio.tracks.some((t) => t.clips.length > 0)", STATUS)
        self.assertEqual(sound.readers(), [])


class NoReloadTest(WebViewCase):
    """An editor window has no page navigation: nothing the user or the page does reloads it."""

    def context_menu_at(self, host, x, y):
        """Right-clicks at window coordinates; answers the menu the shell left (None: none shown)."""
        asked = shell_state(host, "context_menus")["count"]
        host.focus()
        SESSION.xdotool("mousemove_relative", "--sync", "--", "1", "0",
                        "mousemove", "--window", host.window(), "--sync", str(x), str(y), "click", "3")
        [menus] = wait_for(lambda: [m for m in [shell_state(host, "context_menus")] if m["count"] > asked],
                           "the right-click asked for no context menu")
        return menus["last"]

    def centre(self, host, selector):
        return host.eval(
            f"""const r = document.querySelector({selector!r}).getBoundingClientRect();
            const menuBar = {SESSION.geometry(host.window())[1]} - innerHeight;
            return [Math.round(r.left + r.width / 2), Math.round(menuBar + r.top + r.height / 2)];""")

    def test_the_context_menu_offers_only_editing_and_only_in_text_fields(self):
        host = self.editor()
        places = {
            "the timeline": "#tracks",
            "a button": "#play",
            "the site link": "#siteLink",
            "the brand's image": ".brand img",
            "the status line": "#status",
        }
        for place, selector in places.items():
            with self.subTest(place=place):
                self.assertIsNone(self.context_menu_at(host, *self.centre(host, selector)))
        host.click_element("rename")
        host.wait_until("document.activeElement?.classList.contains('qrvl-input')")
        self.assertEqual(self.context_menu_at(host, *self.centre(host, ".qrvl-input")),
                         ["cut", "copy", "paste", "delete", "separator", "select-all", "insert-emoji", "separator",
                          "unicode"])
        host.wait_for_menus(lambda edges: len(edges) == 1, "the field's context menu is not on screen")
        host.key("Escape")
        host.wait_for_menus(lambda edges: not edges, "the context menu stayed open")

    def test_no_key_and_no_script_reloads_the_editor(self):
        host = self.editor()
        host.eval("window.__page = 'the first';")
        attempts = {
            "F5": lambda: host.key("F5"),
            "Ctrl+R": lambda: host.key("ctrl+r"),
            "Shift+Ctrl+R": lambda: host.key("shift+ctrl+r"),
            "Ctrl+F5": lambda: host.key("ctrl+F5"),
            "Shift+F5": lambda: host.key("shift+F5"),
            "the reload key": lambda: host.key("XF86Reload"),
            "location.reload()": lambda: host.eval("location.reload();"),
        }
        for tracks, (attempt, run) in enumerate(attempts.items(), start=1):
            with self.subTest(attempt=attempt):
                run()
                # A menu command after the attempt: a reload would start the page afresh before
                # the command reached it, so the page holds one track fewer and no mark.
                host.key("ctrl+shift+n")
                host.wait_until(f"__qrvlAudio.tracks.length >= {tracks} || window.__page === undefined")
                self.assertEqual(host.eval("return [window.__page, __qrvlAudio.tracks.length];"), ["the first", tracks])


class UnusableHomeTest(WebViewCase):
    """HOME naming a folder that does not exist, as Debian's service users have it, or nothing."""

    def start_as_service_user(self, binary, home):
        """A host with the given HOME, run by a user who cannot create it: `nobody` when the test
        runs as root, who could make any folder, else the test's own user. Its caches are where
        the platform puts them for that HOME; an empty one would put them in the working folder,
        so that HOME keeps the session's."""
        env = {"HOME": home, "PULSE_SERVER": self.sound.env()["PULSE_SERVER"],
               **({"XDG_CACHE_HOME": f"{home}/.cache"} if home else {})}
        if os.geteuid() == 0:
            # The session's folder (its sockets, its caches) must be passable to that user.
            SESSION.root.chmod(0o711)
            host = Host(SESSION, "setpriv", ["--reuid=65534", "--regid=65534", "--clear-groups", binary], env)
        else:
            host = Host(SESSION, binary, env=env)
        self.addCleanup(host.close)
        return host

    def setUp(self):
        # A sound server that user can reach: its folder is shared with the web process too.
        root = Path(tempfile.mkdtemp(dir=SESSION.root))
        root.chmod(0o711)
        self.sound = SoundServer(root)
        self.sound.dir.chmod(0o755)
        self.addCleanup(self.sound.close)

    def test_the_program_starts_and_a_save_reports_the_failure(self):
        for home in ("/nonexistent", ""):
            with self.subTest(home=home):
                self.assertFalse(home and Path(home).exists(), f"{home} exists on this machine")
                # The folder the program starts in, which an empty HOME must not stand for.
                working = Path(tempfile.mkdtemp(dir=SESSION.root))
                working.chmod(0o777)
                self.addCleanup(os.chdir, os.getcwd())
                os.chdir(working)
                product = self.start_as_service_user(ARGS.binary, home)
                product.window()
                self.assertIsNone(product.proc.poll(), "the program ended")
                product.close()
                host = self.start_as_service_user(ARGS.probe, home)
                host.wait_until("window.QRVL !== undefined && window.__qrvlAudio !== undefined")
                host.click_element("save")
                host.wait_until(f"{STATUS}.startsWith('Save failed')", STATUS)
                self.assertEqual(host.eval(f"return {STATUS};"), "Save failed: Could not save Untitled "
                                 "Session.quorvel.json: No such file or directory (os error 2)")
                self.assertEqual(list(working.iterdir()), [])
                self.assertFalse(home and Path(home).exists(), f"the save made {home}")


def main():
    run_suite(sys.modules[__name__], "--binary", "--probe", "--file-manager")


if __name__ == "__main__":
    main()
