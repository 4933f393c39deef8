#include "shell/gtk/microphone.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace tembrel::shell::gtk {
namespace {

// Longer than a sound server takes to open a source it had idle; a server
// that does not deliver in this time is as good as none.
constexpr guint k_input_timeout_s = 10;
constexpr std::size_t k_piece_bytes = std::size_t{1} << 20;
// Small fragments, so the take ends close to the press of Stop.
constexpr pa_usec_t k_fragment_us = 20'000;
// What the source heard before Stop arrives within the stream's latency; a
// source that delivers nothing (suspended, or stalled) holds up the take no
// longer than this.
constexpr pa_usec_t k_max_stop_grace_us = 250'000;
// Without timing from the server yet, a couple of fragments.
constexpr pa_usec_t k_default_stop_grace_us = 2 * k_fragment_us;

}  // namespace

// Every field but `owner` is guarded by the library's lock, which its thread
// holds while it calls back; `owner` is the main thread's.
struct SoundServerMicrophone::Take {
  explicit Take(std::uint32_t at_rate) : rate(at_rate) {}
  Take(const Take&) = delete;
  Take& operator=(const Take&) = delete;
  ~Take() { close(); }

  /// Frees the stream and the connection, and ends the library's thread.
  void close();
  /// Tells the main loop, if the take is still held there.
  void tell(News news);
  /// The input failed or ended: nothing more is kept.
  void give_up(const char* why);
  void keep(const void* data, std::size_t bytes);
  void open_stream(const pa_source_info& source);
  pa_sample_spec spec() const { return {PA_SAMPLE_FLOAT32LE, rate, static_cast<std::uint8_t>(channels)}; }

  static void context_state_cb(pa_context* context, void* self);
  static void source_cb(pa_context* context, const pa_source_info* source, int eol, void* self);
  static void stream_state_cb(pa_stream* stream, void* self);
  static void read_cb(pa_stream* stream, std::size_t, void* self);

  SoundServerMicrophone* owner = nullptr;
  std::weak_ptr<Take> self;
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  pa_stream* stream = nullptr;
  std::uint32_t rate;
  std::uint16_t channels = 0;  // the source's, known once it is opened
  bool delivers = false;
  bool ended = false;
  std::string failure;
  std::vector<Bytes> pieces;
  std::size_t sample_bytes = 0;
  std::size_t limit_bytes = k_take_max_bytes;
};

void SoundServerMicrophone::Take::close() {
  if (!loop) return;
  pa_threaded_mainloop_lock(loop);
  if (stream) {
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(std::exchange(stream, nullptr));
  }
  if (context) {
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(std::exchange(context, nullptr));
  }
  pa_threaded_mainloop_unlock(loop);
  // The thread only polls its own sockets: it ends at once.
  pa_threaded_mainloop_stop(loop);
  pa_threaded_mainloop_free(std::exchange(loop, nullptr));
}

void SoundServerMicrophone::Take::tell(News news) {
  struct Note {
    std::shared_ptr<Take> take;
    News news;
  };
  auto held = self.lock();
  if (!held) return;
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) {
        const auto* note = static_cast<Note*>(data);
        if (auto* microphone = note->take->owner) microphone->hear(note->take, note->news);
        return G_SOURCE_REMOVE;
      },
      new Note{std::move(held), news}, [](gpointer data) { delete static_cast<Note*>(data); });
}

void SoundServerMicrophone::Take::give_up(const char* why) {
  if (ended) return;
  ended = true;
  failure = why;
  tell(delivers ? News::ended : News::failed);
}

void SoundServerMicrophone::Take::keep(const void* data, std::size_t bytes) {
  if (ended || channels == 0) return;
  // Past what the header can describe, or past the moment Stop was pressed, the take ends.
  const std::size_t block = std::size_t{channels} * k_take_sample_bytes;
  const std::size_t room = (std::max(limit_bytes, sample_bytes) - sample_bytes) / block * block;
  const auto* from = static_cast<const std::uint8_t*>(data);
  for (std::size_t left = std::min(bytes / block * block, room); left > 0;) {
    if (pieces.empty() || pieces.back().size() == k_piece_bytes) pieces.emplace_back().reserve(k_piece_bytes);
    auto& piece = pieces.back();
    const auto n = std::min(left, k_piece_bytes - piece.size());
    // A hole in the stream is silence that keeps the take's time.
    if (from) {
      piece.insert(piece.end(), from, from + n);
      from += n;
    } else {
      piece.resize(piece.size() + n);
    }
    left -= n;
    sample_bytes += n;
  }
  if (!delivers && sample_bytes > 0) {
    delivers = true;
    tell(News::delivers);
  }
}

