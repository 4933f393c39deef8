/*
 * Builds a window's web view on a web context of its own. The page's scheme is registered on that
 * context and marked secure and CORS-enabled. The bridge and drop scripts are injected at document
 * start, into top frames under the embedded origin only. Media streams are on and the network
 * session is ephemeral. The sound server's folder is shared before the view exists, while the
 * context has no web process yet; the page limits are applied last, to the finished view.
 */
#include "shell/gtk/web_view.h"

#include "shell/bridge.h"
#include "shell/dropped_files.h"
#include "shell/gtk/acceleration.h"
#include "shell/gtk/fonts.h"
#include "shell/gtk/gobject.h"
#include "shell/gtk/page_policy.h"
#include "shell/gtk/sound_server_watch.h"

namespace tembrel::shell::gtk {
namespace {

// Rgba channels run from 0 to 255 and GdkRGBA's from 0 to 1: a red of 255 becomes 1.0, and 128
// becomes about 0.502.
GdkRGBA to_gdk(const Rgba& c) {
  return {c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, c.alpha / 255.0f};
}

}  // namespace

WebKitWebView* create_web_view(const WindowConfig& config, std::string_view package_name, std::string_view token,
                               bool events_allowed, WebKitURISchemeRequestCallback serve, gpointer serve_data) {
  // Each GRef here releases this function's own reference on return, after the view has been
  // handed the object as a construct property.
  auto context = GRef<WebKitWebContext>::adopt(webkit_web_context_new());
  use_shipped_fonts(context.get(), package_name);
  share_sound_server_folder(context.get());
  const std::string scheme(k_scheme);
  // The null destroy notify leaves serve_data with the caller, so the caller must keep it alive as
  // long as the view.
  webkit_web_context_register_uri_scheme(context.get(), scheme.c_str(), serve, serve_data, nullptr);
  auto* security = webkit_web_context_get_security_manager(context.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

  auto content = GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  // Scripts run only on URIs matching the embedded origin followed by any path; the allow list
  // ends in a null, as WebKit expects.
  const std::string page_pattern = std::string(k_origin) + "/*";
  const char* allow[] = {page_pattern.c_str(), nullptr};
  for (const auto& source : {bridge_script(token, events_allowed), drop_script()}) {
    const UserScriptPtr script(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr));
    webkit_user_content_manager_add_script(content.get(), script.get());
  }

  auto settings = GRef<WebKitSettings>::adopt(webkit_settings_new());
  // Media streams stay on because the page limits still permit the microphone.
  webkit_settings_set_enable_media_stream(settings.get(), TRUE);
  webkit_settings_set_hardware_acceleration_policy(settings.get(), hardware_acceleration_policy());
  // Nothing of the page is kept on disk: the host keeps no state.
  auto session = GRef<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "network-session",
                                            session.get(), "user-content-manager", content.get(), "settings",
                                            settings.get(), nullptr));
  const auto background = to_gdk(config.background);
  webkit_web_view_set_background_color(view, &background);
  limit_page(view);
  return view;
}

}  // namespace tembrel::shell::gtk
