#include "shell/gtk/scheme.h"

#include <array>

#include "shell/gtk/gobject.h"

namespace tembrel::shell::gtk {

Headers read_headers(WebKitURISchemeRequest* request) {
  Headers headers;
  if (SoupMessageHeaders* soup = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter it;
    const char* name = nullptr;
    const char* value = nullptr;
    soup_message_headers_iter_init(&it, soup);
    while (soup_message_headers_iter_next(&it, &name, &value)) headers.add(name, value);
  }
  return headers;
}

// The body stream reads WebKit's copy of the request's form data. Skipping
// through a first stream tells the length without copying, so a second one
// reads into a buffer allocated once: about twice as fast for large bodies
// as growing a buffer chunk by chunk.
Result<Bytes> read_body(WebKitURISchemeRequest* request) {
  const auto failed = [](GError* error) { return Error{"Could not read the request: " + take_message(error)}; };
  GError* error = nullptr;
  std::size_t length = 0;
  {
    auto counting = GRef<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
    if (!counting) return Bytes{};
    for (gssize skipped; (skipped = g_input_stream_skip(counting.get(), G_MAXSSIZE, nullptr, &error)) != 0;) {
      if (skipped < 0) return failed(error);
      length += static_cast<std::size_t>(skipped);
    }
  }
  auto stream = GRef<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
  Bytes body(length);
  gsize read = 0;
  if (!g_input_stream_read_all(stream.get(), body.data(), body.size(), &read, nullptr, &error)) return failed(error);
  body.resize(read);
  // Should the stream hold more than it skipped, the rest is read too.
  std::array<std::uint8_t, 65536> more;
  for (gssize n; (n = g_input_stream_read(stream.get(), more.data(), more.size(), nullptr, &error)) != 0;) {
    if (n < 0) return failed(error);
    body.insert(body.end(), more.begin(), more.begin() + n);
  }
  return body;
}

void finish(WebKitURISchemeRequest* request, int status, std::string_view content_type, Bytes bytes) {
  const auto size = static_cast<gint64>(bytes.size());
  auto* owned = new Bytes(std::move(bytes));
  const GBytesPtr data(g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<Bytes*>(p); }, owned));
  auto stream = GRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(data.get()));
  auto response = GRef<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
  const std::string type(content_type);
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  // The media type also as a header, so the page sees what it was served.
  SoupHeadersPtr headers(soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
  soup_message_headers_replace(headers.get(), "Content-Type", type.c_str());
  soup_message_headers_replace(headers.get(), "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers.release());  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void not_found(WebKitURISchemeRequest* request) {
  constexpr std::string_view k_not_found = "Not found";
  finish(request, 404, "text/plain", Bytes(k_not_found.begin(), k_not_found.end()));
}

void serve_asset(WebKitURISchemeRequest* request, const Assets& assets, std::string_view path) {
  if (auto asset = assets.get(path)) {
    finish(request, 200, asset->media_type, std::move(asset->bytes));
  } else {
    not_found(request);
  }
}

}  // namespace tembrel::shell::gtk
