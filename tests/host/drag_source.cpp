// Test helper: a small window whose whole area is a drag source, so an
// integration test can drop onto the host a real drag started with the
// pointer (xdotool presses, moves and releases the button).
//
//   tembrel_drag_source URI...             file: URIs as a file list, as a file
//                                          manager offers them; any other URI
//                                          as a link (text/uri-list)
//   tembrel_drag_source --uri-list URI...  the URIs as plain text/uri-list only
//   tembrel_drag_source --text TEXT        plain text
//
// Prints "ready" once the window is mapped, "cancelled" when the target
// refuses a drag and "ended" when any drag is over.
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

enum class Offer { files, uri_list, text };

struct Drag {
  Offer offer = Offer::files;
  std::vector<std::string> items;
};

GdkContentProvider* bytes_provider(const char* mime_type, const std::string& text) {
  GBytes* bytes = g_bytes_new(text.data(), text.size());
  GdkContentProvider* provider = gdk_content_provider_new_for_bytes(mime_type, bytes);
  g_bytes_unref(bytes);
  return provider;
}

GdkContentProvider* prepare_cb(GtkDragSource*, double, double, gpointer data) {
  const auto& drag = *static_cast<const Drag*>(data);
  const bool files = std::all_of(drag.items.begin(), drag.items.end(), [](const std::string& uri) {
    return uri.starts_with("file:");
  });
  if (drag.offer == Offer::files && files) {
    GSList* list = nullptr;
    for (const auto& uri : drag.items) list = g_slist_append(list, g_file_new_for_uri(uri.c_str()));
    GdkFileList* file_list = gdk_file_list_new_from_list(list);
    GdkContentProvider* provider = gdk_content_provider_new_typed(GDK_TYPE_FILE_LIST, file_list);
    g_boxed_free(GDK_TYPE_FILE_LIST, file_list);
    g_slist_free_full(list, g_object_unref);
    return provider;
  }
  if (drag.offer == Offer::text) return bytes_provider("text/plain;charset=utf-8", drag.items.front());
  std::string lines;
  for (const auto& uri : drag.items) lines += uri + "\r\n";
  return bytes_provider("text/uri-list", lines);
}

void say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  Drag drag;
  int first = 1;
  if (argc > 1 && std::string_view(argv[1]) == "--uri-list") {
    drag.offer = Offer::uri_list;
    first = 2;
  } else if (argc > 1 && std::string_view(argv[1]) == "--text") {
    drag.offer = Offer::text;
    first = 2;
  }
  drag.items.assign(argv + first, argv + argc);
  if (drag.items.empty() || (drag.offer == Offer::text && drag.items.size() != 1)) {
    std::fprintf(stderr, "usage: %s [--uri-list] URI... | --text TEXT\n", argv[0]);
    return 2;
  }
  gtk_init();
  GtkWidget* window = gtk_window_new();
  gtk_window_set_title(GTK_WINDOW(window), "tembrel drag source");
  gtk_window_set_default_size(GTK_WINDOW(window), 160, 160);
  GtkWidget* label = gtk_label_new("drag me");
  GtkDragSource* source = gtk_drag_source_new();
  gtk_drag_source_set_actions(source, GDK_ACTION_COPY);
  g_signal_connect(source, "prepare", G_CALLBACK(prepare_cb), &drag);
  g_signal_connect(source, "drag-end", G_CALLBACK(+[](GtkDragSource*, GdkDrag*, gboolean, gpointer) { say("ended"); }),
                   nullptr);
  g_signal_connect(source, "drag-cancel",
                   G_CALLBACK(+[](GtkDragSource*, GdkDrag*, GdkDragCancelReason, gpointer) -> gboolean {
                     say("cancelled");
                     return FALSE;
                   }),
                   nullptr);
  gtk_widget_add_controller(label, GTK_EVENT_CONTROLLER(source));
  gtk_window_set_child(GTK_WINDOW(window), label);
  g_signal_connect(window, "map", G_CALLBACK(+[](GtkWidget*, gpointer) { say("ready"); }), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { std::exit(0); }), nullptr);
  gtk_window_present(GTK_WINDOW(window));
  while (true) g_main_context_iteration(nullptr, TRUE);
}
