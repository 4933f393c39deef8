/*
 * Fills an AppInfo from the generated manifest constants and a build string fixed in this file,
 * and turns it into the JSON object that the app_info command answers with.
 */
#include "app/app_info.h"

#include "tembrel/generated/manifest_settings.h"

namespace tembrel::app {
namespace {
constexpr std::string_view k_build = "2";
}

AppInfo app_info() {
  return AppInfo{
      .name = std::string(generated::product_name),
      .short_name = std::string(generated::short_name),
      .code = std::string(generated::product_code),
      .version = shell::to_string(generated::identity().version),
      .build = std::string(k_build),
      .site = std::string(generated::site),
  };
}

shell::Json to_json(const AppInfo& info) {
  shell::Json out = shell::Json::object();
  // The short_name field goes out under the key "short".
  out["name"] = info.name;
  out["short"] = info.short_name;
  out["code"] = info.code;
  out["version"] = info.version;
  out["build"] = info.build;
  out["site"] = info.site;
  return out;
}

}  // namespace tembrel::app
