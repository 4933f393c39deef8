// The GTK4 + WebKitGTK 6.0 backend of the window shell: the application
// with its menu bar, the one window and its web view, the embedded files
// served over the page's own scheme, the script bridge, events to the page,
// files dropped on the window handed to the page, and the page's limits (no
// navigation away, no new windows, no permission but the microphone).
//
// Everything runs on the main thread. The Impl outlives every signal that
// names it: it lives until run() has returned and the window is gone.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <array>
#include <memory>

#include "shell/bridge.h"
#include "shell/dropped_files.h"
#include "shell/gtk/acceleration.h"
#include "shell/gtk/file_drop.h"
#include "shell/gtk/gobject.h"
#include "shell/gtk/opener.h"
#include "shell/shell.h"

namespace tembrel::shell {
namespace {

using gtk::GRef;
using gtk::take_message;

constexpr const char* k_menu_action = "menu-item";
constexpr const char* k_standard_action = "standard";

constexpr std::array<std::pair<StandardItem, std::string_view>, 13> k_standard_names{{
    {StandardItem::services, "services"},
    {StandardItem::hide, "hide"},
    {StandardItem::hide_others, "hide-others"},
    {StandardItem::show_all, "show-all"},
    {StandardItem::quit, "quit"},
    {StandardItem::cut, "cut"},
    {StandardItem::copy, "copy"},
    {StandardItem::paste, "paste"},
    {StandardItem::select_all, "select-all"},
    {StandardItem::toggle_full_screen, "toggle-full-screen"},
    {StandardItem::minimize, "minimize"},
    {StandardItem::zoom, "zoom"},
    {StandardItem::close_window, "close-window"},
}};

std::string_view standard_name(StandardItem item) {
  for (const auto& [s, name] : k_standard_names) {
    if (s == item) return name;
  }
  return {};
}

std::optional<StandardItem> standard_from_name(std::string_view name) {
  for (const auto& [s, n] : k_standard_names) {
    if (n == name) return s;
  }
  return std::nullopt;
}

GdkRGBA to_gdk(const Rgba& c) {
  return {c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, c.alpha / 255.0f};
}

Headers read_headers(WebKitURISchemeRequest* request) {
  Headers headers;
  if (SoupMessageHeaders* soup = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter it;
    const char* name = nullptr;
    const char* value = nullptr;
    soup_message_headers_iter_init(&it, soup);
    while (soup_message_headers_iter_next(&it, &name, &value)) headers.add(name, value);
  }
  return headers;
}

// The body stream reads WebKit's copy of the request's form data. Skipping
// through a first stream tells the length without copying, so a second one
// reads into a buffer allocated once: about twice as fast for large bodies
// as growing a buffer chunk by chunk.
Result<Bytes> read_body(WebKitURISchemeRequest* request) {
  const auto failed = [](GError* error) { return Error{"Could not read the request: " + take_message(error)}; };
  GError* error = nullptr;
  std::size_t length = 0;
  {
    auto counting = GRef<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
    if (!counting) return Bytes{};
    for (gssize skipped; (skipped = g_input_stream_skip(counting.get(), G_MAXSSIZE, nullptr, &error)) != 0;) {
      if (skipped < 0) return failed(error);
      length += static_cast<std::size_t>(skipped);
    }
  }
  auto stream = GRef<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
  Bytes body(length);
  gsize read = 0;
  if (!g_input_stream_read_all(stream.get(), body.data(), body.size(), &read, nullptr, &error)) return failed(error);
  body.resize(read);
  // Should the stream hold more than it skipped, the rest is read too.
  std::array<std::uint8_t, 65536> more;
  for (gssize n; (n = g_input_stream_read(stream.get(), more.data(), more.size(), nullptr, &error)) != 0;) {
    if (n < 0) return failed(error);
    body.insert(body.end(), more.begin(), more.begin() + n);
  }
  return body;
}

void finish(WebKitURISchemeRequest* request, int status, std::string_view content_type, GInputStream* stream,
            gint64 size) {
  auto response = GRef<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream, size));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
  const std::string type(content_type);
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  // The media type also as a header, so the page sees what it was served.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", type.c_str());
  soup_message_headers_replace(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void finish(WebKitURISchemeRequest* request, int status, std::string_view content_type, Bytes bytes) {
  const auto size = static_cast<gint64>(bytes.size());
  auto* owned = new Bytes(std::move(bytes));
  GBytes* data = g_bytes_new_with_free_func(owned->data(), owned->size(), [](gpointer p) { delete static_cast<Bytes*>(p); },
                                            owned);
  auto stream = GRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(data));
  g_bytes_unref(data);
  finish(request, status, content_type, stream.get(), size);
}

void not_found(WebKitURISchemeRequest* request) {
  constexpr std::string_view k_not_found = "Not found";
  finish(request, 404, "text/plain", Bytes(k_not_found.begin(), k_not_found.end()));
}

class Impl final : public Application, public App {
 public:
  Impl(Context context, MenuEventHandler menu_event, InvokeHandler invoke)
      : m_context(std::move(context)),
        m_menu_event(std::move(menu_event)),
        m_invoke(std::move(invoke)),
        m_token(random_token()) {}

