/*
 * Host side of the script bridge. It fills the page script's markers, recognises command paths and
 * checks each request's token and page URI. It reads a body as JSON or raw bytes, reassembles raw
 * bodies sent in parts, and turns an outcome into the status, type and body the page script reads.
 * An upload's parts pass through Uploads::add_part in order before the command's own request,
 * whose Uploads::complete joins them with the last part.
 */
#include "shell/bridge.h"

#include <algorithm>
#include <array>
#include <random>

#include "shell/ascii.h"

namespace tembrel::shell {
namespace {

// Returns -1 for any character that is not a hexadecimal digit, which percent_decode uses to leave
// such escapes alone.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Compares case-insensitively against a lowercase type, which must end there or be followed by ";"
// or a space: "Application/JSON; charset=utf-8" matches, "application/jsonp" does not.
bool starts_with_content_type(const std::string& value, std::string_view type) {
  if (value.size() < type.size()) return false;
  for (std::size_t i = 0; i < type.size(); ++i) {
    if (ascii::to_lower(value[i]) != type[i]) return false;
  }
  return value.size() == type.size() || value[type.size()] == ';' || value[type.size()] == ' ';
}

// Page side of the bridge. Requests are same-origin POSTs carrying the
// token; the answer's status says resolve (JSON, or raw bytes as a Blob of
// the answer's type) or reject (plain text).
// `fetch` is captured before any page script runs, so the page cannot
// intercept the token. A Blob body is refused: WebKitGTK's UI process
// crashes reading one from a custom-scheme request. A raw body larger than
// one part goes as parts, one request at a time (see k_part_path).
constexpr std::string_view k_bridge_script = R"JS((() => {
  "use strict";
  const endpoint = "@ORIGIN@@PATH@";
  const partEndpoint = "@ORIGIN@@PART_PATH@";
  const partBytes = @PART_BYTES@;
  const token = "@TOKEN@";
  const eventsAllowed = @EVENTS@;
  const send = window.fetch.bind(window);
  const listeners = new Map();
  const isBytes = (value) => value instanceof ArrayBuffer || ArrayBuffer.isView(value);
  let uploads = 0;

  const failure = (error) => { throw String(error && error.message ? error.message : error); };
  const isJson = (response) => /^application\/json\b/.test(response.headers.get("content-type") || "");
  const answer = (response) => {
    if (response.ok && !isJson(response)) return response.blob();
    return response.text().then((text) => {
      if (response.ok) return JSON.parse(text);
      throw text;
    });
  };

  // Sends all parts but the last and names the upload in the command's headers; answers the last part.
  async function sendParts(bytes, headers) {
    const upload = String(++uploads);
    for (let at = 0; at + partBytes < bytes.byteLength; at += partBytes) {
      const part = new Headers({ "content-type": "application/octet-stream", "@TOKEN_HEADER@": token, "@UPLOAD@": upload });
      if (at === 0) part.set("@UPLOAD_LENGTH@", String(bytes.byteLength));
      await send(partEndpoint, { method: "POST", headers: part, body: bytes.subarray(at, at + partBytes), cache: "no-store" })
        .then(answer, failure);
    }
    headers.set("@UPLOAD@", upload);
    return bytes.subarray(Math.floor((bytes.byteLength - 1) / partBytes) * partBytes);
  }

  async function invoke(command, args, options) {
    if (typeof Blob === "function" && args instanceof Blob) {
      throw "Send raw bytes as an ArrayBuffer or a Uint8Array, not a Blob.";
    }
    const raw = isBytes(args);
    const headers = new Headers(options && options.headers ? options.headers : undefined);
    headers.set("content-type", raw ? "application/octet-stream" : "application/json");
    headers.set("@TOKEN_HEADER@", token);
    let body = raw ? args : JSON.stringify(args === undefined ? {} : args);
    if (raw && args.byteLength > partBytes) {
      body = await sendParts(args instanceof ArrayBuffer ? new Uint8Array(args) : new Uint8Array(args.buffer, args.byteOffset, args.byteLength), headers);
    }
    return send(endpoint + encodeURIComponent(String(command)), { method: "POST", headers, body, cache: "no-store" }).then(answer, failure);
  }

  function listen(event, handler) {
    if (!eventsAllowed) return Promise.reject("Listening for events is not allowed in this window.");
    const name = String(event);
    let set = listeners.get(name);
    if (!set) listeners.set(name, (set = new Set()));
    const entry = (message) => handler(message);
    set.add(entry);
    return Promise.resolve(() => { set.delete(entry); });
  }

  function emit(event, payload) {
    const set = listeners.get(event);
    if (!set) return;
    for (const entry of [...set]) {
      try {
        entry({ event, payload });
      } catch (error) {
        setTimeout(() => { throw error; });
      }
    }
  }

  Object.defineProperty(window, "qrvlHost", { value: Object.freeze({ invoke, listen }), enumerable: true });
  Object.defineProperty(window, "__qrvlHostEmit", { value: emit });
})();
)JS";

}  // namespace

// Resumes the search after the inserted text, so a `to` that contains `from` is not replaced
// again.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

std::string embedded_uri(std::string_view file) { return std::string(k_origin) + "/" + std::string(file); }

