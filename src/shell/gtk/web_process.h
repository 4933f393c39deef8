// The end of the web view's process, for the GTK backend. WebKit leaves a
// view whose process has ended showing its last frame and answering
// nothing; the window says so and starts the editor again.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <string>

namespace tembrel::shell::gtk {

class WebProcessWatch {
 public:
  /// Watches the view's process. When it ends (a crash, the memory limit,
  /// or ended by a call), page_gone is called at once, to drop what the dead
  /// page had asked for; a message over the window tells the user, and once
  /// it is dismissed the view loads uri again, if it is still there.
  WebProcessWatch(GtkWindow* window, WebKitWebView* view, std::string uri, std::function<void()> page_gone);
  ~WebProcessWatch();
  WebProcessWatch(const WebProcessWatch&) = delete;
  WebProcessWatch& operator=(const WebProcessWatch&) = delete;

 private:
  static void terminated_cb(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);
  void terminated(WebKitWebProcessTerminationReason reason);
  void tell(const char* message, const char* detail);
  void restart();

  GtkWindow* m_window;
  WebKitWebView* m_view;  // cleared by GLib when the view goes
  std::string m_uri;
  std::function<void()> m_page_gone;
  bool m_telling = false;
};

}  // namespace tembrel::shell::gtk