  ~Impl() override {
    if (m_window) gtk_window_destroy(m_window);
  }

  Status init(const MenuBuilder& build_menu) {
    const auto& id = m_context.identity.identifier;
    if (!g_application_id_is_valid(id.c_str())) return Error{"invalid application identifier \"" + id + "\""};
    // GTK names the window's class after the program: the identifier names
    // the desktop entry too, so a dock files the window under its launcher.
    g_set_prgname(id.c_str());
    if (!gtk_init_check()) return Error{"cannot open display"};
    // The editor is dark; so is the menu bar above it.
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);

    // Every launch is its own process with its own window.
    m_app = GRef<GtkApplication>::adopt(gtk_application_new(id.c_str(), G_APPLICATION_NON_UNIQUE));
    GError* error = nullptr;
    if (!g_application_register(G_APPLICATION(m_app.get()), nullptr, &error)) return Error{take_message(error)};

    if (m_context.windows.empty()) return Error{"the manifest defines no window"};
    if (build_menu) {
      auto bar = build_menu(*this);
      if (!bar) return Error{bar.error()};
      if (auto installed = install_menu(*bar); !installed) return installed;
    }
    create_window(m_context.windows.front());
    g_signal_connect(m_app.get(), "activate", G_CALLBACK(+[](GApplication*, gpointer self) {
                       static_cast<Impl*>(self)->activate();
                     }),
                     this);
    return {};
  }

  int run() override { return g_application_run(G_APPLICATION(m_app.get()), 0, nullptr); }

