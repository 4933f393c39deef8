#!/usr/bin/env python3
"""Runs one bundled page benchmark in WebKitGTK 6.0, the host's web view.

Usage: webkit-runner.py BENCH.html   (run under an X display, e.g. xvfb-run)
Prints the engine's name and version on one line and the JSON report the page
posts (its detail lines and rows, or the error that stopped it) on the next.

A benchmark that needs trusted input posts what it wants to the `benchInput`
handler; the runner gives it through the X server (xdotool, XTEST), as a
person's keyboard and mouse would, and then calls the page's
`window.benchInputSent()`. The window is undecorated at the screen's origin,
so the page's client coordinates are screen coordinates.

The view takes the host's hardware-acceleration policy (src/shell/acceleration.h):
WebKit's CPU path on a machine without a GPU render node or with a software GL
renderer, WebKit's default otherwise, and TEMBREL_HARDWARE_ACCELERATION
("never" or "always") overrides the choice, so that the figures are those of
the path the editor takes on this machine.
"""
import ctypes
import json
import os
import subprocess
import sys

os.environ["GDK_BACKEND"] = "x11"

import gi  # noqa: E402

gi.require_version("Gtk", "4.0")
gi.require_version("Gdk", "4.0")
gi.require_version("GdkX11", "4.0")
gi.require_version("WebKit", "6.0")
from gi.repository import Gdk, GdkX11, GLib, Gtk, WebKit  # noqa: E402

page = sys.argv[1]
report = []
view = None
window = None


def on_message(_manager, value):
    report.append(value.to_string())
    app.quit()


def gl_renderer():
    """The renderer string of a throwaway GL context, or None when none can be made."""
    try:
        context = Gdk.Display.get_default().create_gl_context()
        context.realize()
    except GLib.Error:
        return None
    context.make_current()
    epoxy = ctypes.CDLL("libepoxy.so.0")
    get_string = ctypes.CFUNCTYPE(ctypes.c_char_p, ctypes.c_uint)(ctypes.c_void_p.in_dll(epoxy, "epoxy_glGetString").value)
    name = get_string(0x1F01)  # GL_RENDERER
    Gdk.GLContext.clear_current()
    return name.decode() if name else None


def acceleration_policy():
    forced = os.environ.get("TEMBREL_HARDWARE_ACCELERATION")
    if forced == "never":
        return WebKit.HardwareAccelerationPolicy.NEVER
    if forced == "always":
        return WebKit.HardwareAccelerationPolicy.ALWAYS
    has_render_node = os.path.isdir("/dev/dri") and any(n.startswith("renderD") for n in os.listdir("/dev/dri"))
    renderer = gl_renderer() if has_render_node else None
    software = renderer is None or any(n in renderer.lower() for n in ("llvmpipe", "softpipe", "swiftshader"))
    return WebKit.HardwareAccelerationPolicy.NEVER if software else WebKit.HardwareAccelerationPolicy.ALWAYS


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