void SoundServerMicrophone::Take::open_stream(const pa_source_info& source) {
  // The source's own channels, as a browser's capture gives them; more than
  // two are mixed down to stereo by the server.
  channels = static_cast<std::uint16_t>(std::clamp<unsigned>(source.sample_spec.channels, 1, 2));
  const auto format = spec();
  pa_channel_map map;
  pa_channel_map_init_auto(&map, channels, PA_CHANNEL_MAP_DEFAULT);
  stream = pa_stream_new(context, "Recording", &format, &map);
  if (!stream) return give_up(pa_strerror(pa_context_errno(context)));
  pa_stream_set_state_callback(stream, stream_state_cb, this);
  pa_stream_set_read_callback(stream, read_cb, this);
  // The server's largest queue holds any block a source delivers; the reader
  // empties it as each block arrives.
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<std::uint32_t>(-1);
  attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
  attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(k_fragment_us, &format));
  // A source that goes away ends the take rather than moving it to another input unheard.
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE |
                                                    PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_INTERPOLATE_TIMING);
  if (pa_stream_connect_record(stream, source.name, &attr, flags) < 0) give_up(pa_strerror(pa_context_errno(context)));
}

void SoundServerMicrophone::Take::context_state_cb(pa_context* context, void* self) {
  auto* take = static_cast<Take*>(self);
  switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
      if (auto* asking = pa_context_get_source_info_by_name(context, "@DEFAULT_SOURCE@", source_cb, take)) {
        pa_operation_unref(asking);
      } else {
        take->give_up(pa_strerror(pa_context_errno(context)));
      }
      break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
      take->give_up(pa_strerror(pa_context_errno(context)));
      break;
    default:
      break;
  }
}

void SoundServerMicrophone::Take::source_cb(pa_context* context, const pa_source_info* source, int eol, void* self) {
  auto* take = static_cast<Take*>(self);
  if (eol < 0) return take->give_up(pa_strerror(pa_context_errno(context)));
  if (source && !take->stream && !take->ended) take->open_stream(*source);
}

void SoundServerMicrophone::Take::stream_state_cb(pa_stream* stream, void* self) {
  auto* take = static_cast<Take*>(self);
  const auto state = pa_stream_get_state(stream);
  if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
    take->give_up(pa_strerror(pa_context_errno(pa_stream_get_context(stream))));
  }
}

void SoundServerMicrophone::Take::read_cb(pa_stream* stream, std::size_t, void* self) {
  auto* take = static_cast<Take*>(self);
  const void* data = nullptr;
  std::size_t bytes = 0;
  while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
    take->keep(data, bytes);
    pa_stream_drop(stream);
  }
}

