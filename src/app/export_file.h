// Saving the page's exports into ~/Downloads without ever overwriting: the
// first free numbered name is claimed by exclusive creation, so no existing
// file, folder or link target is written, and a failed write leaves nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "shell/shell.h"

namespace tembrel::app {

/// An open, newly created file; closed (not removed) when dropped.
class ExportFile {
 public:
  ExportFile(std::filesystem::path path, int fd) : m_path(std::move(path)), m_fd(fd) {}
  ExportFile(ExportFile&& other) noexcept : m_path(std::move(other.m_path)), m_fd(std::exchange(other.m_fd, -1)) {}
  ExportFile& operator=(ExportFile&&) = delete;
  ~ExportFile();

  const std::filesystem::path& path() const { return m_path; }
  /// Writes all bytes and closes; on failure removes the file. Fails with the system's text.
  [[nodiscard]] shell::Status write_all(std::span<const std::uint8_t> bytes) &&;

 private:
  std::filesystem::path m_path;
  int m_fd;
};

/// HOME + "Downloads"; fails when HOME is unset or not valid UTF-8.
[[nodiscard]] shell::Result<std::filesystem::path> downloads_folder(const char* home);

/// Creates the first free file among name, "stem (2).ext", "stem (3).ext", …
/// in the folder. Anything already at a path (a file, a folder, a link,
/// even a dangling one) counts as taken. Fails with the system's text.
[[nodiscard]] shell::Result<ExportFile> unique_export_path(const std::filesystem::path& folder, std::string_view name);

/// The whole `save_export` command: the body saved under the cleaned name in
/// the Downloads folder of `home`, revealed, answered with its full path.
[[nodiscard]] shell::Result<std::string> save_export(const shell::Request& request, const char* home,
                                                     shell::Opener& opener);

}  // namespace tembrel::app
