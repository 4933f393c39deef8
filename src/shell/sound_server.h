// Where the sound server listens, read the way its clients read it.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace tembrel::shell {

/// The server's local socket: the first local entry of PULSE_SERVER
/// ("unix:/path" or "/path", either after an optional "{machine}" prefix)
/// when it is set, else <runtime folder>/pulse/native. None when the server
/// is named only by network addresses, or when neither names a place.
std::optional<std::filesystem::path> sound_server_socket(const char* pulse_server, const char* runtime_dir);

}  // namespace tembrel::shell
