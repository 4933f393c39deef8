// The page's scheme in the GTK backend: what a request carries, and the
// ways a request is answered (a body, an embedded file, not found).
#pragma once

#include <webkit/webkit.h>

#include <string_view>

#include "shell/assets.h"
#include "shell/bridge.h"

namespace tembrel::shell::gtk {

Headers read_headers(WebKitURISchemeRequest* request);
Result<Bytes> read_body(WebKitURISchemeRequest* request);

/// Answers with the bytes, which the page may not cache.
void finish(WebKitURISchemeRequest* request, int status, std::string_view content_type, Bytes bytes);
void not_found(WebKitURISchemeRequest* request);

/// Answers with the embedded file at the path, or not found.
void serve_asset(WebKitURISchemeRequest* request, const Assets& assets, std::string_view path);

}  // namespace tembrel::shell::gtk
