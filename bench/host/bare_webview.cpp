// The reference program of the host benchmarks: the least a GTK4 +
// WebKitGTK 6.0 program does to show a page served from its own URI scheme,
// with every setting at its default but one: like the host, it keeps nothing
// on disk, so that no round pays for creating a profile in a fresh HOME.
// With --hardware-acceleration-policy never|always it sets that policy too,
// so the host's choice can be compared with the same choice made bare.
// It speaks the probe's line
// protocol on standard input, so the benchmark takes its figures from this
// program and from the host in the same way: each input line is
// {"id": n, "js": "<async function body>"}, each answer one line
// {"id": n, "ok": <JSON result>} or {"id": n, "error": "<message>"}.
// Scripts wait for the page to finish loading, as the host's do.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Json = nlohmann::json;

constexpr const char* k_scheme = "bare";
constexpr const char* k_uri = "bare://localhost/index.html";
// One line of text: a page with no content would never have a contentful paint.
constexpr std::string_view k_page = "<!doctype html><html><head><title>Bare</title></head><body><p>Bare</p></body></html>";

WebKitWebView* g_view = nullptr;
bool g_loaded = false;
std::vector<std::pair<Json, std::string>> g_pending;
std::string g_input;
const char* g_policy = nullptr;

void answer(const Json& line) { std::cout << line.dump() << std::endl; }

void evaluated_cb(GObject* source, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<Json> id(static_cast<Json*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (!value) {
    answer({{"id", *id}, {"error", error->message}});
    g_error_free(error);
    return;
  }
  char* text = jsc_value_to_json(value, 0);
  auto parsed = Json::parse(text ? text : "null", nullptr, false);
  g_free(text);
  g_object_unref(value);
  if (parsed.is_discarded()) {
    answer({{"id", *id}, {"error", "the result is not JSON"}});
  } else {
    answer({{"id", *id}, {"ok", parsed}});
  }
}

void run_pending() {
  for (auto& [id, body] : std::exchange(g_pending, {})) {
    webkit_web_view_call_async_javascript_function(g_view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                   evaluated_cb, new Json(std::move(id)));
  }
}

gboolean stdin_ready(gint fd, GIOCondition, gpointer) {
  char buffer[65536];
  const auto n = read(fd, buffer, sizeof buffer);
  if (n <= 0) return G_SOURCE_REMOVE;
  g_input.append(buffer, static_cast<std::size_t>(n));
  for (auto end = g_input.find('\n'); end != std::string::npos; end = g_input.find('\n')) {
    auto request = Json::parse(g_input.substr(0, end), nullptr, false);
    g_input.erase(0, end + 1);
    if (request.is_discarded() || !request.contains("id") || !request["js"].is_string()) {
      answer({{"id", nullptr}, {"error", "bad probe request"}});
      continue;
    }
    g_pending.emplace_back(request["id"], request["js"].get<std::string>());
  }
  if (g_loaded) run_pending();
  return G_SOURCE_CONTINUE;
}

void serve_cb(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* stream = g_memory_input_stream_new_from_data(k_page.data(), static_cast<gssize>(k_page.size()), nullptr);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(k_page.size()), "text/html");
  g_object_unref(stream);
}

void load_changed_cb(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  g_loaded = event == WEBKIT_LOAD_FINISHED;
  if (g_loaded) run_pending();
}

void activate_cb(GtkApplication* app, gpointer) {
  auto* window = GTK_WINDOW(gtk_application_window_new(app));
  gtk_window_set_title(window, "Bare");
  gtk_window_set_default_size(window, 1450, 900);
  webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), k_scheme, serve_cb, nullptr, nullptr);
  WebKitNetworkSession* session = webkit_network_session_new_ephemeral();
  WebKitSettings* settings = webkit_settings_new();
  if (g_policy) {
    webkit_settings_set_hardware_acceleration_policy(settings, std::string_view(g_policy) == "never"
                                                                   ? WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER
                                                                   : WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  }
  g_view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session, "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_unref(session);
  g_signal_connect(g_view, "load-changed", G_CALLBACK(load_changed_cb), nullptr);
  gtk_window_set_child(window, GTK_WIDGET(g_view));
  webkit_web_view_load_uri(g_view, k_uri);
  gtk_window_present(window);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--hardware-acceleration-policy") g_policy = argv[2];
  GtkApplication* app = gtk_application_new("com.quorvel.tembrel.bare", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(activate_cb), nullptr);
  g_unix_fd_add(0, G_IO_IN, stdin_ready, nullptr);
  const int status = g_application_run(G_APPLICATION(app), 0, nullptr);
  g_object_unref(app);
  return status;
}
