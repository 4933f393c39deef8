#!/usr/bin/env python3
"""Runs one bundled page benchmark in WebKitGTK 6.0, the host's web view.

Usage: webkit-runner.py BENCH.html   (run under a display, e.g. xvfb-run)
Prints the engine's name and version on one line and the JSON report the page
posts (its detail lines and rows, or the error that stopped it) on the next.
"""
import sys

import gi

gi.require_version("Gtk", "4.0")
gi.require_version("WebKit", "6.0")
from gi.repository import GLib, Gtk, WebKit  # noqa: E402

page = sys.argv[1]
report = []


def on_message(_manager, value):
    report.append(value.to_string())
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
print(report[0] if report else '{"error": "the page posted no report"}')
sys.exit(0 if report else 1)
