// Test helper: a stand-in for the desktop's file manager on a private
// session bus. It owns org.freedesktop.FileManager1, prints "ready" once
// it owns the name, then one line per URI of every ShowItems call.
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The introspection data declares only ShowItems, taking an array of URIs and a startup id.
constexpr const char* k_introspection = R"(<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="uris" direction="in"/>
      <arg type="s" name="startup_id" direction="in"/>
    </method>
  </interface>
</node>)";

// This handler receives every call to the registered object; any method other than ShowItems gets
// an UnknownMethod error.
void call_cb(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* parameters,
             GDBusMethodInvocation* invocation, gpointer) {
  if (std::string(method) != "ShowItems") {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
    return;
  }
  GVariantIter* uris = nullptr;
  const char* startup = nullptr;
  // "as" hands back a newly allocated iterator that must be freed. "&s" borrows strings that stay
  // valid as long as parameters does.
  g_variant_get(parameters, "(as&s)", &uris, &startup);
  const char* uri = nullptr;
  while (g_variant_iter_next(uris, "&s", &uri)) std::printf("%s\n", uri);
  // stdout is flushed after each call so that a reader on a pipe sees the lines at once.
  std::fflush(stdout);
  g_variant_iter_free(uris);
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

}  // namespace

int main() {
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(k_introspection, nullptr);
  // Static, so the capture-less lambda below, which converts to a C callback, can still refer to
  // it.
  static const GDBusInterfaceVTable vtable{call_cb, nullptr, nullptr, {}};
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // GIO calls the bus-acquired callback, which registers the object, before name-acquired, so
  // "ready" is printed only after the object exists. Losing the name exits with status 1.
  g_bus_own_name(
      G_BUS_TYPE_SESSION, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection* bus, const char*, gpointer data) {
        g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1",
                                          static_cast<GDBusNodeInfo*>(data)->interfaces[0], &vtable, nullptr, nullptr,
                                          nullptr);
      },
      [](GDBusConnection*, const char*, gpointer) {
        std::puts("ready");
        std::fflush(stdout);
      },
      [](GDBusConnection*, const char*, gpointer) { std::exit(1); }, info, nullptr);
  g_main_loop_run(loop);
  return 0;
}
