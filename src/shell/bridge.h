// The script bridge's protocol, free of any web-view API: the embedded
// origin, the script injected into the page, how a request travels (a POST
// to a reserved path of the page's own scheme) and how answers and events
// travel back. The backend only moves bytes between these functions and
// WebKit.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.h"

namespace tembrel::shell {

inline constexpr std::string_view k_scheme = "tembrel";
inline constexpr std::string_view k_origin = "tembrel://localhost";
/// Requests to this path prefix are bridge commands, never files.
inline constexpr std::string_view k_invoke_path = "/__qrvl/invoke/";
/// The header that carries the main frame's bridge token.
inline constexpr std::string_view k_token_header = "x-qrvl-bridge";
/// A raw body larger than one part travels as parts posted to this path, in
/// order, each naming its upload; the command's own request names the upload
/// too and carries the last part. WebKit copies a request's body several
/// times on its way, each copy slower the larger it is, so parts make the
/// hand-off grow linearly with the body and leave WebKit no large copy to keep.
inline constexpr std::string_view k_part_path = "/__qrvl/part";
inline constexpr std::string_view k_upload_header = "x-qrvl-upload";
/// Sent with an upload's first part: the whole body's length, reserved at once.
inline constexpr std::string_view k_upload_length_header = "x-qrvl-upload-length";
inline constexpr std::size_t k_part_bytes = std::size_t{8} << 20;

/// The address of an embedded file ("index.html" → "tembrel://localhost/index.html").
std::string embedded_uri(std::string_view file);
/// Whether a URI lies under the embedded origin.
bool is_embedded_uri(std::string_view uri);

/// "%XX" with two hexadecimal digits becomes that byte; anything else,
/// including a lone "%", stays as it is. The output is not scanned again.
std::string percent_decode(std::string_view text);

/// The command named by a request path, or nothing when the path is not a bridge path.
std::optional<std::string> bridge_command(std::string_view path);

/// A fresh random token for one page's bridge.
std::string random_token();

/// Fills a script template: every `from` in `text` becomes `to`.
void replace_all(std::string& text, std::string_view from, std::string_view to);

/// The bridge is answered only for the main frame of the embedded page:
/// the frame that holds the injected token, while the view shows our origin.
bool is_trusted_request(const Headers& headers, std::string_view token, std::string_view page_uri);

/// Reads a request body: JSON arguments when sent as JSON, else the raw bytes.
[[nodiscard]] Result<std::variant<Json, Bytes>> request_body(const std::string* content_type, Bytes bytes);

/// The raw bodies whose parts are still arriving, by upload.
class Uploads {
 public:
  /// Appends a part to the upload its request names.
  [[nodiscard]] Status add_part(const Headers& headers, Bytes part);
  /// A command's whole body: the parts of the upload it names, then its own
  /// bytes; its own bytes alone when it names none.
  [[nodiscard]] Result<Bytes> complete(const Headers& headers, Bytes last);
  /// Forgets every unfinished upload (the page that sent them is gone).
  void clear() { m_pending.clear(); }
  bool empty() const { return m_pending.empty(); }

 private:
  std::map<std::string, Bytes, std::less<>> m_pending;
};

struct HttpAnswer {
  int status;
  std::string content_type;
  Bytes body;
};

/// A settled request as the HTTP response the page's script reads: JSON or
/// the raw bytes on success, plain text on failure.
HttpAnswer http_answer(Result<Answer> outcome);

/// Event names hold only letters, digits, "-", "/", ":" and "_".
bool is_valid_event_name(std::string_view name);
/// The script that delivers an event to the page's listeners.
std::string emit_script(std::string_view event, const Json& payload);

/// The script injected at document start into the main frame: the global
/// `window.qrvlHost` with `invoke` and `listen`.
std::string bridge_script(std::string_view token, bool events_allowed);

}  // namespace tembrel::shell
