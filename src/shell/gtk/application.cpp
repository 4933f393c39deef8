// The GTK4 + WebKitGTK 6.0 backend of the window shell: the application
// with its menu bar, the one window and its web view, the embedded files
// served over the page's own scheme, the script bridge with the shell's own
// microphone commands, events to the page, files dropped on the window
// handed to the page, the page's limits (no navigation away, no new
// windows, no permission but the microphone), and the page started again
// when the web view's process ends.
//
// The Impl ties together the parts that live in files of their own: the
// menu bar, the web view, the page's limits, the scheme's answers and the
// scripts run in the page.
//
// Everything runs on the main thread, but for the microphone's reading of
// the sound server (see microphone.h). The
// Impl outlives every signal that names it: it lives until run() has
// returned and the window is gone.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>

#include "shell/bridge.h"
#include "shell/gtk/evaluations.h"
#include "shell/gtk/file_drop.h"
#include "shell/gtk/gobject.h"
#include "shell/gtk/menu_bar.h"
#include "shell/gtk/microphone.h"
#include "shell/gtk/opener.h"
#include "shell/gtk/scheme.h"
#include "shell/gtk/sound_server_watch.h"
#include "shell/gtk/web_process.h"
#include "shell/gtk/web_view.h"
#include "shell/shell.h"

namespace tembrel::shell {
namespace {

using gtk::finish;
using gtk::GRef;
using gtk::read_body;
using gtk::read_headers;
using gtk::serve_asset;
using gtk::take_message;

constexpr const char* k_sound_output_event = "qrvl://sound-output";

class Impl final : public Application, public App, gtk::MenuListener {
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
      if (auto installed = gtk::install_menu(m_app.get(), *bar, m_context.identity.product_name, *this); !installed) {
        return installed;
      }
    }
    create_window(m_context.windows.front());
    m_sound_server = std::make_unique<gtk::SoundServerWatch>([this](bool present) { tell_sound_output(present); });
    g_signal_connect(m_app.get(), "activate", G_CALLBACK(+[](GApplication*, gpointer self) {
                       static_cast<Impl*>(self)->activate();
                     }),
                     this);
    return {};
  }

  int run() override {
    const int status = g_application_run(G_APPLICATION(m_app.get()), 0, nullptr);
    end_web_process();
    return status;
  }

  Status emit(std::string_view event, const Json& payload) override {
    if (!is_valid_event_name(event)) return Error{"invalid event name \"" + std::string(event) + "\""};
    if (!m_view) return Error{"the window is closed"};
    const auto script = emit_script(event, payload);
    webkit_web_view_evaluate_javascript(m_view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    return {};
  }

  void evaluate(std::string function_body, std::function<void(Result<Json>)> done) override {
    if (!m_view) {
      done(Error{"the window is closed"});
      return;
    }
    m_evaluations.add(m_view, std::move(function_body), std::move(done));
  }

  Opener& opener() override { return m_opener; }

 private:
  // ---- menu ------------------------------------------------------------------

  void item_chosen(const char* id) override {
    focus_page();
    if (m_menu_event) m_menu_event(*this, id);
  }

  void standard_chosen(StandardItem item) override {
    focus_page();
    gtk::carry_out(item, m_app.get(), m_window, m_view);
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

  // ---- the sound server -------------------------------------------------------

  // The page lets go of an audio context whose server went away, and makes
  // a fresh one for a server that came back (see sound_server_watch.h).
  void tell_sound_output(bool present) { static_cast<void>(emit(k_sound_output_event, present)); }

  // A web process whose audio output lost its server cannot finish tearing
  // it down and lingers for seconds after the window is gone; the page keeps
  // nothing that needs it, so it is ended at once.
  void end_web_process() {
    if (m_view) webkit_web_view_terminate_web_process(m_view);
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
    g_signal_connect(m_window, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer self) -> gboolean {
                       static_cast<Impl*>(self)->end_web_process();
                       return FALSE;
                     }),
                     this);
    g_signal_connect(m_window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       auto* impl = static_cast<Impl*>(self);
                       impl->m_window = nullptr;
                       impl->m_view = nullptr;
                     }),
                     this);

    m_view = gtk::create_web_view(config, m_context.identity.package_name, m_token,
                                  allows_events(m_context, config.label), serve_cb, this);
    g_signal_connect(m_view, "load-changed", G_CALLBACK(load_changed_cb), this);
    gtk_window_set_child(m_window, GTK_WIDGET(m_view));
    m_file_drop = std::make_unique<gtk::FileDrop>(m_window, m_view);
    const auto page = embedded_uri(config.url);
    m_web_process = std::make_unique<gtk::WebProcessWatch>(m_window, m_view, page, [this] { page_gone(); });
    webkit_web_view_load_uri(m_view, page.c_str());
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
    const gtk::GBytesPtr bytes(g_bytes_new_static(icon.rgba.data(), icon.rgba.size()));
    auto texture = GRef<GdkTexture>::adopt(gdk_memory_texture_new(icon.width, icon.height, GDK_MEMORY_R8G8B8A8,
                                                                  bytes.get(), static_cast<gsize>(icon.width) * 4));
    GList textures{texture.get(), nullptr, nullptr};
    gdk_toplevel_set_icon_list(GDK_TOPLEVEL(gtk_native_get_surface(GTK_NATIVE(m_window))), &textures);
  }

  void activate() {
    if (m_window && m_visible) gtk_window_present(m_window);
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
    serve_asset(request, m_context.assets, path);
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
    Reply reply(command.value_or("part"), [held](Result<Answer> outcome) {
      auto answer = http_answer(std::move(outcome));
      finish(held.get(), answer.status, answer.content_type, std::move(answer.body));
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
      if (!answer_microphone(m_microphone, bridge_request, reply)) dispatch(*this, m_invoke, bridge_request, reply);
    } catch (const std::exception& e) {
      reply.reject(std::string("The host could not take the request: ") + e.what());
    }
  }

  static void load_changed_cb(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    if (event == WEBKIT_LOAD_COMMITTED) impl->page_gone();
    impl->m_evaluations.load_changed(view, event);
    // A page that loads after the server came or went hears how it stands.
    if (event == WEBKIT_LOAD_FINISHED && impl->m_sound_server) {
      if (const auto present = impl->m_sound_server->present()) impl->tell_sound_output(*present);
    }
  }

  // Parts of a body from a page that is gone will never be completed, nor
  // will its take be asked for; scripts wait for the next page.
  void page_gone() {
    m_uploads.clear();
    m_microphone.cancel();
    m_evaluations.page_gone();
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
  std::unique_ptr<gtk::WebProcessWatch> m_web_process;
  bool m_visible = true;
  gtk::Evaluations m_evaluations;
  gtk::SystemOpener m_opener;
  // An input lost mid-take is told to the page, which then collects the take.
  gtk::SoundServerMicrophone m_microphone{[this] { static_cast<void>(emit(k_microphone_lost_event, nullptr)); }};
  std::unique_ptr<gtk::SoundServerWatch> m_sound_server;
};

}  // namespace

Result<std::unique_ptr<Application>> Builder::build(Context context) && {
  auto impl = std::make_unique<Impl>(std::move(context), std::move(m_menu_event), std::move(m_invoke));
  if (auto ready = impl->init(m_menu); !ready) return Error{ready.error()};
  return std::unique_ptr<Application>(std::move(impl));
}

}  // namespace tembrel::shell
