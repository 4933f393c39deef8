// Test-only twin of the product binary: the same shell, manifest and
// callbacks, plus a line protocol on standard input so integration tests
// can evaluate checks in the page. Each input line is a JSON object
// {"id": n, "js": "<async function body>"}; each answer is one line
// {"id": n, "ok": <JSON result>} or {"id": n, "error": "<message>"}.
// A line {"id": n, "setting": "<name>"} instead answers the value of one
// property of the web view's WebKitSettings, as the shell left it.
// A line {"id": n, "context_menus": true} answers how many context menus
// the web view has been asked for and the last one as the shell left it
// (the stock action of each item, "separator" for a separator); a line
// {"id": n, "messages": true} answers the primary and secondary texts of
// each message window on screen.
// With --mock-capture-devices the web view offers WebKit's fake microphone
// and camera, so capture requests reach the shell's permission check on a
// machine without devices. With --choose-file PATH every file picker the
// page opens is answered with that one file, as if the user had chosen it.
#include <glib-unix.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <unistd.h>

#include <iostream>
#include <string>
#include <string_view>

#include "app/commands.h"
#include "app/context.h"
#include "app/menu.h"
#include "shell/shell.h"

namespace {

tembrel::shell::App* g_app = nullptr;
std::string g_pending;

void answer(const tembrel::shell::Json& line) { std::cout << line.dump() << std::endl; }

WebKitWebView* find_web_view() {
  GListModel* windows = gtk_window_get_toplevels();
  WebKitWebView* found = nullptr;
  for (guint i = 0; i < g_list_model_get_n_items(windows) && !found; ++i) {
    auto* window = GTK_WINDOW(g_list_model_get_item(windows, i));
    if (auto* view = gtk_window_get_child(window); view && WEBKIT_IS_WEB_VIEW(view)) found = WEBKIT_WEB_VIEW(view);
    g_object_unref(window);
  }
  return found;
}

// Enumerations answer their nick, booleans true or false.
tembrel::shell::Json setting(const std::string& name) {
  auto* view = find_web_view();
  if (!view) return {{"error", "no web view"}};
  auto* settings = webkit_web_view_get_settings(view);
  GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(settings), name.c_str());
  if (!spec) return {{"error", "no setting " + name}};
  GValue value = G_VALUE_INIT;
  g_value_init(&value, spec->value_type);
  g_object_get_property(G_OBJECT(settings), name.c_str(), &value);
  tembrel::shell::Json out;
  if (G_VALUE_HOLDS_ENUM(&value)) {
    auto* type = static_cast<GEnumClass*>(g_type_class_ref(spec->value_type));
    const GEnumValue* entry = g_enum_get_value(type, g_value_get_enum(&value));
    out = {{"ok", entry ? entry->value_nick : "?"}};
    g_type_class_unref(type);
  } else if (G_VALUE_HOLDS_BOOLEAN(&value)) {
    out = {{"ok", g_value_get_boolean(&value) != FALSE}};
  } else {
    out = {{"error", "setting " + name + " is neither an enumeration nor a boolean"}};
  }
  g_value_unset(&value);
  return out;
}

// The context menus asked for: the hook counts each one before any handler
// runs, and the probe's handler, connected after the shell's, reads what the
// shell left, unless the shell kept the menu from showing (null).
int g_context_menus = 0;
tembrel::shell::Json g_last_context_menu;

gboolean context_menu_hook(GSignalInvocationHint*, guint, const GValue*, gpointer) {
  ++g_context_menus;
  g_last_context_menu = nullptr;
  return TRUE;
}

gboolean context_menu_cb(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult*, gpointer) {
  auto* actions = static_cast<GEnumClass*>(g_type_class_ref(WEBKIT_TYPE_CONTEXT_MENU_ACTION));
  auto items = tembrel::shell::Json::array();
  for (GList* it = webkit_context_menu_get_items(menu); it; it = it->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(it->data);
    const GEnumValue* action = g_enum_get_value(actions, webkit_context_menu_item_get_stock_action(item));
    items.push_back(webkit_context_menu_item_is_separator(item) ? "separator" : action ? action->value_nick : "?");
  }
  g_type_class_unref(actions);
  g_last_context_menu = std::move(items);
  return FALSE;
}

tembrel::shell::Json context_menus() { return {{"ok", {{"count", g_context_menus}, {"last", g_last_context_menu}}}}; }

