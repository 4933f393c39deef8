/*
 * Finds the sound server's local socket: when PULSE_SERVER is set and non-empty, its entries
 * decide alone; otherwise the runtime folder does.
 */
#include "shell/sound_server.h"

#include <sstream>
#include <string>

namespace tembrel::shell {

std::optional<std::filesystem::path> sound_server_socket(const char* pulse_server, const char* runtime_dir) {
  if (pulse_server && *pulse_server) {
    std::istringstream entries{std::string(pulse_server)};
    // Entries are split on whitespace and the first local absolute path wins, e.g. "tcp:host
    // {m}unix:/run/s" gives "/run/s".
    for (std::string entry; entries >> entry;) {
      std::string_view rest = entry;
      if (rest.starts_with('{')) {
        const auto close = rest.find('}');
        // An entry whose "{" is never closed is skipped, not read as a path.
        if (close == std::string_view::npos) continue;
        rest.remove_prefix(close + 1);
      }
      if (rest.starts_with("unix:")) rest.remove_prefix(5);
      if (!rest.starts_with('/')) continue;
      const std::filesystem::path socket(rest);
      // A path ending in "/" has no filename and is skipped.
      if (!socket.has_filename()) continue;
      return socket;
    }
    // A set variable with no local entry gives none, and the runtime folder is not tried.
    return std::nullopt;
  }
  if (runtime_dir && *runtime_dir == '/') return std::filesystem::path(runtime_dir) / "pulse" / "native";
  return std::nullopt;
}

}  // namespace tembrel::shell
