#!/usr/bin/env python3
"""Runs one bundled page benchmark in WebKitGTK 6.0, the host's web view.

Usage: webkit-runner.py BENCH.html POLICY-PROGRAM   (run under an X display, e.g. xvfb-run)
Prints the engine's name and version on one line and the JSON report the page
posts (its detail lines and rows, or the error that stopped it) on the next.

A benchmark that needs trusted input posts what it wants to the `benchInput`
handler; the runner gives it through the X server (xdotool, XTEST), as a
person's keyboard and mouse would, and then calls the page's
`window.benchInputSent()`. The window is undecorated at the screen's origin,
so the page's client coordinates are screen coordinates.

The view takes the policy the host chooses on this display, which the second
argument's program (bench/host/acceleration_policy, of the host build) prints,
so that the figures are those of the path the editor takes on this machine.
"""
import json
import os
import subprocess
import sys

os.environ["GDK_BACKEND"] = "x11"

import gi  # noqa: E402

gi.require_version("Gtk", "4.0")
gi.require_version("GdkX11", "4.0")
gi.require_version("WebKit", "6.0")
from gi.repository import GdkX11, GLib, Gtk, WebKit  # noqa: E402

page, policy_program = sys.argv[1:3]
report = []
view = None
window = None


def on_message(_manager, value):
    report.append(value.to_string())
    app.quit()


def acceleration_policy():
    """The host's own choice on this display, from the program that asks the shell for it."""
    choice = subprocess.run([policy_program], check=True, capture_output=True, text=True, timeout=60).stdout.strip()
    return {"never": WebKit.HardwareAccelerationPolicy.NEVER, "always": WebKit.HardwareAccelerationPolicy.ALWAYS}[choice]


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True, timeout=30)


def give_input(action):
    """A key combination, or a press, moves and a release of the primary button along a path of client px."""
    xid = str(GdkX11.X11Surface.get_xid(window.get_surface()))
    xdotool("windowfocus", "--sync", xid)
    kind = action["kind"]
    if kind == "key":
        names = {"Control": "ctrl", "Shift": "shift"}
        xdotool("key", "--clearmodifiers", "+".join(names.get(k, k) for k in action["keys"]))
    elif kind == "pointer":
        path = [[round(x), round(y)] for x, y in action["path"]]
        args = ["mousemove", *map(str, path[0]), "mousedown", "1"]
        for x, y in path[1:]:
            args += ["mousemove", str(x), str(y)]
        xdotool(*args, "mouseup", "1")
    else:
        raise ValueError(f"unknown input {kind}")


def on_input(_manager, value):
    give_input(json.loads(value.to_string()))
    view.evaluate_javascript("window.benchInputSent()", -1, None, None, None, None, None)


def on_activate(application):
    global view, window
    manager = WebKit.UserContentManager()
    manager.register_script_message_handler("bench", None)
    manager.connect("script-message-received::bench", on_message)
    manager.register_script_message_handler("benchInput", None)
    manager.connect("script-message-received::benchInput", on_input)
    view = WebKit.WebView(user_content_manager=manager)
    view.get_settings().set_allow_file_access_from_file_urls(True)
    view.get_settings().set_hardware_acceleration_policy(acceleration_policy())
    window = Gtk.ApplicationWindow(application=application, default_width=1450, default_height=900)
    window.set_decorated(False)
    window.set_child(view)
    window.present()
    view.load_uri(GLib.filename_to_uri(page, None))


app = Gtk.Application(application_id="com.quorvel.tembrel.bench")
app.connect("activate", on_activate)
app.run([])
print(f"WebKitGTK {WebKit.get_major_version()}.{WebKit.get_minor_version()}.{WebKit.get_micro_version()}")
print(report[0] if report else '{"error": "the page posted no report"}')
sys.exit(0 if report else 1)