tembrel::shell::Json messages() {
  auto shown = tembrel::shell::Json::array();
  GListModel* windows = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
    auto* window = GTK_WIDGET(g_list_model_get_item(windows, i));
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    const bool message = GTK_IS_MESSAGE_DIALOG(window);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (message && gtk_widget_get_visible(window)) {
      gchar* text = nullptr;
      gchar* secondary = nullptr;
      g_object_get(window, "text", &text, "secondary-text", &secondary, nullptr);
      shown.push_back({text ? text : "", secondary ? secondary : ""});
      g_free(text);
      g_free(secondary);
    }
    g_object_unref(window);
  }
  return {{"ok", shown}};
}

void run_line(const std::string& line) {
  auto request = tembrel::shell::Json::parse(line, nullptr, false);
  if (!request.is_discarded() && request.contains("id") && request["setting"].is_string()) {
    auto reply = setting(request["setting"].get<std::string>());
    reply["id"] = request["id"];
    answer(reply);
    return;
  }
  const bool shell_state = request.contains("context_menus") || request.contains("messages");
  if (!request.is_discarded() && request.contains("id") && shell_state) {
    auto reply = request.contains("messages") ? messages() : context_menus();
    reply["id"] = request["id"];
    answer(reply);
    return;
  }
  if (request.is_discarded() || !request.contains("id") || !request.contains("js")) {
    answer({{"id", nullptr}, {"error", "bad probe request"}});
    return;
  }
  auto id = request["id"];
  g_app->evaluate(request["js"].get<std::string>(), [id](tembrel::shell::Result<tembrel::shell::Json> result) {
    if (result) {
      answer({{"id", id}, {"ok", *result}});
    } else {
      answer({{"id", id}, {"error", result.error()}});
    }
  });
}

gboolean stdin_ready(gint fd, GIOCondition, gpointer) {
  char buffer[65536];
  const auto n = read(fd, buffer, sizeof buffer);
  if (n <= 0) return G_SOURCE_REMOVE;
  g_pending.append(buffer, static_cast<std::size_t>(n));
  for (auto end = g_pending.find('\n'); end != std::string::npos; end = g_pending.find('\n')) {
    const auto line = g_pending.substr(0, end);
    g_pending.erase(0, end + 1);
    if (!line.empty()) run_line(line);
  }
  return G_SOURCE_CONTINUE;
}

void enable_mock_capture_devices() {
  if (auto* view = find_web_view()) webkit_settings_set_enable_mock_capture_devices(webkit_web_view_get_settings(view), TRUE);
}

gboolean choose_file_cb(WebKitWebView*, WebKitFileChooserRequest* request, gpointer path) {
  const char* files[] = {static_cast<const char*>(path), nullptr};
  webkit_file_chooser_request_select_files(request, files);
  return TRUE;
}

void answer_file_choosers(const char* path) {
  GListModel* windows = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
    auto* window = GTK_WINDOW(g_list_model_get_item(windows, i));
    if (auto* view = gtk_window_get_child(window); view && WEBKIT_IS_WEB_VIEW(view)) {
      g_signal_connect(view, "run-file-chooser", G_CALLBACK(choose_file_cb), const_cast<char*>(path));
    }
    g_object_unref(window);
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tembrel;
  shell::Builder builder;
  builder
      .menu([](shell::App& app) {
        g_app = &app;
        return app::build_app_menu(app);
      })
      .on_menu_event(app::handle_menu_event)
      .invoke_handler(app::handle_invoke);
  auto application = std::move(builder).build(app::build_context());
  if (!application) {
    std::cerr << "Failed to launch QRVL Tembrel: " << application.error() << std::endl;
    return 101;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--mock-capture-devices") enable_mock_capture_devices();
    if (arg == "--choose-file" && i + 1 < argc) answer_file_choosers(argv[++i]);
  }
  g_signal_add_emission_hook(g_signal_lookup("context-menu", WEBKIT_TYPE_WEB_VIEW), 0, context_menu_hook, nullptr,
                             nullptr);
  if (auto* view = find_web_view()) g_signal_connect(view, "context-menu", G_CALLBACK(context_menu_cb), nullptr);
  g_unix_fd_add(0, G_IO_IN, stdin_ready, nullptr);
  return (*application)->run();
}
