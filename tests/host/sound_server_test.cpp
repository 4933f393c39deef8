// Where the sound server's socket is, from the variables its clients read.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shell/sound_server.h"

using tembrel::shell::sound_server_socket;

namespace {

// A null pointer stands for an unset variable; a nullopt socket means no socket is found.
struct Case {
  const char* pulse_server;
  const char* runtime_dir;
  std::optional<std::string> socket;
};

// An unset or empty server value falls back to the runtime folder plus pulse/native; otherwise the
// first absolute local entry wins, with or without unix: and after a braced prefix; TCP-only,
// relative or folder-ending entries give none, and an unset or relative runtime folder gives none.
const Case cases[] = {
    {nullptr, "/run/user/1000", "/run/user/1000/pulse/native"},
    {"", "/run/user/1000", "/run/user/1000/pulse/native"},
    {"unix:/srv/sound/native", "/run/user/1000", "/srv/sound/native"},
    {"/srv/sound/native", nullptr, "/srv/sound/native"},
    {"{4f1c}unix:/srv/sound/native", nullptr, "/srv/sound/native"},
    // The first local entry counts; network entries have no folder.
    {"tcp:10.0.0.2:4713 unix:/srv/a/native /srv/b/native", nullptr, "/srv/a/native"},
    {"tcp:10.0.0.2:4713", "/run/user/1000", std::nullopt},
    {"{4f1c unix:/srv/a/native", nullptr, "/srv/a/native"},
    {"unix:relative/native", nullptr, std::nullopt},
    {"unix:/srv/sound/", nullptr, std::nullopt},
    {nullptr, nullptr, std::nullopt},
    {nullptr, "relative", std::nullopt},
};

TEST(SoundServerSocket, ReadsTheServerVariableBeforeTheRuntimeFolder) {
  for (const auto& c : cases) {
    const auto got = sound_server_socket(c.pulse_server, c.runtime_dir);
    // Labels any failure with both inputs, showing "(unset)" for null.
    SCOPED_TRACE(std::string(c.pulse_server ? c.pulse_server : "(unset)") + " | " + (c.runtime_dir ? c.runtime_dir : "(unset)"));
    // Presence must agree before the paths are compared.
    ASSERT_EQ(got.has_value(), c.socket.has_value());
    if (got) {
      EXPECT_EQ(got->string(), *c.socket);
    }
  }
}

}  // namespace