void SoundServerMicrophone::start(std::uint32_t rate, Started started) {
  cancel();
  m_started = std::move(started);
  auto take = std::make_shared<Take>(rate);
  take->self = take;
  take->owner = this;
  take->loop = pa_threaded_mainloop_new();
  if (take->loop) {
    take->context = pa_context_new(pa_threaded_mainloop_get_api(take->loop), g_get_application_name());
  }
  if (!take->context) return settle_start(Error{"The sound server's client library cannot start."});
  pa_context_set_state_callback(take->context, Take::context_state_cb, take.get());
  // Connecting only begins here; the library's thread carries it on.
  if (pa_context_connect(take->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
      pa_threaded_mainloop_start(take->loop) < 0) {
    return settle_start(Error{pa_strerror(pa_context_errno(take->context))});
  }
  m_take = std::move(take);
  m_start_timeout = g_timeout_add_seconds(k_input_timeout_s, start_timeout_cb, this);
}

void SoundServerMicrophone::hear(const std::shared_ptr<Take>& take, News news) {
  if (take != m_take) return;
  switch (news) {
    case News::delivers:
      if (m_started) settle_start(Status{});
      break;
    case News::failed: {
      pa_threaded_mainloop_lock(take->loop);
      std::string why = take->failure;
      pa_threaded_mainloop_unlock(take->loop);
      settle_start(Error{std::move(why)});
      break;
    }
    case News::ended:
      if (m_stopped) {
        finish_stop();
      } else if (m_lost) {
        m_lost();
      }
      break;
  }
}

gboolean SoundServerMicrophone::start_timeout_cb(gpointer self) {
  auto* microphone = static_cast<SoundServerMicrophone*>(self);
  microphone->m_start_timeout = 0;
  microphone->settle_start(Error{"The sound server's input delivered nothing."});
  return G_SOURCE_REMOVE;
}

void SoundServerMicrophone::settle_start(Status outcome) {
  if (m_start_timeout) g_source_remove(std::exchange(m_start_timeout, 0));
  auto started = std::exchange(m_started, nullptr);
  // A take that did not start leaves nothing behind.
  if (!outcome && m_take) std::exchange(m_take, nullptr)->owner = nullptr;
  if (started) started(std::move(outcome));
}

void SoundServerMicrophone::stop(Stopped stopped) {
  if (m_started) settle_start(Error{"The take was stopped before its input delivered."});
  if (!m_take || m_stopped) {
    stopped(Error{"No take is being recorded."});
    return;
  }
  m_stopped = std::move(stopped);
  auto& take = *m_take;
  pa_threaded_mainloop_lock(take.loop);
  const bool ended = take.ended;
  pa_usec_t grace = k_default_stop_grace_us;
  if (!ended) {
    pa_usec_t latency = 0;
    int negative = 0;
    if (take.stream && pa_stream_get_latency(take.stream, &latency, &negative) == 0 && !negative) {
      grace = std::min(latency, k_max_stop_grace_us);
    }
    // What arrives from now on was heard before the press only as far as the latency reaches.
    if (take.channels != 0) {
      const auto format = take.spec();
      take.limit_bytes = std::min(take.limit_bytes, take.sample_bytes + pa_usec_to_bytes(grace, &format));
    }
  }
  pa_threaded_mainloop_unlock(take.loop);
  if (ended) return finish_stop();
  m_stop_grace = g_timeout_add(static_cast<guint>(grace / 1000 + 1), stop_grace_cb, this);
}

gboolean SoundServerMicrophone::stop_grace_cb(gpointer self) {
  auto* microphone = static_cast<SoundServerMicrophone*>(self);
  microphone->m_stop_grace = 0;
  microphone->finish_stop();
  return G_SOURCE_REMOVE;
}

void SoundServerMicrophone::finish_stop() {
  if (m_stop_grace) g_source_remove(std::exchange(m_stop_grace, 0));
  auto take = std::exchange(m_take, nullptr);
  auto stopped = std::exchange(m_stopped, nullptr);
  take->owner = nullptr;
  pa_threaded_mainloop_lock(take->loop);
  take->ended = true;
  auto pieces = std::move(take->pieces);
  const auto sample_bytes = take->sample_bytes;
  const auto channels = take->channels;
  const auto rate = take->rate;
  pa_threaded_mainloop_unlock(take->loop);
  // The input is freed before the take is put together.
  take.reset();
  if (sample_bytes == 0) return stopped(Error{"The take holds no audio."});
  Bytes wav;
  wav.reserve(k_take_header_bytes + sample_bytes);
  wav.resize(k_take_header_bytes);
  for (auto& piece : pieces) {
    wav.insert(wav.end(), piece.begin(), piece.end());
    piece = Bytes{};
  }
  write_take_header(wav, channels, rate);
  stopped(std::move(wav));
}

void SoundServerMicrophone::cancel() {
  if (m_started) settle_start(Error{"The take was dropped."});
  if (m_stop_grace) g_source_remove(std::exchange(m_stop_grace, 0));
  if (m_take) std::exchange(m_take, nullptr)->owner = nullptr;
  if (auto stopped = std::exchange(m_stopped, nullptr)) stopped(Error{"The take was dropped."});
}

}  // namespace tembrel::shell::gtk
