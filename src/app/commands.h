// The host's bridge commands: app_info, open_link and save_export.
#pragma once

#include "shell/shell.h"

namespace tembrel::app {

/// Takes the three commands by their exact names and answers each before
/// returning; returns false for any other name (the shell then rejects it).
bool handle_invoke(shell::App& app, const shell::Request& request, shell::Reply& reply);

}  // namespace tembrel::app
