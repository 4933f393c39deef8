/*
 * Picks WebKit's hardware-acceleration policy by handing three inputs to
 * choose_acceleration_policy: the override from the environment, whether /dev/dri holds a render
 * node, and a callable that names the GL renderer. The policy never maps to WebKit's NEVER and
 * every other policy to ALWAYS.
 */
#include "shell/gtk/acceleration.h"

#include <epoxy/gl.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "shell/acceleration.h"
#include "shell/gtk/gobject.h"

namespace tembrel::shell::gtk {
namespace {

bool has_render_node() {
  std::error_code error;
  // The error-code overloads mean a missing /dev/dri, or an entry that cannot be read, ends the
  // loop and yields false instead of throwing.
  for (std::filesystem::directory_iterator it("/dev/dri", error), end; !error && it != end; it.increment(error)) {
    if (it->path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

std::optional<std::string> gl_renderer() {
  GError* error = nullptr;
  auto context = GRef<GdkGLContext>::adopt(gdk_display_create_gl_context(gdk_display_get_default(), &error));
  if (!context || !gdk_gl_context_realize(context.get(), &error)) {
    g_clear_error(&error);
    return std::nullopt;
  }
  // The context is made current only to query the renderer, and is cleared before returning; GRef
  // releases it on return.
  gdk_gl_context_make_current(context.get());
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  std::optional<std::string> name;
  if (renderer) name = renderer;
  gdk_gl_context_clear_current();
  return name;
}

}  // namespace

WebKitHardwareAccelerationPolicy hardware_acceleration_policy() {
  const char* forced = std::getenv(k_acceleration_variable);
  // gl_renderer is passed uncalled, so a GL context is created only if the policy asks for the
  // renderer.
  const auto policy = choose_acceleration_policy(forced ? std::optional<std::string_view>(forced) : std::nullopt,
                                                 has_render_node(), gl_renderer);
  return policy == AccelerationPolicy::never ? WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER
                                             : WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
}

}  // namespace tembrel::shell::gtk
