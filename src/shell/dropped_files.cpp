/*
 * Passes files dropped on the window to the page as if the user had picked them in a file chooser.
 * The shell stores the dropped paths under a random token with add, then runs drop_call, whose
 * script clicks a detached file input whose only accepted type is built from that token. take
 * answers such a chooser by finding and removing the paths under that token, and the script then
 * dispatches a synthetic drop event at the drop point. Stored drops lapse after their lifetime.
 */
#include "shell/dropped_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "shell/bridge.h"
#include "shell/os_error.h"

namespace tembrel::shell {
namespace {

constexpr std::string_view k_chooser_type_prefix = "application/x-qrvl-drop-";

// The chooser is detached and never shown: the shell answers it at once.
// Its files are those the user dropped, read from disk when the page reads
// them, exactly as files picked in the page's own chooser.
constexpr std::string_view k_drop_script = R"JS((() => {
  "use strict";
  // Nothing else holds a detached chooser until it is answered.
  const asked = new Set();

  function drop(token, x, y) {
    return new Promise((resolve) => {
      const chooser = document.createElement("input");
      asked.add(chooser);
      const answered = (count) => {
        asked.delete(chooser);
        resolve(count);
      };
      chooser.type = "file";
      chooser.multiple = true;
      chooser.accept = "@TYPE_PREFIX@" + token;
      chooser.addEventListener("cancel", () => answered(0));
      chooser.addEventListener("change", () => {
        const data = new DataTransfer();
        for (const file of chooser.files) data.items.add(file);
        if (data.files.length === 0) return answered(0);
        const target = document.elementFromPoint(x, y) ?? document.documentElement;
        target.dispatchEvent(new DragEvent("drop", {
          bubbles: true, cancelable: true, composed: true, clientX: x, clientY: y, dataTransfer: data,
        }));
        answered(data.files.length);
      });
      chooser.click();
    });
  }

  Object.defineProperty(window, "__qrvlHostDrop", { value: drop });
})();
)JS";

// Uses stat, which follows symbolic links, so a link to a regular file passes.
bool is_regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// Checks the path before opening, so a FIFO or device found there is not opened, and again on the
// opened descriptor, so the file actually opened is the one judged. O_NONBLOCK keeps the open from
// waiting, and a failed open reports the system's message.
Status check_dropped_file(const std::string& path) {
  if (!is_regular_file(path)) return Error{"not a regular file"};
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Error{os_error_text(errno)};
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  if (!regular) return Error{"not a regular file"};
  return {};
}

std::string chooser_type(std::string_view token) { return std::string(k_chooser_type_prefix) + std::string(token); }

// Expired drops go first, then tokens are drawn until one is unused; the drop lasts until now plus
// the lifetime.
std::string PendingDrops::add(std::vector<std::string> paths, Clock::time_point now) {
  forget_expired(now);
  std::string token;
  do token = random_token();
  while (m_drops.contains(token));
  m_drops.emplace(token, Drop{std::move(paths), now + m_lifetime});
  return token;
}

// Unlike take, any accepted type with the prefix counts here, even alongside other types.
bool PendingDrops::is_drop_chooser(std::span<const std::string> accepted_types) {
  return std::any_of(accepted_types.begin(), accepted_types.end(),
                     [](const std::string& type) { return type.starts_with(k_chooser_type_prefix); });
}

// Requires exactly one accepted type, and it must carry the prefix. The token after the prefix
// finds the paths, which are returned once and removed, so a second chooser with the same type
// gets nothing.
std::optional<std::vector<std::string>> PendingDrops::take(std::span<const std::string> accepted_types,
                                                           Clock::time_point now) {
  forget_expired(now);
  // The drop script's chooser accepts its one type and nothing else.
  if (accepted_types.size() != 1 || !accepted_types[0].starts_with(k_chooser_type_prefix)) return std::nullopt;
  const auto found = m_drops.find(accepted_types[0].substr(k_chooser_type_prefix.size()));
  if (found == m_drops.end()) return std::nullopt;
  auto paths = std::move(found->second.paths);
  m_drops.erase(found);
  return paths;
}

// A drop expires at its deadline itself: a now equal to until removes it.
void PendingDrops::forget_expired(Clock::time_point now) {
  std::erase_if(m_drops, [now](const auto& drop) { return now >= drop.second.until; });
}

std::string drop_script() {
  std::string script(k_drop_script);
  replace_all(script, "@TYPE_PREFIX@", k_chooser_type_prefix);
  return script;
}

std::string drop_call(double x, double y, std::string_view token) {
  return "window.__qrvlHostDrop?.(" + Json(token).dump() + ", " + Json(x).dump() + ", " + Json(y).dump() + ");";
}

}  // namespace tembrel::shell
