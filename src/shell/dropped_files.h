// Files dropped on the window, as the page receives them, free of any
// toolkit: which dropped paths are taken (local regular files, opened so
// that nothing can block), the table of offers the page may read once each,
// the slices their bytes travel in over the page's own scheme, and the
// script that turns them into an ordinary drop event in the page.
//
// WebKitGTK hides dropped files from the page (it sees neither File objects
// nor their URIs), so the shell takes file drops itself and hands the page
// the bytes. Each file gets its own unguessable token; its slices are
// answered once each, only to the main frame, and the token is forgotten
// when the last slice has been read or its time is up.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "shell/shell.h"

namespace tembrel::shell {

/// Requests to this path prefix read dropped files, never embedded files.
inline constexpr std::string_view k_drop_path = "/__qrvl/drop/";
/// Bytes per slice: one large response stalls in WebKit, slices of this size flow.
inline constexpr std::uint64_t k_slice_bytes = 16 * 1024 * 1024;
/// Offers are forgotten when the page has read none of them for this long
/// (a drop's files are read one after another, so reading one keeps all).
inline constexpr std::chrono::seconds k_offer_lifetime{30};

/// Owns one open file descriptor.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : m_fd(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
  FileDescriptor& operator=(FileDescriptor other) noexcept {
    std::swap(m_fd, other.m_fd);
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  ~FileDescriptor();

  int get() const { return m_fd; }
  /// Gives up ownership.
  int release() { return std::exchange(m_fd, -1); }
  explicit operator bool() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
};

/// Whether a path names a regular file, following symbolic links; never opens it.
bool is_regular_file(const std::string& path);

/// A dropped file, open for reading.
struct DroppedFile {
  FileDescriptor fd;
  std::string name;
  std::uint64_t size = 0;
  std::int64_t modified_ms = 0;  // since the Unix epoch
};

/// Opens a dropped path for reading when it is a regular file. Folders,
/// named pipes, devices, sockets, dangling links and unreadable files fail.
/// Nothing here can block: the type is checked before the open, the open
/// does not wait (a pipe swapped in meanwhile opens at once), and the open
/// file is checked again.
[[nodiscard]] Result<DroppedFile> open_dropped_file(const std::string& path);

/// The media type a browser gives a dropped file of this name, from its
/// extension; empty when unknown (unlike the types embedded files are served with).
std::string dropped_file_type(std::string_view file_name);

struct SliceRange {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  bool operator==(const SliceRange&) const = default;
};

/// How many slices a file of `size` bytes travels in (an empty file: one, empty).
std::uint64_t slice_count(std::uint64_t size, std::uint64_t slice_bytes = k_slice_bytes);
/// The bytes of slice `index`, or nothing past the last.
std::optional<SliceRange> slice_range(std::uint64_t size, std::uint64_t index, std::uint64_t slice_bytes = k_slice_bytes);

/// A request for one slice: "/__qrvl/drop/<token>/<index>".
struct SliceRequest {
  std::string token;
  std::uint64_t index = 0;
  bool operator==(const SliceRequest&) const = default;
};

/// Whether a path is a drop path at all (then it is never an embedded file).
bool is_drop_path(std::string_view path);
/// The slice a drop path asks for, or nothing when it is not well formed.
std::optional<SliceRequest> slice_request(std::string_view path);

/// What the page is told of one dropped file.
struct Offer {
  std::string token;
  std::string name;
  std::string type;
  std::uint64_t size = 0;
  std::uint64_t slices = 0;
  std::int64_t modified_ms = 0;
};

/// One slice to send: its own descriptor of the file, so it outlives the offer.
struct SliceRead {
  FileDescriptor fd;
  SliceRange range;
};

/// The dropped files the page may still read, by token.
class DropTable {
 public:
  using Clock = std::chrono::steady_clock;

  explicit DropTable(std::uint64_t slice_bytes = k_slice_bytes, Clock::duration lifetime = k_offer_lifetime)
      : m_slice_bytes(slice_bytes), m_lifetime(lifetime) {}

  /// Offers a file under a fresh token.
  Offer add(DroppedFile file, Clock::time_point now);
  /// The slice asked for, once: a slice already read, an unknown or expired
  /// token, or an index past the end gives nothing. The offer is forgotten
  /// once every slice has been read.
  [[nodiscard]] std::optional<SliceRead> take(const SliceRequest& request, Clock::time_point now);
  /// Closes and forgets every offer once none has been added or read for the lifetime.
  void forget_expired(Clock::time_point now);
  bool empty() const { return m_offers.empty(); }

 private:
  struct Entry {
    DroppedFile file;
    std::vector<bool> read;
    std::uint64_t unread = 0;
  };

  std::uint64_t m_slice_bytes;
  Clock::duration m_lifetime;
  Clock::time_point m_idle_until;
  std::unordered_map<std::string, Entry> m_offers;
};

/// The script injected at document start into the main frame: the function
/// `window.__qrvlHostDrop(drop)` that reads the offered slices (with the
/// bridge token, so only the main frame is answered), makes one File per
/// offer in drop order and dispatches a drop event at the drop point; it
/// resolves with the number of files handed over (a file whose slices are
/// not all answered is left out).
std::string drop_script(std::string_view bridge_token);
/// The call that hands one drop to that function: web-view coordinates in CSS pixels and the offers.
std::string drop_call(double x, double y, const std::vector<Offer>& offers);

}  // namespace tembrel::shell
