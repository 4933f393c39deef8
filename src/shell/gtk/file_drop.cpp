#include "shell/gtk/file_drop.h"

#include <string>
#include <vector>

#include "shell/gtk/gobject.h"

namespace tembrel::shell::gtk {
namespace {

/// The local paths of a dropped file list, in drop order; other locations are left out.
std::vector<std::string> local_paths(const GValue* value) {
  std::vector<std::string> paths;
  if (!value || !G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST)) return paths;
  auto* list = static_cast<GdkFileList*>(g_value_get_boxed(value));
  const GSListPtr files(list ? gdk_file_list_get_files(list) : nullptr);
  for (GSList* it = files.get(); it; it = it->next) {
    if (const GCharPtr path{g_file_get_path(G_FILE(it->data))}) paths.emplace_back(path.get());
  }
  return paths;
}

/// The paths of a drop that the page is handed, in drop order.
std::vector<std::string> dropped_files(const GValue* value) {
  auto paths = local_paths(value);
  std::erase_if(paths, [](const std::string& path) { return !check_dropped_file(path); });
  return paths;
}

}  // namespace

FileDrop::FileDrop(GtkWindow* window, WebKitWebView* view) : m_window(window), m_view(view) {
  GtkDropTarget* target = gtk_drop_target_new(GDK_TYPE_FILE_LIST, GDK_ACTION_COPY);
  // The list is read as soon as a drag enters, so a drag without a local
  // file can be declined before its drop and go on to the web view.
  gtk_drop_target_set_preload(target, TRUE);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(target), GTK_PHASE_CAPTURE);
  g_signal_connect(target, "notify::value", G_CALLBACK(value_cb), this);
  g_signal_connect(target, "enter", G_CALLBACK(motion_cb), this);
  g_signal_connect(target, "motion", G_CALLBACK(motion_cb), this);
  g_signal_connect(target, "drop", G_CALLBACK(drop_cb), this);
  gtk_widget_add_controller(GTK_WIDGET(window), GTK_EVENT_CONTROLLER(target));
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(file_chooser_cb), this);
}

void FileDrop::value_cb(GtkDropTarget* target, GParamSpec*, gpointer) {
  const GValue* value = gtk_drop_target_get_value(target);
  if (value && dropped_files(value).empty()) gtk_drop_target_reject(target);
}

// Until the list has been read, the drag is the web view's to answer.
GdkDragAction FileDrop::motion_cb(GtkDropTarget* target, double, double, gpointer) {
  const GValue* value = gtk_drop_target_get_value(target);
  return value && !dropped_files(value).empty() ? GDK_ACTION_COPY : GdkDragAction{};
}

gboolean FileDrop::drop_cb(GtkDropTarget*, const GValue* value, double x, double y, gpointer self) {
  return static_cast<FileDrop*>(self)->take(value, x, y);
}

bool FileDrop::take(const GValue* value, double x, double y) {
  auto paths = dropped_files(value);
  if (paths.empty()) return false;
  const auto token = m_pending.add(std::move(paths), PendingDrops::Clock::now());
  // The point is the window's; the page is below the menu bar.
  double view_x = x;
  double view_y = y;
  gtk_widget_translate_coordinates(GTK_WIDGET(m_window), GTK_WIDGET(m_view), x, y, &view_x, &view_y);
  // The host's evaluation counts as the user's gesture, which a chooser needs to open.
  const auto script = drop_call(view_x, view_y, token);
  webkit_web_view_evaluate_javascript(m_view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  return true;
}

// Every other chooser is the user's, and WebKit shows it.
gboolean FileDrop::file_chooser_cb(WebKitWebView*, WebKitFileChooserRequest* request, gpointer self) {
  return static_cast<FileDrop*>(self)->answer(request);
}

bool FileDrop::answer(WebKitFileChooserRequest* request) {
  std::vector<std::string> types;
  if (const gchar* const* accepted = webkit_file_chooser_request_get_mime_types(request)) {
    for (; *accepted; ++accepted) types.emplace_back(*accepted);
  }
  if (!PendingDrops::is_drop_chooser(types)) return false;
  if (auto paths = m_pending.take(types, PendingDrops::Clock::now())) {
    std::vector<const gchar*> files;
    for (const auto& path : *paths) files.push_back(path.c_str());
    files.push_back(nullptr);
    webkit_file_chooser_request_select_files(request, files.data());
  } else {
    webkit_file_chooser_request_cancel(request);
  }
  return true;
}

}  // namespace tembrel::shell::gtk
