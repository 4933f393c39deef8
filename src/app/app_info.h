// The product information the page's About box shows (`app_info`).
#pragma once

#include <string>

#include "shell/shell.h"

namespace tembrel::app {

struct AppInfo {
  std::string name;
  std::string short_name;
  std::string code;
  std::string version;
  std::string build;
  std::string site;
};

/// Built afresh from the manifest's identity and the link settings.
AppInfo app_info();
/// The JSON object with the keys name, short, code, version, build, site, in that order.
shell::Json to_json(const AppInfo& info);

}  // namespace tembrel::app
