// The microphone on this platform: the default source of the sound server
// (PulseAudio, or PipeWire through its PulseAudio service), read through
// GStreamer on its own streaming thread, so a busy main loop or page never
// costs a frame. Starting never holds up the main loop: GStreamer starts on
// a thread of its own, and the main loop looks every few milliseconds
// whether the input delivers.
#pragma once

#include <gst/gst.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/microphone.h"

namespace tembrel::shell::gtk {

class SoundServerMicrophone final : public Microphone {
 public:
  SoundServerMicrophone() = default;
  SoundServerMicrophone(const SoundServerMicrophone&) = delete;
  SoundServerMicrophone& operator=(const SoundServerMicrophone&) = delete;
  ~SoundServerMicrophone() override { cancel(); }

  void start(std::uint32_t rate, Started started) override;
  Result<Bytes> stop() override;
  void cancel() override;

 private:
  struct PipelineFreer {
    void operator()(GstElement* pipeline) const;
  };

  static GstFlowReturn new_sample_cb(GstElement* sink, gpointer self);
  void take_sample(GstSample* sample);
  /// Drops the samples kept so far; with the mutex held.
  void forget_take();
  /// Builds the pipeline that reads the input, and starts it.
  Status open_input();
  /// Looks, every few milliseconds on the main loop, whether the input delivers or failed.
  static gboolean watch_start_cb(gpointer self);
  /// Whether the input delivers (success) or failed; nothing while neither is known.
  std::optional<Status> start_outcome();
  /// Tells the waiting start, if any, how it went, and stops watching.
  void settle_start(Status outcome);

  std::unique_ptr<GstElement, PipelineFreer> m_pipeline;
  std::uint32_t m_rate = 0;
  std::shared_future<std::string> m_library;  // GStreamer's initialisation: its failure's text, or ""
  Started m_started;  // until the input delivers or fails
  guint m_watch = 0;
  std::chrono::steady_clock::time_point m_deadline;
  // Written on the streaming thread, read on the main thread. The samples
  // are kept in pieces of a fixed size: a growing single buffer would copy
  // itself on the streaming thread, holding up the reading of the input.
  std::mutex m_mutex;
  std::vector<Bytes> m_pieces;
  std::size_t m_sample_bytes = 0;
  std::uint16_t m_channels = 0;  // 0 until the first samples arrive
};

}  // namespace tembrel::shell::gtk
