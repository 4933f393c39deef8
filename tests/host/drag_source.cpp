// Test helper: a small window whose whole area is a drag source, so an
// integration test can drop onto the host a real drag started with the
// pointer (xdotool presses, moves and releases the button). The one
// argument is a URI: a file: URI is offered as a file list, as a file
// manager does; any other as a link (text/uri-list). Prints "ready" once the
// window is mapped, "cancelled" when the target refuses a drag and "ended"
// when any drag is over.
#include <gtk/gtk.h>

#include <cstdio>
#include <string>

namespace {

GdkContentProvider* prepare_cb(GtkDragSource*, double, double, gpointer uri) {
  const std::string target = static_cast<const char*>(uri);
  if (target.starts_with("file:")) {
    GFile* file = g_file_new_for_uri(target.c_str());
    GSList files{file, nullptr};
    GdkFileList* list = gdk_file_list_new_from_list(&files);
    GdkContentProvider* provider = gdk_content_provider_new_typed(GDK_TYPE_FILE_LIST, list);
    g_boxed_free(GDK_TYPE_FILE_LIST, list);
    g_object_unref(file);
    return provider;
  }
  const std::string line = target + "\r\n";
  GBytes* bytes = g_bytes_new(line.data(), line.size());
  GdkContentProvider* provider = gdk_content_provider_new_for_bytes("text/uri-list", bytes);
  g_bytes_unref(bytes);
  return provider;
}

void say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s URI\n", argv[0]);
    return 2;
  }
  gtk_init();
  GtkWidget* window = gtk_window_new();
  gtk_window_set_title(GTK_WINDOW(window), "tembrel drag source");
  gtk_window_set_default_size(GTK_WINDOW(window), 160, 160);
  GtkWidget* label = gtk_label_new("drag me");
  GtkDragSource* source = gtk_drag_source_new();
  gtk_drag_source_set_actions(source, GDK_ACTION_COPY);
  g_signal_connect(source, "prepare", G_CALLBACK(prepare_cb), argv[1]);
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
