#include "shell/gtk/sandbox.h"

#include <stdlib.h>

#include <memory>

namespace tembrel::shell::gtk {

// WebKit checks each added folder against the home folder's real path
// without checking that there is one: a folder added while HOME names
// nothing that exists (Debian's /nonexistent, an empty HOME) crashes it.
bool share_with_sandbox(WebKitWebContext* context, const std::filesystem::path& folder) {
  const std::unique_ptr<char, decltype(&free)> home(realpath(g_get_home_dir(), nullptr), &free);
  if (!home) return false;
  webkit_web_context_add_path_to_sandbox(context, folder.c_str(), TRUE);
  return true;
}

}  // namespace tembrel::shell::gtk
