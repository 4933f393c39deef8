// The choice of WebKit's hardware-acceleration policy from the override,
// the render node and the GL renderer.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shell/acceleration.h"

using namespace tembrel::shell;

namespace {

// Short names keep the table rows below on one line each.
constexpr auto never = AccelerationPolicy::never;
constexpr auto platform_default = AccelerationPolicy::platform_default;

// One row: the override text, whether a render node exists, what the probe returns, and the policy
// and probing expected.
struct Case {
  const char* name;
  std::optional<std::string_view> override_value;
  bool render_node;
  std::optional<std::string> renderer;  // nothing: no GL context could be made
  AccelerationPolicy expected;
  bool probes;  // whether the decision needs the GL context
};

// The rows cover several rules. With no override, a missing render node decides never without
// probing. A software renderer name, or no GL context, also decides never. "always" and "never"
// decide without probing, even with no render node or no context. Values match case-sensitively,
// so "NEVER" and "" both decide as if unset.
const Case k_cases[] = {
    {"no render node", std::nullopt, false, "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 19.1.7)", never, false},
    {"hardware renderer", std::nullopt, true, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", platform_default, true},
    {"llvmpipe", std::nullopt, true, "llvmpipe (LLVM 19.1.7, 256 bits)", never, true},
    {"softpipe", std::nullopt, true, "softpipe", never, true},
    {"SwiftShader, any case", std::nullopt, true, "ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device))", never, true},
    {"no GL context", std::nullopt, true, std::nullopt, never, true},
    {"forced never on hardware", "never", true, "NVIDIA GeForce RTX 3060/PCIe/SSE2", never, false},
    {"forced always on software", "always", false, "llvmpipe (LLVM 19.1.7, 256 bits)", platform_default, false},
    {"forced always without GL", "always", true, std::nullopt, platform_default, false},
    {"unknown value decides as unset", "NEVER", true, "llvmpipe (LLVM 19.1.7, 256 bits)", never, true},
    {"empty value decides as unset", "", true, "Mesa Intel(R) Arc(tm) Graphics (MTL)", platform_default, true},
};

}  // namespace

TEST(AccelerationPolicy, FollowsOverrideRenderNodeAndRenderer) {
  for (const auto& c : k_cases) {
    bool probed = false;
    // The probe lambda records whether it was called, so each row also checks that the GL context
    // is only made when the decision needs it.
    const auto policy = choose_acceleration_policy(c.override_value, c.render_node, [&] {
      probed = true;
      return c.renderer;
    });
    // Streaming the row name makes a failure say which case broke.
    EXPECT_EQ(policy, c.expected) << c.name;
    EXPECT_EQ(probed, c.probes) << c.name;
  }
}
