// File drops on the window, for the GTK backend: a drop target that takes
// file lists before the web view does (WebKitGTK would hide the files from
// the page) and the stream of each slice the page then reads.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <optional>
#include <string_view>

#include "shell/dropped_files.h"
#include "shell/gtk/gobject.h"

namespace tembrel::shell::gtk {

/// A slice's bytes, streamed from the file as WebKit reads them.
struct SliceStream {
  GRef<GInputStream> stream;
  gint64 length = 0;
};

class FileDrop {
 public:
  /// Listens for file drops on the window, in the capture phase, and hands
  /// them to the page in the view. Both outlive this.
  FileDrop(GtkWindow* window, WebKitWebView* view);
  ~FileDrop();
  FileDrop(const FileDrop&) = delete;
  FileDrop& operator=(const FileDrop&) = delete;

  /// The slice a drop path asks for, once; nothing for any other path or
  /// token, or when the request does not come from the main frame of the page.
  [[nodiscard]] std::optional<SliceStream> slice(std::string_view path, bool from_main_page);

 private:
  static void value_cb(GtkDropTarget* target, GParamSpec*, gpointer self);
  static GdkDragAction motion_cb(GtkDropTarget* target, double x, double y, gpointer self);
  static gboolean drop_cb(GtkDropTarget* target, const GValue* value, double x, double y, gpointer self);
  bool take(const GValue* value, double x, double y);
  void keep_forgetting();

  GtkWindow* m_window;
  WebKitWebView* m_view;
  DropTable m_table;
  guint m_sweep = 0;  // the timer that forgets expired offers, while there are any
};

}  // namespace tembrel::shell::gtk