  Status emit(std::string_view event, const Json& payload) override {
    if (!is_valid_event_name(event)) return Error{"invalid event name \"" + std::string(event) + "\""};
    if (!m_view) return Error{"the window is closed"};
    const auto script = emit_script(event, payload);
    webkit_web_view_evaluate_javascript(m_view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    return {};
  }

  // Scripts run in the embedded page only: until it has loaded they wait,
  // rather than run in the blank document that precedes it.
  void evaluate(std::string function_body, std::function<void(Result<Json>)> done) override {
    if (!m_view) {
      done(Error{"the window is closed"});
      return;
    }
    m_evaluations.push_back({std::move(function_body), std::move(done)});
    if (m_page_loaded) run_evaluations();
  }

  Opener& opener() override { return m_opener; }

 private:
  // ---- menu ------------------------------------------------------------------

  Status set_accelerator(const std::string& detailed_action, const Accelerator& accelerator) {
    const auto accel = gtk_accelerator(accelerator);
    guint key = 0;
    GdkModifierType mods{};
    if (!gtk_accelerator_parse(accel.c_str(), &key, &mods) || key == 0) {
      return Error{"invalid accelerator \"" + accel + "\""};
    }
    const char* accels[] = {accel.c_str(), nullptr};
    gtk_application_set_accels_for_action(m_app.get(), detailed_action.c_str(), accels);
    return {};
  }

  Status append_entry(GMenu* section, const MenuEntry& entry) {
    std::string label;
    std::string action;
    GVariant* target = nullptr;
    std::optional<Accelerator> accelerator;
    if (const auto* item = std::get_if<MenuItem>(&entry)) {
      label = item->label;
      action = std::string("app.") + k_menu_action;
      target = g_variant_new_string(item->id.c_str());
      accelerator = item->accelerator;
    } else {
      const auto standard = std::get<StandardItem>(entry);
      label = standard_label(standard, m_context.identity.product_name);
      action = std::string("app.") + k_standard_action;
      target = g_variant_new_string(std::string(standard_name(standard)).c_str());
      accelerator = standard_accelerator(standard);
    }
    g_variant_ref_sink(target);
    auto menu_item = GRef<GMenuItem>::adopt(g_menu_item_new(label.c_str(), nullptr));
    g_menu_item_set_action_and_target_value(menu_item.get(), action.c_str(), target);
    g_menu_append_item(section, menu_item.get());
    char* detailed = g_action_print_detailed_name(action.c_str(), target);
    g_variant_unref(target);
    Status status;
    if (accelerator) status = set_accelerator(detailed, *accelerator);
    g_free(detailed);
    return status;
  }

  Status install_menu(const MenuBar& bar) {
    auto* app = G_ACTION_MAP(m_app.get());
    auto menu_action = GRef<GSimpleAction>::adopt(g_simple_action_new(k_menu_action, G_VARIANT_TYPE_STRING));
    g_signal_connect(menu_action.get(), "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* id, gpointer self) {
                       auto* impl = static_cast<Impl*>(self);
                       impl->focus_page();
                       if (impl->m_menu_event) impl->m_menu_event(*impl, g_variant_get_string(id, nullptr));
                     }),
                     this);
    g_action_map_add_action(app, G_ACTION(menu_action.get()));
    auto standard_action = GRef<GSimpleAction>::adopt(g_simple_action_new(k_standard_action, G_VARIANT_TYPE_STRING));
    g_signal_connect(standard_action.get(), "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* name, gpointer self) {
                       auto* impl = static_cast<Impl*>(self);
                       impl->focus_page();
                       if (auto item = standard_from_name(g_variant_get_string(name, nullptr))) impl->carry_out(*item);
                     }),
                     this);
    g_action_map_add_action(app, G_ACTION(standard_action.get()));

    auto menubar = GRef<GMenu>::adopt(g_menu_new());
    for (const auto& submenu : for_platform(bar).submenus) {
      auto menu = GRef<GMenu>::adopt(g_menu_new());
      // GTK draws separators between sections.
      auto section = GRef<GMenu>::adopt(g_menu_new());
      for (const auto& entry : submenu.entries) {
        if (std::holds_alternative<Separator>(entry)) {
          g_menu_append_section(menu.get(), nullptr, G_MENU_MODEL(section.get()));
          section = GRef<GMenu>::adopt(g_menu_new());
        } else if (auto added = append_entry(section.get(), entry); !added) {
          return added;
        }
      }
      g_menu_append_section(menu.get(), nullptr, G_MENU_MODEL(section.get()));
      g_menu_append_submenu(menubar.get(), submenu.label.c_str(), G_MENU_MODEL(menu.get()));
    }
    gtk_application_set_menubar(m_app.get(), G_MENU_MODEL(menubar.get()));
    return {};
  }

  // A chosen menu item hands the keyboard back to the page, as it had it
  // before the menu opened, so that Escape closes a sheet the item opened.
  // The menu restores focus as it closes, after the action, so the page
  // takes it back once the loop is idle.
  void focus_page() {
    g_idle_add_once([](gpointer self) {
      auto* impl = static_cast<Impl*>(self);
      if (impl->m_view) gtk_widget_grab_focus(GTK_WIDGET(impl->m_view));
    }, this);
  }

  void carry_out(StandardItem item) {
    if (item == StandardItem::quit) {
      g_application_quit(G_APPLICATION(m_app.get()));
      return;
    }
    if (!m_window) return;
    // Application accelerators see keys before the web view does, so the
    // editing items must hand them to the page's focused element themselves.
    const auto edit = [&](const char* command) { webkit_web_view_execute_editing_command(m_view, command); };
    switch (item) {
      case StandardItem::cut: edit(WEBKIT_EDITING_COMMAND_CUT); break;
      case StandardItem::copy: edit(WEBKIT_EDITING_COMMAND_COPY); break;
      case StandardItem::paste: edit(WEBKIT_EDITING_COMMAND_PASTE); break;
      case StandardItem::select_all: edit(WEBKIT_EDITING_COMMAND_SELECT_ALL); break;
      case StandardItem::toggle_full_screen:
        gtk_window_is_fullscreen(m_window) ? gtk_window_unfullscreen(m_window) : gtk_window_fullscreen(m_window);
        break;
      case StandardItem::minimize: gtk_window_minimize(m_window); break;
      case StandardItem::zoom:
        gtk_window_is_maximized(m_window) ? gtk_window_unmaximize(m_window) : gtk_window_maximize(m_window);
        break;
      case StandardItem::close_window: gtk_window_close(m_window); break;
      case StandardItem::quit:
      case StandardItem::services:
      case StandardItem::hide:
      case StandardItem::hide_others:
      case StandardItem::show_all:
        break;
    }
  }

  // ---- window and web view ---------------------------------------------------

  // The shell has no file-drop handling of its own: dropped files reach the
  // page as its own drop events (WebKitGTK would hide them, so the window
  // hands them over). GTK4 places new windows itself, never centred on request.
  void create_window(const WindowConfig& config) {
    m_window = GTK_WINDOW(gtk_application_window_new(m_app.get()));
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(m_window), TRUE);
    gtk_window_set_title(m_window, config.title.c_str());
    gtk_window_set_default_size(m_window, config.width, config.height);
    gtk_widget_set_size_request(GTK_WIDGET(m_window), config.min_width, config.min_height);
    gtk_window_set_resizable(m_window, config.resizable);
    set_background(config.background);
    g_signal_connect(m_window, "realize", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       static_cast<Impl*>(self)->set_icon();
                     }),
                     this);
    g_signal_connect(m_window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       auto* impl = static_cast<Impl*>(self);
                       impl->m_window = nullptr;
                       impl->m_view = nullptr;
                     }),
                     this);

    m_view = create_web_view(config);
    gtk_window_set_child(m_window, GTK_WIDGET(m_view));
    m_file_drop = std::make_unique<gtk::FileDrop>(m_window, m_view);
    webkit_web_view_load_uri(m_view, embedded_uri(config.url).c_str());
    m_visible = config.visible;
  }

  void set_background(const Rgba& colour) {
    char css[128];
    g_snprintf(css, sizeof css, "window.tembrel-main { background-color: rgba(%d, %d, %d, %.3f); }", colour.red,
               colour.green, colour.blue, colour.alpha / 255.0);
    auto provider = GRef<GtkCssProvider>::adopt(gtk_css_provider_new());
    gtk_css_provider_load_from_data(provider.get(), css, -1);
    gtk_style_context_add_provider_for_display(gtk_widget_get_display(GTK_WIDGET(m_window)),
                                               GTK_STYLE_PROVIDER(provider.get()),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    gtk_widget_add_css_class(GTK_WIDGET(m_window), "tembrel-main");
  }

  void set_icon() {
    const auto& icon = m_context.window_icon;
    if (icon.rgba.empty()) return;
    auto* bytes = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
    auto texture = GRef<GdkTexture>::adopt(gdk_memory_texture_new(icon.width, icon.height, GDK_MEMORY_R8G8B8A8, bytes,
                                                                  static_cast<gsize>(icon.width) * 4));
    g_bytes_unref(bytes);
    GList textures{texture.get(), nullptr, nullptr};
    gdk_toplevel_set_icon_list(GDK_TOPLEVEL(gtk_native_get_surface(GTK_NATIVE(m_window))), &textures);
  }

  WebKitWebView* create_web_view(const WindowConfig& config) {
    auto context = GRef<WebKitWebContext>::adopt(webkit_web_context_new());
    const std::string scheme(k_scheme);
    webkit_web_context_register_uri_scheme(context.get(), scheme.c_str(), serve_cb, this, nullptr);
    auto* security = webkit_web_context_get_security_manager(context.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

    auto content = GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    const std::string page_pattern = std::string(k_origin) + "/*";
    const char* allow[] = {page_pattern.c_str(), nullptr};
    for (const auto& source : {bridge_script(m_token, allows_events(m_context, config.label)), drop_script(m_token)}) {
      WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
      webkit_user_content_manager_add_script(content.get(), script);
      webkit_user_script_unref(script);
    }

    auto settings = GRef<WebKitSettings>::adopt(webkit_settings_new());
    webkit_settings_set_enable_media_stream(settings.get(), TRUE);
    webkit_settings_set_hardware_acceleration_policy(settings.get(), gtk::hardware_acceleration_policy());
    // Nothing of the page is kept on disk: the host keeps no state.
    auto session = GRef<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());

    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "network-session",
                                              session.get(), "user-content-manager", content.get(), "settings",
                                              settings.get(), nullptr));
    const auto background = to_gdk(config.background);
    webkit_web_view_set_background_color(view, &background);
    g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy_cb), nullptr);
    g_signal_connect(view, "permission-request", G_CALLBACK(permission_cb), nullptr);
    g_signal_connect(view, "load-changed", G_CALLBACK(load_changed_cb), this);
    return view;
  }

  void activate() {
    if (m_window && m_visible) gtk_window_present(m_window);
  }

  // Navigation stays on the embedded origin; new windows and downloads are refused.
  static gboolean decide_policy_cb(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer) {
    switch (type) {
      case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (uri && is_embedded_uri(uri)) return FALSE;
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        webkit_policy_decision_ignore(decision);
        return TRUE;
      case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
        if (webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
          return FALSE;
        }
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
  }

  // Only audio capture, and only for the embedded page; everything else is denied.
  static gboolean permission_cb(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
    const char* page = webkit_web_view_get_uri(view);
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request) && page && is_embedded_uri(page)) {
      auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
      if (webkit_user_media_permission_is_for_audio_device(media) &&
          !webkit_user_media_permission_is_for_video_device(media) &&
          !webkit_user_media_permission_is_for_display_device(media)) {
        webkit_permission_request_allow(request);
        return TRUE;
      }
    }
    webkit_permission_request_deny(request);
    return TRUE;
  }

  // ---- the page's scheme: embedded files and bridge requests -----------------

  static void serve_cb(WebKitURISchemeRequest* request, gpointer self) { static_cast<Impl*>(self)->serve(request); }

  void serve(WebKitURISchemeRequest* request) {
    const std::string_view path = webkit_uri_scheme_request_get_path(request);
    if (auto command = bridge_command(path)) {
      answer_bridge(request, std::move(command));
      return;
    }
    if (path == k_part_path) {
      answer_bridge(request, std::nullopt);
      return;
    }
    if (is_drop_path(path)) {
      auto slice = m_file_drop ? m_file_drop->slice(path, from_main_page(request, read_headers(request))) : std::nullopt;
      if (slice) {
        finish(request, 200, "application/octet-stream", slice->stream.get(), slice->length);
      } else {
        not_found(request);
      }
      return;
    }
    if (auto asset = m_context.assets.get(path)) {
      finish(request, 200, asset->media_type, std::move(asset->bytes));
    } else {
      not_found(request);
    }
  }

  // The main frame of the embedded page: our view, showing our origin, and
  // the frame that holds the bridge token.
  bool from_main_page(WebKitURISchemeRequest* request, const Headers& headers) const {
    const char* page = m_view ? webkit_web_view_get_uri(m_view) : nullptr;
    return webkit_uri_scheme_request_get_web_view(request) == m_view && is_trusted_request(headers, m_token, page ? page : "");
  }

  // A command, or with no command a part of a larger body (see k_part_path).
  void answer_bridge(WebKitURISchemeRequest* request, std::optional<std::string> command) {
    auto held = GRef<WebKitURISchemeRequest>::retain(request);
    Reply reply(command.value_or("part"), [held](Result<Json> outcome) {
      auto answer = http_answer(outcome);
      finish(held.get(), answer.status, answer.content_type, Bytes(answer.body.begin(), answer.body.end()));
    });
    auto headers = read_headers(request);
    if (!from_main_page(request, headers)) {
      reply.reject("Bridge requests are answered only for the main window's page.");
      return;
    }
    // Nothing may escape into GLib: an allocation that fails for a huge body
    // becomes this request's rejection.
    try {
      auto bytes = read_body(request);
      if (!bytes) {
        reply.reject(bytes.error());
        return;
      }
      if (!command) {
        auto added = m_uploads.add_part(headers, std::move(bytes).value());
        added ? reply.resolve(nullptr) : reply.reject(added.error());
        return;
      }
      auto whole = m_uploads.complete(headers, std::move(bytes).value());
      if (!whole) {
        reply.reject(whole.error());
        return;
      }
      auto body = request_body(headers.find("content-type"), std::move(whole).value());
      if (!body) {
        reply.reject(body.error());
        return;
      }
      const Request bridge_request{std::move(*command), std::move(body).value(), std::move(headers)};
      dispatch(*this, m_invoke, bridge_request, reply);
    } catch (const std::exception& e) {
      reply.reject(std::string("The host could not take the request: ") + e.what());
    }
  }

  void run_evaluations() {
    for (auto& [body, done] : std::exchange(m_evaluations, {})) {
      auto* pending = new std::function<void(Result<Json>)>(std::move(done));
      webkit_web_view_call_async_javascript_function(m_view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                     evaluated_cb, pending);
    }
  }

  static void load_changed_cb(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    const char* uri = webkit_web_view_get_uri(view);
    // Parts of a body from a page that is gone will never be completed.
    if (event == WEBKIT_LOAD_COMMITTED) impl->m_uploads.clear();
    impl->m_page_loaded = event == WEBKIT_LOAD_FINISHED && uri && is_embedded_uri(uri);
    if (impl->m_page_loaded) impl->run_evaluations();
  }

  static void evaluated_cb(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::function<void(Result<Json>)>> done(static_cast<std::function<void(Result<Json>)>*>(data));
    GError* error = nullptr;
    auto value = GRef<JSCValue>::adopt(
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error));
    if (!value) {
      (*done)(Error{take_message(error)});
      return;
    }
    if (jsc_value_is_undefined(value.get())) {
      (*done)(Json(nullptr));
      return;
    }
    char* text = jsc_value_to_json(value.get(), 0);
    auto parsed = Json::parse(text ? text : "null", nullptr, false);
    g_free(text);
    if (parsed.is_discarded()) {
      (*done)(Error{"the result is not JSON"});
    } else {
      (*done)(std::move(parsed));
    }
  }

  Context m_context;
  MenuEventHandler m_menu_event;
  InvokeHandler m_invoke;
  std::string m_token;
  Uploads m_uploads;
  GRef<GtkApplication> m_app;
  GtkWindow* m_window = nullptr;  // owned by GTK until destroyed
  WebKitWebView* m_view = nullptr;  // owned by the window
  std::unique_ptr<gtk::FileDrop> m_file_drop;
  bool m_visible = true;
  bool m_page_loaded = false;
  std::vector<std::pair<std::string, std::function<void(Result<Json>)>>> m_evaluations;
  gtk::SystemOpener m_opener;
};

}  // namespace

Result<std::unique_ptr<Application>> Builder::build(Context context) && {
  auto impl = std::make_unique<Impl>(std::move(context), std::move(m_menu_event), std::move(m_invoke));
  if (auto ready = impl->init(m_menu); !ready) return Error{ready.error()};
  return std::unique_ptr<Application>(std::move(impl));
}

}  // namespace tembrel::shell
