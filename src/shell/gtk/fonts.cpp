#include "shell/gtk/fonts.h"

#include <filesystem>
#include <system_error>

#include "shell/gtk/sandbox.h"
#include "shell/process.h"

namespace tembrel::shell::gtk {

void use_shipped_fonts(WebKitWebContext* context, std::string_view package_name) {
  constexpr const char* variable = "FONTCONFIG_FILE";
  if (g_getenv(variable)) return;
  std::error_code error;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return;
  const auto folder = executable.parent_path().parent_path() / "share" / package_name;
  const auto file = folder / "fonts.conf";
  if (!std::filesystem::is_regular_file(file, error)) return;
  // The web process runs in a sandbox that sees only the folders it is
  // given; where none can be given, it keeps the platform's configuration.
  if (!share_with_sandbox(context, folder)) return;
  set_web_process_variable(variable, file.string());
}

}  // namespace tembrel::shell::gtk
