// File drops on the window, for the GTK backend: a drop target that takes
// file lists before the web view does (WebKitGTK would hide the files from
// the page), and the answer to the file chooser through which the page's
// drop script collects them.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "shell/dropped_files.h"

namespace tembrel::shell::gtk {

class FileDrop {
 public:
  /// Listens for file drops on the window, in the capture phase, and hands
  /// them to the page in the view. Both outlive this.
  FileDrop(GtkWindow* window, WebKitWebView* view);
  FileDrop(const FileDrop&) = delete;
  FileDrop& operator=(const FileDrop&) = delete;

 private:
  static void value_cb(GtkDropTarget* target, GParamSpec*, gpointer self);
  static GdkDragAction motion_cb(GtkDropTarget* target, double x, double y, gpointer self);
  static gboolean drop_cb(GtkDropTarget* target, const GValue* value, double x, double y, gpointer self);
  static gboolean file_chooser_cb(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer self);
  bool take(const GValue* value, double x, double y);
  bool answer(WebKitFileChooserRequest* request);

  GtkWindow* m_window;
  WebKitWebView* m_view;
  PendingDrops m_pending;
};

}  // namespace tembrel::shell::gtk
