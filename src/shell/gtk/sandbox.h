// The folders the web process's sandbox may see besides its own.
#pragma once

#include <webkit/webkit.h>

#include <filesystem>

namespace tembrel::shell::gtk {

/// Lets the web processes of `context`, none started yet, read `folder`;
/// false where no folder can be added (see sandbox.cpp).
bool share_with_sandbox(WebKitWebContext* context, const std::filesystem::path& folder);

}  // namespace tembrel::shell::gtk
