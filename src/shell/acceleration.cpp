/*
 * Chooses the web view's acceleration policy in a fixed order. An environment override of "never"
 * or "always" wins outright, and a machine without a render node gets the CPU path. Only then is a
 * GL renderer probed and its lowercased name matched against software rasterisers.
 */
#include "shell/acceleration.h"

#include <array>
#include <string>

#include "shell/ascii.h"

namespace tembrel::shell {

bool is_software_renderer(std::string_view renderer) {
  constexpr std::array<std::string_view, 3> k_software{"llvmpipe", "softpipe", "swiftshader"};
  std::string lower(renderer);
  for (auto& c : lower) c = ascii::to_lower(c);
  for (const auto name : k_software) {
    if (lower.find(name) != std::string::npos) return true;
  }
  return false;
}

AccelerationPolicy choose_acceleration_policy(std::optional<std::string_view> override_value, bool has_render_node,
                                              const GlRendererProbe& renderer) {
  if (override_value == "never") return AccelerationPolicy::never;
  if (override_value == "always") return AccelerationPolicy::platform_default;
  if (!has_render_node) return AccelerationPolicy::never;
  // When the probe yields no renderer name, the policy is never.
  const auto name = renderer();
  return name && !is_software_renderer(*name) ? AccelerationPolicy::platform_default : AccelerationPolicy::never;
}

}  // namespace tembrel::shell
