#include "shell/gtk/sound_server_watch.h"

#include <glib/gstdio.h>
#include <pulse/context.h>
#include <pulse/glib-mainloop.h>
#include <sys/stat.h>

#include <string>

#include "shell/gtk/sandbox.h"
#include "shell/sound_server.h"

namespace tembrel::shell::gtk {

// A connection that was refused, or lost, is tried again after this long.
constexpr guint k_retry_ms = 500;

struct SoundServerWatch::State {
  explicit State(Changed on_change) : changed(std::move(on_change)), loop(pa_glib_mainloop_new(nullptr)) { connect(); }

  ~State() {
    if (retry) g_source_remove(retry);
    drop_context();
    pa_glib_mainloop_free(loop);
  }

  void drop_context() {
    if (!context) return;
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
    context = nullptr;
  }

  // Connecting does not wait: libpulse reports the outcome through the state
  // callback, on this loop. The server is never started on our behalf.
  void connect() {
    context = pa_context_new(pa_glib_mainloop_get_api(loop), "QRVL Tembrel sound server watch");
    pa_context_set_state_callback(context, state_cb, this);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) lost();
  }

  static void state_cb(pa_context* context, void* self) {
    auto* state = static_cast<State*>(self);
    switch (pa_context_get_state(context)) {
      case PA_CONTEXT_READY:
        state->set(true);
        break;
      case PA_CONTEXT_FAILED:
      case PA_CONTEXT_TERMINATED:
        state->lost();
        break;
      default:
        break;
    }
  }

  // Never from inside libpulse's own callback: the context is dropped once the loop is idle.
  void lost() {
    set(false);
    if (retry) return;
    retry = g_timeout_add(k_retry_ms, retry_cb, this);
  }

  static gboolean retry_cb(gpointer self) {
    auto* state = static_cast<State*>(self);
    state->retry = 0;
    state->drop_context();
    state->connect();
    return G_SOURCE_REMOVE;
  }

  void set(bool now) {
    const bool changed_now = !known || now != present;
    known = true;
    present = now;
    if (changed_now && changed) changed(now);
  }

  Changed changed;
  pa_glib_mainloop* loop;
  pa_context* context = nullptr;
  guint retry = 0;
  bool known = false;
  bool present = false;
};

SoundServerWatch::SoundServerWatch(Changed changed) : m_state(std::make_unique<State>(std::move(changed))) {}

SoundServerWatch::~SoundServerWatch() = default;

std::optional<bool> SoundServerWatch::present() const {
  return m_state->known ? std::optional<bool>(m_state->present) : std::nullopt;
}

void share_sound_server_folder(WebKitWebContext* context) {
  const auto socket = sound_server_socket(g_getenv("PULSE_SERVER"), g_getenv("XDG_RUNTIME_DIR"));
  // Only a server's own folder, one that holds its socket now: a folder
  // that merely names a place for one may hold anything.
  GStatBuf info;
  if (!socket || g_stat(socket->c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return;
  const auto folder = socket->parent_path();
  if (folder.empty() || folder == "/" || folder == g_get_home_dir()) return;
  // A folder anyone may write to (/tmp) holds more than the server's socket:
  // the sandbox keeps to the socket alone then.
  if (g_stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || (info.st_mode & S_IWOTH)) return;
  share_with_sandbox(context, folder);
}

}  // namespace tembrel::shell::gtk
