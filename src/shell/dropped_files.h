// Files dropped on the window, as the page receives them, free of any
// toolkit: which dropped paths are taken (local regular files, checked so
// that nothing can block), the drops waiting for the page to collect them,
// and the script that turns them into an ordinary drop event in the page.
//
// WebKitGTK hides dropped files from the page (it sees neither File objects
// nor their URIs), so the shell takes file drops itself and hands the paths
// to the page the way its file chooser does: the page's drop script opens a
// chooser of its own, marked with the drop's one-time token, and the shell
// answers that request, and no other, with the drop's paths. The page gets
// files read from disk as it needs them, as if they had been picked.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "shell/result.h"

namespace tembrel::shell {

/// A waiting drop is forgotten when no chooser has collected it for this long.
inline constexpr std::chrono::seconds k_drop_lifetime{30};

/// Whether a dropped path is handed to the page: a regular file, symbolic
/// links followed, that this process may read. Folders, named pipes,
/// devices, sockets, dangling links and unreadable files fail. Nothing here
/// can block: the type is checked before the open, the open does not wait
/// (a pipe swapped in meanwhile opens at once), and the open file is checked
/// again; nothing is read.
[[nodiscard]] Status check_dropped_file(const std::string& path);

/// The accepted type the drop script's chooser carries for a drop's token.
std::string chooser_type(std::string_view token);

/// The dropped paths waiting to be collected, each drop by its own chooser.
class PendingDrops {
 public:
  using Clock = std::chrono::steady_clock;

  explicit PendingDrops(Clock::duration lifetime = k_drop_lifetime) : m_lifetime(lifetime) {}

  /// Keeps a drop's paths under a fresh token, for one chooser request.
  std::string add(std::vector<std::string> paths, Clock::time_point now);
  /// Whether a chooser that accepts these types is a drop script's, never
  /// to be shown to the user.
  static bool is_drop_chooser(std::span<const std::string> accepted_types);
  /// The paths for a drop script's chooser, once: another chooser, a token
  /// already collected, an unknown one or one whose time is up gets nothing.
  [[nodiscard]] std::optional<std::vector<std::string>> take(std::span<const std::string> accepted_types,
                                                             Clock::time_point now);

 private:
  struct Drop {
    std::vector<std::string> paths;
    Clock::time_point until;
  };

  void forget_expired(Clock::time_point now);

  Clock::duration m_lifetime;
  std::unordered_map<std::string, Drop> m_drops;
};

/// The script injected at document start into the main frame: the function
/// `window.__qrvlHostDrop(token, x, y)` that opens the drop's chooser, makes
/// the files it is given into a DataTransfer in drop order and dispatches a
/// drop event at the drop point; it resolves with the number of files handed
/// over, or 0 when the chooser was answered with none.
std::string drop_script();
/// The call that hands one drop to that function, at web-view coordinates in CSS pixels.
std::string drop_call(double x, double y, std::string_view token);

}  // namespace tembrel::shell
