#include "shell/dropped_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "shell/ascii.h"
#include "shell/bridge.h"
#include "shell/os_error.h"

namespace tembrel::shell {
namespace {

std::int64_t modified_ms(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
}

// The types browsers give the audio files the editor takes, and a few more a
// drop commonly carries; the rest stay empty, as in a browser.
constexpr std::array<std::pair<std::string_view, std::string_view>, 17> k_media_types{{
    {"aac", "audio/aac"},
    {"aif", "audio/aiff"},
    {"aifc", "audio/aiff"},
    {"aiff", "audio/aiff"},
    {"flac", "audio/flac"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"json", "application/json"},
    {"m4a", "audio/mp4"},
    {"mp3", "audio/mpeg"},
    {"mp4", "video/mp4"},
    {"oga", "audio/ogg"},
    {"ogg", "audio/ogg"},
    {"opus", "audio/ogg"},
    {"txt", "text/plain"},
    {"wav", "audio/wav"},
    {"webm", "audio/webm"},
}};

// Reads the slices one after another and joins them. `fetch` and the
// constructors are captured before any page script runs.
constexpr std::string_view k_drop_script = R"JS((() => {
  "use strict";
  const base = "@ORIGIN@@PATH@";
  const token = "@TOKEN@";
  const send = window.fetch.bind(window);
  const { Blob, File, DataTransfer, DragEvent } = window;

  async function read(offer) {
    const parts = [];
    for (let index = 0; index < offer.slices; index++) {
      const response = await send(base + offer.token + "/" + index,
                                  { headers: { "@TOKEN_HEADER@": token }, cache: "no-store" });
      if (!response.ok) throw new Error("slice " + index + " of " + offer.name + " was not answered");
      parts.push(await response.blob());
    }
    return new File([new Blob(parts)], offer.name, { type: offer.type, lastModified: offer.lastModified });
  }

  async function drop(offers, x, y) {
    const data = new DataTransfer();
    for (const offer of offers) {
      try {
        data.items.add(await read(offer));
      } catch (error) {
        setTimeout(() => { throw error; });
      }
    }
    if (data.files.length === 0) return 0;
    const target = document.elementFromPoint(x, y) ?? document.documentElement;
    target.dispatchEvent(new DragEvent("drop", {
      bubbles: true, cancelable: true, composed: true, clientX: x, clientY: y, dataTransfer: data,
    }));
    return data.files.length;
  }

  Object.defineProperty(window, "__qrvlHostDrop", { value: drop });
})();
)JS";

}  // namespace

FileDescriptor::~FileDescriptor() {
  if (m_fd >= 0) ::close(m_fd);
}

bool is_regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Result<DroppedFile> open_dropped_file(const std::string& path) {
  if (!is_regular_file(path)) return Error{"not a regular file"};
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return Error{os_error_text(errno)};
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Error{os_error_text(errno)};
  if (!S_ISREG(st.st_mode)) return Error{"not a regular file"};
  const auto slash = path.find_last_of('/');
  return DroppedFile{std::move(fd), slash == std::string::npos ? path : path.substr(slash + 1),
                     static_cast<std::uint64_t>(st.st_size), modified_ms(st)};
}

std::string dropped_file_type(std::string_view file_name) {
  const auto dot = file_name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == file_name.size()) return {};
  std::string extension(file_name.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(), ascii::to_lower);
  for (const auto& [ext, type] : k_media_types) {
    if (ext == extension) return std::string(type);
  }
  return {};
}

std::uint64_t slice_count(std::uint64_t size, std::uint64_t slice_bytes) {
  return size == 0 ? 1 : (size + slice_bytes - 1) / slice_bytes;
}

std::optional<SliceRange> slice_range(std::uint64_t size, std::uint64_t index, std::uint64_t slice_bytes) {
  if (index >= slice_count(size, slice_bytes)) return std::nullopt;
  const auto offset = index * slice_bytes;
  return SliceRange{offset, std::min(slice_bytes, size - offset)};
}

bool is_drop_path(std::string_view path) { return path.starts_with(k_drop_path); }

std::optional<SliceRequest> slice_request(std::string_view path) {
  if (!is_drop_path(path)) return std::nullopt;
  const auto rest = path.substr(k_drop_path.size());
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const auto token = rest.substr(0, slash);
  const auto digits = rest.substr(slash + 1);
  const auto is_hex = [](char c) { return ascii::is_digit(c) || (c >= 'a' && c <= 'f'); };
  if (token.size() != 32 || !std::all_of(token.begin(), token.end(), is_hex)) return std::nullopt;
  // Decimal without leading zeros, so each slice has exactly one path.
  if (digits.empty() || digits.size() > 12 || (digits.size() > 1 && digits[0] == '0') ||
      !std::all_of(digits.begin(), digits.end(), ascii::is_digit)) {
    return std::nullopt;
  }
  std::uint64_t index = 0;
  for (const char c : digits) index = index * 10 + static_cast<std::uint64_t>(c - '0');
  return SliceRequest{std::string(token), index};
}

Offer DropTable::add(DroppedFile file, Clock::time_point now) {
  std::string token;
  do token = random_token();
  while (m_offers.contains(token));
  const auto slices = slice_count(file.size, m_slice_bytes);
  Offer offer{token, file.name, dropped_file_type(file.name), file.size, slices, file.modified_ms};
  m_offers.emplace(std::move(token), Entry{std::move(file), std::vector<bool>(slices, false), slices});
  m_idle_until = now + m_lifetime;
  return offer;
}

std::optional<SliceRead> DropTable::take(const SliceRequest& request, Clock::time_point now) {
  forget_expired(now);
  const auto found = m_offers.find(request.token);
  if (found == m_offers.end()) return std::nullopt;
  auto& entry = found->second;
  const auto range = slice_range(entry.file.size, request.index, m_slice_bytes);
  if (!range || entry.read[request.index]) return std::nullopt;
  FileDescriptor fd(::fcntl(entry.file.fd.get(), F_DUPFD_CLOEXEC, 0));
  if (!fd) return std::nullopt;
  entry.read[request.index] = true;
  m_idle_until = now + m_lifetime;
  if (--entry.unread == 0) m_offers.erase(found);
  return SliceRead{std::move(fd), *range};
}

void DropTable::forget_expired(Clock::time_point now) {
  if (now >= m_idle_until) m_offers.clear();
}

std::string drop_script(std::string_view bridge_token) {
  std::string script(k_drop_script);
  replace_all(script, "@ORIGIN@", k_origin);
  replace_all(script, "@PATH@", k_drop_path);
  replace_all(script, "@TOKEN_HEADER@", k_token_header);
  replace_all(script, "@TOKEN@", bridge_token);
  return script;
}

std::string drop_call(double x, double y, const std::vector<Offer>& offers) {
  Json list = Json::array();
  for (const auto& offer : offers) {
    list.push_back({{"token", offer.token},
                    {"name", offer.name},
                    {"type", offer.type},
                    {"size", offer.size},
                    {"slices", offer.slices},
                    {"lastModified", offer.modified_ms}});
  }
  return "window.__qrvlHostDrop?.(" + list.dump(-1, ' ', true, Json::error_handler_t::replace) + ", " + Json(x).dump() +
         ", " + Json(y).dump() + ");";
}

}  // namespace tembrel::shell
