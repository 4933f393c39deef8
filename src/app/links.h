// The link check: only the maker's web site (bare or www host) and the
// support mail address may be handed to the system opener.
#pragma once

#include <string>
#include <string_view>

#include "shell/shell.h"

namespace tembrel::app {

inline constexpr std::string_view k_link_refused = "Only Quorvel links can be opened.";

/// Byte-exact: the site address alone or followed by "/", "?" or "#" (also
/// with "www."), or the support mail link alone or followed by "?".
bool is_allowed_link(std::string_view url);

/// Opens an allowed link; refuses others without starting anything.
[[nodiscard]] shell::Status open_link_checked(std::string_view url, shell::Opener& opener);

/// The maker's web-site address.
std::string site_link();
/// The support mail link with the Help menu's subject.
std::string support_link();

}  // namespace tembrel::app
