/*
 * Finds an embedded file by exact path with a linear scan of the table. It decompresses the file
 * in one call into a buffer of its recorded length and pairs the bytes with a media type taken
 * from the path's extension.
 */
#include "shell/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

namespace tembrel::shell {

std::optional<Asset> Assets::get(std::string_view path) const {
  auto file = std::find_if(m_files.begin(), m_files.end(), [&](const EmbeddedFile& f) { return f.path == path; });
  if (file == m_files.end()) return std::nullopt;

  // The output buffer holds exactly the recorded length, and a file that decodes shorter also
  // counts as absent.
  std::vector<std::uint8_t> bytes(file->size);
  std::size_t decoded = bytes.size();
  // The build verified every file's round trip, so a failure here means the
  // table is damaged: treat the file as absent rather than serve garbage.
  if (BrotliDecoderDecompress(file->compressed.size(), file->compressed.data(), &decoded, bytes.data()) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      decoded != file->size) {
    return std::nullopt;
  }
  return Asset{std::move(bytes), media_type_for(path)};
}

// Paths come back in table order and refer to the table's own strings.
std::vector<std::string_view> Assets::paths() const {
  std::vector<std::string_view> out;
  for (const auto& f : m_files) out.push_back(f.path);
  return out;
}

std::string_view media_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> types{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".webp", "image/webp"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain"},
  }};
  // Only a dot after the last slash starts an extension, so "/v1.2/LICENSE" gets
  // application/octet-stream. Matching is case-sensitive, so "/logo.PNG" gets it too.
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    const auto ext = path.substr(dot);
    for (const auto& [suffix, type] : types) {
      if (ext == suffix) return type;
    }
  }
  return "application/octet-stream";
}

}  // namespace tembrel::shell
