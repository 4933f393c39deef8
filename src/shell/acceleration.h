// Whether the web view composites and rasterises on the GPU. With a software
// GL renderer WebKit's accelerated mode costs more than it gives: the first
// frame reaches the screen seconds late, scrolling and zooming are several
// times slower and every web process holds GL buffers. So on such a machine
// the window shell asks for WebKit's CPU path, and keeps WebKit's default
// where GL runs on real hardware.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tembrel::shell {

enum class AccelerationPolicy { never, platform_default };

/// The environment variable that overrides the choice: "never" or "always"
/// (WebKit's default); any other value, or none, lets the shell decide.
inline constexpr const char* k_acceleration_variable = "TEMBREL_HARDWARE_ACCELERATION";

/// The renderer string of a throwaway GL context, or nothing when none can be made.
using GlRendererProbe = std::function<std::optional<std::string>()>;

/// True for the renderer strings of Mesa's and Google's software rasterisers.
bool is_software_renderer(std::string_view renderer);

/// The policy for the web view: the override when it names one; otherwise
/// "never" without a GPU render node, without GL, or with a software
/// renderer. The probe, which makes a GL context, runs only when it decides.
AccelerationPolicy choose_acceleration_policy(std::optional<std::string_view> override_value, bool has_render_node,
                                              const GlRendererProbe& renderer);

}  // namespace tembrel::shell
