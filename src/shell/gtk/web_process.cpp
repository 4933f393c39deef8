#include "shell/gtk/web_process.h"

#include <utility>

namespace tembrel::shell::gtk {
namespace {

constexpr const char* k_stopped = "The editor stopped unexpectedly";
constexpr const char* k_lost =
    "Unsaved work since the last Save Project is lost. The editor starts again with an empty session.";
constexpr const char* k_lost_to_memory =
    "It used more memory than the system allows. Unsaved work since the last Save Project is lost. The editor starts "
    "again with an empty session.";

}  // namespace

WebProcessWatch::WebProcessWatch(GtkWindow* window, WebKitWebView* view, std::string uri,
                                 std::function<void()> page_gone)
    : m_window(window), m_view(view), m_uri(std::move(uri)), m_page_gone(std::move(page_gone)) {
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&m_view));
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(terminated_cb), this);
}

WebProcessWatch::~WebProcessWatch() {
  if (m_view) {
    g_signal_handlers_disconnect_by_data(m_view, this);
    g_object_remove_weak_pointer(G_OBJECT(m_view), reinterpret_cast<gpointer*>(&m_view));
  }
}

void WebProcessWatch::terminated_cb(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
  static_cast<WebProcessWatch*>(self)->terminated(reason);
}

void WebProcessWatch::terminated(WebKitWebProcessTerminationReason reason) {
  if (m_page_gone) m_page_gone();
  // The shell ends the process itself as the window closes: nothing was lost then.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  // One message at a time: the next page starts only once it is dismissed.
  if (m_telling) return;
  m_telling = true;
  tell(k_stopped, reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? k_lost_to_memory : k_lost);
}

// The message is modal: the dead page behind it takes no input meanwhile.
// The editor starts again once it is read, so a page that keeps ending
// cannot restart faster than the user dismisses the messages.
#if GTK_CHECK_VERSION(4, 10, 0)
void WebProcessWatch::tell(const char* message, const char* detail) {
  GtkAlertDialog* dialog = gtk_alert_dialog_new("%s", message);
  gtk_alert_dialog_set_detail(dialog, detail);
  gtk_alert_dialog_set_modal(dialog, TRUE);
  gtk_alert_dialog_choose(dialog, m_window, nullptr, +[](GObject* source, GAsyncResult* result, gpointer self) {
    static_cast<void>(gtk_alert_dialog_choose_finish(GTK_ALERT_DIALOG(source), result, nullptr));
    static_cast<WebProcessWatch*>(self)->restart();
  }, this);
  g_object_unref(dialog);
}
#else
void WebProcessWatch::tell(const char* message, const char* detail) {
  const auto flags = static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT);
  GtkWidget* dialog = gtk_message_dialog_new(m_window, flags, GTK_MESSAGE_WARNING, GTK_BUTTONS_OK, "%s", message);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", detail);
  // Any answer, the window's close button and Escape included, dismisses it.
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* shown, int, gpointer self) {
                     gtk_window_destroy(GTK_WINDOW(shown));
                     static_cast<WebProcessWatch*>(self)->restart();
                   }),
                   this);
  gtk_window_present(GTK_WINDOW(dialog));
}
#endif

void WebProcessWatch::restart() {
  m_telling = false;
  if (m_view) webkit_web_view_load_uri(m_view, m_uri.c_str());
}

}  // namespace tembrel::shell::gtk
