/*
 * Opens links with xdg-open and reveals a saved file by asking the session bus's file manager to
 * show it. A reveal travels as one heap-allocated Reveal through two asynchronous steps, first
 * getting the bus and then calling ShowItems; each callback takes ownership with a unique_ptr. If
 * either step fails, the file's folder is opened instead. Started programs are reaped by a child
 * watch.
 */
#include "shell/gtk/opener.h"

#include <gio/gio.h>

#include <memory>

#include "shell/gtk/gobject.h"
#include "shell/process.h"

namespace tembrel::shell::gtk {
namespace {

// Started programs are never waited for; the main loop reaps them so they
// leave no zombies behind.
Status start_detached(const std::vector<std::string>& argv) {
  auto pid = spawn_process(argv);
  if (!pid) return Error{pid.error()};
  // The child's exit status is ignored; the watch only closes the pid.
  g_child_watch_add(*pid, [](GPid child, gint, gpointer) { g_spawn_close_pid(child); }, nullptr);
  return {};
}

struct Reveal {
  std::string uri;
  std::string folder;

  // No file manager answered: show the folder instead; a failure is ignored.
  void fall_back() const { (void)start_detached({"xdg-open", folder}); }
};

void shown_cb(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
  GError* error = nullptr;
  const GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
  if (!reply) {
    (void)take_message(error);
    reveal->fall_back();
  }
}

void bus_cb(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
  GError* error = nullptr;
  // The connection is adopted because the finish call returns a reference the caller owns.
  auto bus = GRef<GDBusConnection>::adopt(g_bus_get_finish(result, &error));
  if (!bus) {
    (void)take_message(error);
    reveal->fall_back();
    return;
  }
  const char* uris[] = {reveal->uri.c_str(), nullptr};
  // Ownership of the Reveal passes to shown_cb through release; the empty string is the startup
  // id.
  g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, shown_cb, reveal.release());
}

}  // namespace

Status SystemOpener::open(const std::string& target) { return start_detached({"xdg-open", target}); }

void SystemOpener::reveal(const std::filesystem::path& file) {
  GError* error = nullptr;
  // Converting a relative path fails, so that reveal ends here with nothing shown.
  const GCharPtr uri(g_filename_to_uri(file.c_str(), nullptr, &error));
  if (!uri) {
    (void)take_message(error);
    return;
  }
  auto* pending = new Reveal{uri.get(), file.parent_path().string()};
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, bus_cb, pending);
}

}  // namespace tembrel::shell::gtk
