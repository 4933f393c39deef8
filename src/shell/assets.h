// The page's files as compiled into the executable: Brotli-compressed bytes
// looked up by their path under the embedded origin, decompressed on request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tembrel::shell {

struct EmbeddedFile {
  std::string_view path;  // "/index.html", "/assets/index-….js"
  std::span<const std::uint8_t> compressed;
  std::size_t size;  // decompressed length
};

struct Asset {
  std::vector<std::uint8_t> bytes;
  std::string_view media_type;
};

class Assets {
 public:
  explicit Assets(std::span<const EmbeddedFile> files) : m_files(files) {}

  /// The decompressed file at an exact path, or nothing (a 404).
  std::optional<Asset> get(std::string_view path) const;
  std::vector<std::string_view> paths() const;

 private:
  std::span<const EmbeddedFile> m_files;
};

/// The media type a file is served with, chosen by its extension.
std::string_view media_type_for(std::string_view path);

}  // namespace tembrel::shell
