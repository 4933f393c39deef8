#include "shell/gtk/microphone.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "shell/gtk/gobject.h"

namespace tembrel::shell::gtk {
namespace {

using namespace std::chrono_literals;

// Longer than a sound server takes to open a source it had idle; a server
// that does not deliver in this time is as good as none.
constexpr auto k_input_timeout = 10s;
// How often the main loop looks whether the input delivers.
constexpr guint k_watch_ms = 5;
// The last samples in flight when the take ends arrive well within this.
constexpr GstClockTime k_drain_timeout = 2 * GST_SECOND;
constexpr std::size_t k_piece_bytes = std::size_t{1} << 20;

struct MessageFreer {
  void operator()(GstMessage* message) const { gst_message_unref(message); }
};
using MessagePtr = std::unique_ptr<GstMessage, MessageFreer>;

std::string error_text(GstMessage* message) {
  GError* error = nullptr;
  gst_message_parse_error(message, &error, nullptr);
  return take_message(error);
}

}  // namespace

void SoundServerMicrophone::PipelineFreer::operator()(GstElement* pipeline) const {
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
}

void SoundServerMicrophone::start(std::uint32_t rate, Started started) {
  cancel();
  m_started = std::move(started);
  m_rate = rate;
  // GStreamer's first start reads its plugin registry, which takes a good
  // part of a second: once, and off the main thread, as the window goes on.
  if (!m_library.valid()) {
    m_library = std::async(std::launch::async, [] {
      GError* error = nullptr;
      return gst_init_check(nullptr, nullptr, &error) ? std::string() : take_message(error);
    }).share();
  }
  // A server may also take a while to open a source it had idle.
  m_deadline = std::chrono::steady_clock::now() + k_input_timeout;
  m_watch = g_timeout_add(k_watch_ms, watch_start_cb, this);
}

Status SoundServerMicrophone::open_input() {
  // The server converts the source to the page's rate, so the take needs no
  // resampling in the page; a mono source comes as two equal channels. The
  // source holds a second of input, so a busy machine delays the take's
  // samples but loses none.
  const auto description = "pulsesrc buffer-time=1000000 ! audioconvert ! audioresample ! audio/x-raw,format=F32LE,layout=interleaved,rate=" +
                           std::to_string(m_rate) + ",channels=[1,2] ! appsink name=take emit-signals=true sync=false";
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  if (pipeline) m_pipeline.reset(GST_ELEMENT(gst_object_ref_sink(pipeline)));
  if (error) return Error{take_message(error)};
  GstElement* sink = gst_bin_get_by_name(GST_BIN(m_pipeline.get()), "take");
  g_signal_connect(sink, "new-sample", G_CALLBACK(new_sample_cb), this);
  gst_object_unref(sink);
  gst_element_set_state(m_pipeline.get(), GST_STATE_PLAYING);
  return {};
}

gboolean SoundServerMicrophone::watch_start_cb(gpointer self) {
  auto* microphone = static_cast<SoundServerMicrophone*>(self);
  auto outcome = microphone->start_outcome();
  if (!outcome) return G_SOURCE_CONTINUE;
  microphone->m_watch = 0;
  microphone->settle_start(std::move(*outcome));
  return G_SOURCE_REMOVE;
}

std::optional<Status> SoundServerMicrophone::start_outcome() {
  if (!m_pipeline && m_library.wait_for(0s) == std::future_status::ready) {
    if (const auto& failed = m_library.get(); !failed.empty()) return Error{failed};
    if (auto opened = open_input(); !opened) return opened;
  }
  if (m_pipeline) {
    auto bus = GRef<GstBus>::adopt(gst_element_get_bus(m_pipeline.get()));
    if (MessagePtr failure{gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR)}) return Error{error_text(failure.get())};
    const std::lock_guard lock(m_mutex);
    if (m_channels != 0) return Status{};
  }
  if (std::chrono::steady_clock::now() > m_deadline) return Error{"The sound server's input delivered nothing."};
  return std::nullopt;
}

void SoundServerMicrophone::settle_start(Status outcome) {
  if (m_watch) g_source_remove(std::exchange(m_watch, 0));
  auto started = std::exchange(m_started, nullptr);
  // A take that did not start leaves nothing behind.
  if (!outcome) cancel();
  if (started) started(std::move(outcome));
}

GstFlowReturn SoundServerMicrophone::new_sample_cb(GstElement* sink, gpointer self) {
  GstSample* sample = nullptr;
  g_signal_emit_by_name(sink, "pull-sample", &sample);
  if (!sample) return GST_FLOW_EOS;
  static_cast<SoundServerMicrophone*>(self)->take_sample(sample);
  gst_sample_unref(sample);
  return GST_FLOW_OK;
}

void SoundServerMicrophone::take_sample(GstSample* sample) {
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  GstMapInfo map;
  if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
  {
    const std::lock_guard lock(m_mutex);
    if (m_channels == 0) {
      gint channels = 0;
      gst_structure_get_int(gst_caps_get_structure(gst_sample_get_caps(sample), 0), "channels", &channels);
      m_channels = static_cast<std::uint16_t>(channels);
    }
    // Caps that name no channels describe no frames to keep.
    if (m_channels == 0) {
      gst_buffer_unmap(buffer, &map);
      return;
    }
    // Past what the header can describe the take ends: about three hours of stereo at 48 kHz.
    const std::size_t block = std::size_t{m_channels} * k_take_sample_bytes;
    const std::size_t room = (k_take_max_bytes - m_sample_bytes) / block * block;
    const auto* from = map.data;
    for (std::size_t left = std::min(map.size / block * block, room); left > 0;) {
      if (m_pieces.empty() || m_pieces.back().size() == k_piece_bytes) m_pieces.emplace_back().reserve(k_piece_bytes);
      auto& piece = m_pieces.back();
      const auto n = std::min(left, k_piece_bytes - piece.size());
      piece.insert(piece.end(), from, from + n);
      from += n;
      left -= n;
      m_sample_bytes += n;
    }
  }
  gst_buffer_unmap(buffer, &map);
}

Result<Bytes> SoundServerMicrophone::stop() {
  if (m_started) settle_start(Error{"The take was stopped before its input delivered."});
  if (!m_pipeline) return Error{"No take is being recorded."};
  // End of stream from the source: what it has read by now still reaches the take.
  gst_element_send_event(m_pipeline.get(), gst_event_new_eos());
  auto bus = GRef<GstBus>::adopt(gst_element_get_bus(m_pipeline.get()));
  MessagePtr(gst_bus_timed_pop_filtered(bus.get(), k_drain_timeout, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
  m_pipeline.reset();
  const std::lock_guard lock(m_mutex);
  if (m_sample_bytes == 0) return Error{"The take holds no audio."};
  Bytes take;
  take.reserve(k_take_header_bytes + m_sample_bytes);
  take.resize(k_take_header_bytes);
  for (auto& piece : m_pieces) {
    take.insert(take.end(), piece.begin(), piece.end());
    piece = Bytes{};
  }
  write_take_header(take, m_channels, m_rate);
  forget_take();
  return take;
}

void SoundServerMicrophone::cancel() {
  if (m_started) settle_start(Error{"The take was dropped."});
  m_pipeline.reset();
  const std::lock_guard lock(m_mutex);
  forget_take();
}

void SoundServerMicrophone::forget_take() {
  m_pieces.clear();
  m_pieces.shrink_to_fit();
  m_sample_bytes = 0;
  m_channels = 0;
}

}  // namespace tembrel::shell::gtk
