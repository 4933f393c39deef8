#include "shell/gtk/file_drop.h"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace tembrel::shell::gtk {
namespace {

// ---- a slice of an open file as a stream -----------------------------------

// Reads with pread, so slices of one file never share a position, and
// answers asynchronous reads at once: reading a file in the page cache
// costs less than handing each chunk to a worker thread.
struct TembrelSliceStream {
  GInputStream parent;
  int fd;
  guint64 offset;
  guint64 end;
};

struct TembrelSliceStreamClass {
  GInputStreamClass parent_class;
};

G_DEFINE_TYPE(TembrelSliceStream, tembrel_slice_stream, G_TYPE_INPUT_STREAM)

TembrelSliceStream* as_slice(GInputStream* stream) { return reinterpret_cast<TembrelSliceStream*>(stream); }

gssize slice_read(GInputStream* stream, void* buffer, gsize count, GCancellable*, GError** error) {
  auto* slice = as_slice(stream);
  const auto wanted = std::min<guint64>(count, slice->end - slice->offset);
  if (wanted == 0) return 0;
  ssize_t n;
  do n = ::pread(slice->fd, buffer, wanted, static_cast<off_t>(slice->offset));
  while (n < 0 && errno == EINTR);
  if (n < 0) {
    const int number = errno;
    g_set_error_literal(error, G_IO_ERROR, g_io_error_from_errno(number), g_strerror(number));
    return -1;
  }
  slice->offset += static_cast<guint64>(n);
  return n;
}

void slice_read_async(GInputStream* stream, void* buffer, gsize count, int, GCancellable* cancellable,
                      GAsyncReadyCallback callback, gpointer data) {
  GTask* task = g_task_new(stream, cancellable, callback, data);
  GError* error = nullptr;
  const auto n = slice_read(stream, buffer, count, cancellable, &error);
  if (n < 0) {
    g_task_return_error(task, error);
  } else {
    g_task_return_int(task, n);
  }
  g_object_unref(task);
}

gssize slice_read_finish(GInputStream*, GAsyncResult* result, GError** error) {
  return g_task_propagate_int(G_TASK(result), error);
}

void slice_finalize(GObject* object) {
  ::close(as_slice(G_INPUT_STREAM(object))->fd);
  G_OBJECT_CLASS(tembrel_slice_stream_parent_class)->finalize(object);
}

void tembrel_slice_stream_class_init(TembrelSliceStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = slice_finalize;
  auto* stream = G_INPUT_STREAM_CLASS(klass);
  stream->read_fn = slice_read;
  stream->read_async = slice_read_async;
  stream->read_finish = slice_read_finish;
}

void tembrel_slice_stream_init(TembrelSliceStream* slice) {
  slice->fd = -1;
  slice->offset = slice->end = 0;
}

GRef<GInputStream> slice_stream(SliceRead read) {
  auto* slice = static_cast<TembrelSliceStream*>(g_object_new(tembrel_slice_stream_get_type(), nullptr));
  slice->fd = read.fd.release();
  slice->offset = read.range.offset;
  slice->end = read.range.offset + read.range.length;
  return GRef<GInputStream>::adopt(G_INPUT_STREAM(slice));
}

// ---- what a drop holds -----------------------------------------------------

/// The local paths of a dropped file list, in drop order; other locations are left out.
std::vector<std::string> local_paths(const GValue* value) {
  std::vector<std::string> paths;
  if (!value || !G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST)) return paths;
  auto* list = static_cast<GdkFileList*>(g_value_get_boxed(value));
  GSList* files = list ? gdk_file_list_get_files(list) : nullptr;
  for (GSList* it = files; it; it = it->next) {
    if (char* path = g_file_get_path(G_FILE(it->data))) {
      paths.emplace_back(path);
      g_free(path);
    }
  }
  g_slist_free(files);
  return paths;
}

bool holds_a_regular_file(const GValue* value) {
  for (const auto& path : local_paths(value)) {
    if (is_regular_file(path)) return true;
  }
  return false;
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
}

FileDrop::~FileDrop() {
  if (m_sweep) g_source_remove(m_sweep);
}

void FileDrop::value_cb(GtkDropTarget* target, GParamSpec*, gpointer) {
  const GValue* value = gtk_drop_target_get_value(target);
  if (value && !holds_a_regular_file(value)) gtk_drop_target_reject(target);
}

// Until the list has been read, the drag is the web view's to answer.
GdkDragAction FileDrop::motion_cb(GtkDropTarget* target, double, double, gpointer) {
  const GValue* value = gtk_drop_target_get_value(target);
  return value && holds_a_regular_file(value) ? GDK_ACTION_COPY : GdkDragAction{};
}

gboolean FileDrop::drop_cb(GtkDropTarget*, const GValue* value, double x, double y, gpointer self) {
  return static_cast<FileDrop*>(self)->take(value, x, y);
}

bool FileDrop::take(const GValue* value, double x, double y) {
  std::vector<Offer> offers;
  const auto now = DropTable::Clock::now();
  for (const auto& path : local_paths(value)) {
    if (auto file = open_dropped_file(path)) offers.push_back(m_table.add(std::move(file).value(), now));
  }
  if (offers.empty()) return false;
  keep_forgetting();
  // The point is the window's; the page is below the menu bar.
  double view_x = x;
  double view_y = y;
  gtk_widget_translate_coordinates(GTK_WIDGET(m_window), GTK_WIDGET(m_view), x, y, &view_x, &view_y);
  const auto script = drop_call(view_x, view_y, offers);
  webkit_web_view_evaluate_javascript(m_view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  return true;
}

void FileDrop::keep_forgetting() {
  if (m_sweep) return;
  m_sweep = g_timeout_add_seconds(5, +[](gpointer self) -> gboolean {
    auto* drop = static_cast<FileDrop*>(self);
    drop->m_table.forget_expired(DropTable::Clock::now());
    if (!drop->m_table.empty()) return G_SOURCE_CONTINUE;
    drop->m_sweep = 0;
    return G_SOURCE_REMOVE;
  }, this);
}

std::optional<SliceStream> FileDrop::slice(std::string_view path, bool from_main_page) {
  const auto wanted = slice_request(path);
  if (!from_main_page || !wanted) return std::nullopt;
  auto read = m_table.take(*wanted, DropTable::Clock::now());
  if (!read) return std::nullopt;
  const auto length = static_cast<gint64>(read->range.length);
  return SliceStream{slice_stream(std::move(*read)), length};
}

}  // namespace tembrel::shell::gtk
