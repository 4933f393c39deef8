// The native menu bar and the routing of its choices to the page.
#pragma once

#include <string_view>

#include "shell/shell.h"

namespace tembrel::app {

inline constexpr std::string_view k_command_prefix = "qrvl-cmd-";

/// The seven submenus, or the error of the first item that could not be made.
[[nodiscard]] shell::Result<shell::MenuBar> build_app_menu(shell::App& app);

/// Turns a chosen item into an event for the page or a link for the opener;
/// every outcome is dropped.
void handle_menu_event(shell::App& app, std::string_view id);

}  // namespace tembrel::app
