// The web view of a window in the GTK backend: its own web context serving
// the page's scheme, the bridge and drop scripts of the embedded page, the
// settings, the program's fonts, a session that keeps nothing, and the
// page's limits.
#pragma once

#include <webkit/webkit.h>

#include <string_view>

#include "shell/shell.h"

namespace tembrel::shell::gtk {

/// A new view (floating, for the window to take) whose scheme requests go
/// to serve with serve_data, which outlives the view; package_name names the
/// program's data folder.
WebKitWebView* create_web_view(const WindowConfig& config, std::string_view package_name, std::string_view token,
                               bool events_allowed, WebKitURISchemeRequestCallback serve, gpointer serve_data);

}  // namespace tembrel::shell::gtk
