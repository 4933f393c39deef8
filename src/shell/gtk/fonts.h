// The page's fonts in the GTK backend. The style sheet names macOS families
// first; the program ships a fontconfig file (fonts.conf.in) that aliases
// them to installed faces, and the web view's processes read it.
#pragma once

#include <webkit/webkit.h>

#include <string_view>

namespace tembrel::shell::gtk {

/// Points the processes of context, none started yet, at the fontconfig file
/// installed with the program: <prefix>/share/<package_name>/fonts.conf, the
/// prefix being the folder above the executable's, as in the build tree.
/// Without that file, or where the user names a fontconfig file of their
/// own, or with a HOME that names no folder, the platform's configuration
/// applies unchanged.
void use_shipped_fonts(WebKitWebContext* context, std::string_view package_name);

}  // namespace tembrel::shell::gtk
