// The microphone on this platform: the default source of the sound server
// (PulseAudio, or PipeWire through its PulseAudio service), read through
// GStreamer on its own streaming thread, so a busy main loop or page never
// costs a frame.
#pragma once

#include <gst/gst.h>

#include <condition_variable>
#include <cstdint>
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

  Status start(std::uint32_t rate) override;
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
  /// Waits until the input delivers or the pipeline fails; the failure's text, or nothing.
  std::optional<std::string> wait_for_input();

  std::unique_ptr<GstElement, PipelineFreer> m_pipeline;
  std::uint32_t m_rate = 0;
  // Written on the streaming thread, read on the main thread. The samples
  // are kept in pieces of a fixed size: a growing single buffer would copy
  // itself on the streaming thread, holding up the reading of the input.
  std::mutex m_mutex;
  std::condition_variable m_delivered;
  std::vector<Bytes> m_pieces;
  std::size_t m_sample_bytes = 0;
  std::uint16_t m_channels = 0;  // 0 until the first samples arrive
};

}  // namespace tembrel::shell::gtk
