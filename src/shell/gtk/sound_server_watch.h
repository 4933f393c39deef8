// Whether the sound server is there, as the shell sees it, and the sandbox
// folder through which the web process reaches it.
//
// The web process's audio output cannot follow a server that goes away:
// WebKit's output stops rendering for good and every later call on its
// context blocks the page. The page is told, so that it lets go of that
// context and makes a fresh one; this watch keeps its own connection to
// the server for that, on the main loop without ever waiting on it, and
// tries again twice a second while there is no server.
#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <optional>

namespace tembrel::shell::gtk {

class SoundServerWatch {
 public:
  /// Called on the main loop whenever the server comes or goes.
  using Changed = std::function<void(bool present)>;

  explicit SoundServerWatch(Changed changed);
  ~SoundServerWatch();
  SoundServerWatch(const SoundServerWatch&) = delete;
  SoundServerWatch& operator=(const SoundServerWatch&) = delete;

  /// None until the first connection has been made or refused.
  std::optional<bool> present() const;

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

/// Lets the web processes of context, none started yet, see the folder that
/// holds the sound server's socket, not the socket alone: a server started
/// anew makes a new socket there, which a sandbox given only the old one
/// never sees.
void share_sound_server_folder(WebKitWebContext* context);

}  // namespace tembrel::shell::gtk
