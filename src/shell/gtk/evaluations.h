// Scripts the host runs in the page, for the GTK backend. They run in the
// embedded page only: until it has loaded they wait, rather than run in the
// blank document that precedes it.
#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "shell/shell.h"

namespace tembrel::shell::gtk {

class Evaluations {
 public:
  /// Calls the function body in the view's page, now or once it has loaded,
  /// and hands done its JSON result.
  void add(WebKitWebView* view, std::string function_body, std::function<void(Result<Json>)> done);
  /// Follows the view's loads, to run what waits once the page is there.
  void load_changed(WebKitWebView* view, WebKitLoadEvent event);
  /// The page is gone (its process ended): what comes waits for the next one.
  void page_gone() { m_page_loaded = false; }

 private:
  void run(WebKitWebView* view);
  static void evaluated_cb(GObject* source, GAsyncResult* result, gpointer data);

  bool m_page_loaded = false;
  std::vector<std::pair<std::string, std::function<void(Result<Json>)>>> m_waiting;
};

}  // namespace tembrel::shell::gtk
