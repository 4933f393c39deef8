#include "shell/gtk/fonts.h"

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <system_error>

#include "shell/process.h"

namespace tembrel::shell::gtk {
namespace {

// WebKit never opens the home folder itself to its sandbox, and finds it by
// the home's real path without checking that there is one: a folder added
// while HOME names nothing that exists (Debian's /nonexistent, an empty
// HOME) crashes it.
bool home_resolves() {
  const std::unique_ptr<char, decltype(&free)> home(realpath(g_get_home_dir(), nullptr), &free);
  return home != nullptr;
}

}  // namespace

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
  if (!home_resolves()) return;
  webkit_web_context_add_path_to_sandbox(context, folder.c_str(), TRUE);
  set_web_process_variable(variable, file.string());
}

}  // namespace tembrel::shell::gtk
