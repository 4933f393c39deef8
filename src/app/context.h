// The application manifest: identity, window, permissions, embedded page
// and window icon, as compiled in from web/app-manifest.json and web/dist.
#pragma once

#include "shell/shell.h"

namespace tembrel::app {

/// Builds the manifest; it is complete before the application is built.
shell::Context build_context();

}  // namespace tembrel::app
