#include "app/export_file.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <system_error>

#include "app/file_names.h"
#include "shell/os_error.h"

namespace tembrel::app {
namespace {

// The value in quotes, with escapes for quotes, backslashes, controls and
// bytes that are not UTF-8, as the error text shows it.
std::string quoted(std::string_view bytes) {
  std::string out = "\"";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    char escape[16];
    if (b == '"' || b == '\\') {
      out += '\\';
      out += static_cast<char>(b);
    } else if (b == '\n') {
      out += "\\n";
    } else if (b == '\r') {
      out += "\\r";
    } else if (b == '\t') {
      out += "\\t";
    } else if (b < 0x20 || b == 0x7F) {
      std::snprintf(escape, sizeof escape, "\\u{%x}", b);
      out += escape;
    } else if (const auto n = utf8_sequence_length(bytes.substr(i)); n > 0) {
      out.append(bytes.substr(i, n));
      i += n - 1;
    } else {
      std::snprintf(escape, sizeof escape, "\\x%02X", b);
      out += escape;
    }
  }
  return out + "\"";
}

std::filesystem::path candidate(const std::filesystem::path& folder, const NameParts& parts, std::uint32_t n) {
  if (n == 1) return folder / (parts.stem + parts.extension);
  return folder / (parts.stem + " (" + std::to_string(n) + ")" + parts.extension);
}

}  // namespace

ExportFile::~ExportFile() {
  if (m_fd >= 0) ::close(m_fd);
}

shell::Status ExportFile::write_all(std::span<const std::uint8_t> bytes) && {
  int error = 0;
  std::size_t done = 0;
  while (done < bytes.size() && error == 0) {
    const auto chunk = std::min<std::size_t>(bytes.size() - done, std::size_t{1} << 30);
    const auto n = ::write(m_fd, bytes.data() + done, chunk);
    if (n >= 0) {
      done += static_cast<std::size_t>(n);
    } else if (errno != EINTR) {
      error = errno;
    }
  }
  if (::close(std::exchange(m_fd, -1)) != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlink(m_path.c_str());
    return shell::Error{shell::os_error_text(error)};
  }
  return {};
}

shell::Result<std::filesystem::path> downloads_folder(const char* home) {
  if (!home) return shell::Error{"environment variable not found"};
  if (!is_valid_utf8(home)) return shell::Error{"environment variable was not valid unicode: " + quoted(home)};
  return std::filesystem::path(home) / "Downloads";
}

shell::Result<ExportFile> unique_export_path(const std::filesystem::path& folder, std::string_view name) {
  const auto parts = split_extension(name);
  for (std::uint32_t n = 1;; ++n) {
    auto path = candidate(folder, parts, n);
    // Exclusive creation that never follows a link: taken names fail with
    // EEXIST, so there is no window between looking and writing.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return ExportFile(std::move(path), fd);
    if (errno != EEXIST) return shell::Error{shell::os_error_text(errno)};
    if (n == std::numeric_limits<std::uint32_t>::max()) return shell::Error{shell::os_error_text(EEXIST)};
  }
}

shell::Result<std::string> save_export(const shell::Request& request, const char* home, shell::Opener& opener) {
  const auto* bytes = std::get_if<shell::Bytes>(&request.body);
  if (!bytes) return shell::Error{"No file data received."};
  const auto name = export_file_name(request.headers);
  auto folder = downloads_folder(home);
  if (!folder) return shell::Error{folder.error()};
  // An empty HOME names no folder, and its Downloads would be the working
  // folder's: the save fails as one into a folder that is not there.
  if (*home == '\0') return shell::Error{"Could not save " + name + ": " + shell::os_error_text(ENOENT)};

  std::error_code ignored;  // a folder that cannot be made shows up as the write's failure
  std::filesystem::create_directories(*folder, ignored);

  auto file = unique_export_path(*folder, name);
  if (!file) return shell::Error{"Could not save " + name + ": " + file.error()};
  const auto path = file->path();
  if (auto written = std::move(*file).write_all(*bytes); !written) {
    return shell::Error{"Could not save " + name + ": " + written.error()};
  }
  opener.reveal(path);
  return utf8_lossy(path.string());
}

}  // namespace tembrel::app