bool is_embedded_uri(std::string_view uri) {
  return uri.size() > k_origin.size() && uri.starts_with(k_origin) && uri[k_origin.size()] == '/';
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both following characters must exist and be hex digits: "a%2Fb" gives "a/b", while "%zz" and
    // a trailing "%4" are copied unchanged.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The command is the rest of the path after the prefix, decoded, so "/__qrvl/invoke/save%20file"
// names "save file".
std::optional<std::string> bridge_command(std::string_view path) {
  if (!path.starts_with(k_invoke_path)) return std::nullopt;
  return percent_decode(path.substr(k_invoke_path.size()));
}

// Four draws from std::random_device each give eight hex digits from their low 32 bits, lowest
// nibble first, making a 32-character lowercase token.
std::string random_token() {
  std::random_device device;
  std::string token;
  constexpr std::string_view digits = "0123456789abcdef";
  for (int word = 0; word < 4; ++word) {
    auto bits = device();
    for (int nibble = 0; nibble < 8; ++nibble, bits >>= 4) token += digits[bits & 0xf];
  }
  return token;
}

// All three must hold: the header is present and equal to the token, the token is not empty, and
// the page shown is under the embedded origin.
bool is_trusted_request(const Headers& headers, std::string_view token, std::string_view page_uri) {
  const auto* sent = headers.find(k_token_header);
  return sent && !token.empty() && *sent == token && is_embedded_uri(page_uri);
}

// Without a JSON content type the body stays raw bytes. JSON is parsed without exceptions, and a
// parse failure becomes an error answer rather than arguments.
Result<std::variant<Json, Bytes>> request_body(const std::string* content_type, Bytes bytes) {
  if (!content_type || !starts_with_content_type(*content_type, "application/json")) {
    return std::variant<Json, Bytes>{std::move(bytes)};
  }
  auto parsed = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (parsed.is_discarded()) return Error{"The command's arguments are not valid JSON."};
  return std::variant<Json, Bytes>{std::move(parsed)};
}

// A new upload reserves the whole length named in its first part's header. When nothing was
// reserved, a part is moved in rather than copied; otherwise parts are appended. A bad length
// header or a failed allocation drops the upload. With 8 MiB parts, a 20 MiB body arrives here as
// parts at 0 and 8 MiB, and its last 4 MiB comes with the command.
Status Uploads::add_part(const Headers& headers, Bytes part) {
  const auto* upload = headers.find(k_upload_header);
  if (!upload) return Error{"A part of a request names no upload."};
  auto [at, fresh] = m_pending.try_emplace(*upload);
  auto& body = at->second;
  try {
    if (const auto* length = headers.find(k_upload_length_header); fresh && length) body.reserve(std::stoull(*length));
    if (body.capacity() == 0) {
      body = std::move(part);
    } else {
      body.insert(body.end(), part.begin(), part.end());
    }
  } catch (const std::exception& e) {
    m_pending.erase(at);
    return Error{std::string("The host could not take the request: ") + e.what()};
  }
  return {};
}

// A command naming no upload keeps its own bytes, and one naming an upload with no stored parts
// fails. The joined body is handed out and the entry removed, so each upload completes once.
Result<Bytes> Uploads::complete(const Headers& headers, Bytes last) {
  const auto* upload = headers.find(k_upload_header);
  if (!upload) return last;
  const auto at = m_pending.find(*upload);
  if (at == m_pending.end()) return Error{"The request's earlier parts did not arrive."};
  auto body = std::move(at->second);
  m_pending.erase(at);
  body.insert(body.end(), last.begin(), last.end());
  return body;
}

// Failures become 400 with the message as UTF-8 text, which the page script throws. Raw answers
// keep their own type, and JSON is written compactly with non-ASCII escaped and invalid UTF-8
// replaced.
HttpAnswer http_answer(Result<Answer> outcome) {
  const auto bytes = [](std::string_view text) { return Bytes(text.begin(), text.end()); };
  if (!outcome) return {400, "text/plain; charset=utf-8", bytes(outcome.error())};
  if (auto* raw = std::get_if<RawAnswer>(&*outcome)) return {200, std::move(raw->content_type), std::move(raw->bytes)};
  return {200, "application/json", bytes(std::get<Json>(*outcome).dump(-1, ' ', true, Json::error_handler_t::replace))};
}

// "app:ready" and "files/added" pass, while an empty name or one with a space or dot does not.
bool is_valid_event_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return ascii::is_alnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

// Both the name and the payload are written as JSON with non-ASCII escaped. The optional call
// makes the script do nothing on a page without the bridge.
std::string emit_script(std::string_view event, const Json& payload) {
  return "window.__qrvlHostEmit?.(" + Json(event).dump(-1, ' ', true) + ", " + payload.dump(-1, ' ', true, Json::error_handler_t::replace) + ");";
}

// The token and origin go into string literals unescaped, and the events flag becomes a bare true
// or false.
std::string bridge_script(std::string_view token, bool events_allowed) {
  std::string script(k_bridge_script);
  replace_all(script, "@ORIGIN@", k_origin);
  replace_all(script, "@PATH@", k_invoke_path);
  replace_all(script, "@PART_PATH@", k_part_path);
  replace_all(script, "@PART_BYTES@", std::to_string(k_part_bytes));
  replace_all(script, "@UPLOAD@", k_upload_header);
  replace_all(script, "@UPLOAD_LENGTH@", k_upload_length_header);
  replace_all(script, "@TOKEN_HEADER@", k_token_header);
  replace_all(script, "@TOKEN@", token);
  replace_all(script, "@EVENTS@", events_allowed ? "true" : "false");
  return script;
}

}  // namespace tembrel::shell
