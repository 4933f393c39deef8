// The microphone on this platform: the default source of the sound server
// (PulseAudio, or PipeWire through its PulseAudio service), read as a record
// stream of the server's own client library on that library's thread, so a
// busy main loop or page never costs a frame. The stream takes whatever the
// server delivers, however large its blocks, at the source's own channel
// count (mono or stereo), converted by the server to the page's rate.
//
// The main loop never waits on the server: the library's thread reports to
// it through idle callbacks (the input delivers, failed or ended), and Stop
// ends the take from a timer, with what arrived until then.
#pragma once

#include <glib.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "shell/microphone.h"

namespace tembrel::shell::gtk {

class SoundServerMicrophone final : public Microphone {
 public:
  /// `lost` hears, on the main thread, that a running take's input ended on
  /// its own; the take up to then waits for stop().
  explicit SoundServerMicrophone(std::function<void()> lost) : m_lost(std::move(lost)) {}
  SoundServerMicrophone(const SoundServerMicrophone&) = delete;
  SoundServerMicrophone& operator=(const SoundServerMicrophone&) = delete;
  ~SoundServerMicrophone() override { cancel(); }

  void start(std::uint32_t rate, Started started) override;
  void stop(Stopped stopped) override;
  void cancel() override;

  struct Take;  // the stream and what it has delivered; shared with the library's thread

  /// What the library's thread tells the main loop about a take.
  enum class News { delivers, failed, ended };
  /// On the main loop: news of `take`, which may no longer be the running one.
  void hear(const std::shared_ptr<Take>& take, News news);

 private:
  /// Tells the waiting start, if any, how it went.
  void settle_start(Status outcome);
  /// Hands the running take, ended now, to the waiting stop.
  void finish_stop();
  static gboolean start_timeout_cb(gpointer self);
  static gboolean stop_grace_cb(gpointer self);

  std::function<void()> m_lost;
  std::shared_ptr<Take> m_take;
  Started m_started;  // until the input delivers or fails
  Stopped m_stopped;  // until the stopping take is handed over
  guint m_start_timeout = 0;
  guint m_stop_grace = 0;
};

}  // namespace tembrel::shell::gtk
