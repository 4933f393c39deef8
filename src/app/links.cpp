/*
 * Gates URLs for the system opener by boundary-checked prefix matching against the generated site,
 * www site and support mail address.
 */
#include "app/links.h"

#include "tembrel/generated/manifest_settings.h"

namespace tembrel::app {
namespace {

// The URL must start with base and then either end or go on with a boundary byte; a base followed
// by ".other" is refused, because "." is not among "/?#".
bool matches(std::string_view url, std::string_view base, std::string_view boundaries) {
  if (!url.starts_with(base)) return false;
  return url.size() == base.size() || boundaries.find(url[base.size()]) != std::string_view::npos;
}

}  // namespace

bool is_allowed_link(std::string_view url) {
  const std::string mailto = "mailto:" + std::string(generated::support_email);
  return matches(url, generated::site, "/?#") || matches(url, generated::site_www, "/?#") || matches(url, mailto, "?");
}

shell::Status open_link_checked(std::string_view url, shell::Opener& opener) {
  if (!is_allowed_link(url)) return shell::Error{std::string(k_link_refused)};
  return opener.open(std::string(url));
}

std::string site_link() { return std::string(generated::site); }

std::string support_link() {
  return "mailto:" + std::string(generated::support_email) + "?subject=" + std::string(generated::short_name) +
         "%20support";
}

}  // namespace tembrel::app
