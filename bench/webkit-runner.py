#!/usr/bin/env python3
"""Runs one bundled page benchmark in WebKitGTK 6.0, the host's web view.

Usage: webkit-runner.py BENCH.html   (run under a display, e.g. xvfb-run)
Prints the lines the benchmark hands to window.benchDone, then exits.
"""
import json
import sys

import gi

gi.require_version("Gtk", "4.0")
gi.require_version("WebKit", "6.0")
from gi.repository import GLib, Gtk, WebKit  # noqa: E402

page = sys.argv[1]
lines = []


def on_message(_manager, value):
    lines.extend(json.loads(value.to_string()))
    app.quit()


def on_activate(application):
    manager = WebKit.UserContentManager()
    manager.register_script_message_handler("bench", None)
    manager.connect("script-message-received::bench", on_message)
    view = WebKit.WebView(user_content_manager=manager)
    settings = view.get_settings()
    settings.set_allow_file_access_from_file_urls(True)
    window = Gtk.ApplicationWindow(application=application, default_width=1450, default_height=900)
    window.set_child(view)
    window.present()
    view.load_uri(GLib.filename_to_uri(page, None))


app = Gtk.Application(application_id="com.quorvel.tembrel.bench")
app.connect("activate", on_activate)
app.run([])
print(f"WebKitGTK {WebKit.get_major_version()}.{WebKit.get_minor_version()}.{WebKit.get_micro_version()}")
for line in lines:
    print(line)
sys.exit(0 if lines else 1)
