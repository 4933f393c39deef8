// The page's limits in the GTK backend: no navigation away from the
// embedded origin, no reload and no history, no new windows or downloads,
// no permission but the microphone, and a context menu of editing items.
#pragma once

#include <webkit/webkit.h>

namespace tembrel::shell::gtk {

/// Holds the view's page to those limits for the view's lifetime.
void limit_page(WebKitWebView* view);

}  // namespace tembrel::shell::gtk
