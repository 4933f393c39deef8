// Takes from the default audio input, recorded by the shell itself: the web
// view's own capture cannot be relied on (its media recorder may deliver
// nothing, its live capture gaps when the machine is busy), while the
// platform's sound server delivers every frame to a reader of its own. The
// page asks through two bridge commands of the shell, answered before the
// host's handler sees a request:
//   microphone_start {rate}  starts a take at that many frames a second;
//                            answers once the input delivers
//   microphone_stop          ends it; answers the take as a WAV file
// An input that ends on its own (the server gone, the source removed) ends
// the take there; the shell then emits k_microphone_lost_event, and the
// page's microphone_stop collects what was recorded.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "shell/shell.h"

namespace tembrel::shell {

inline constexpr std::string_view k_microphone_start = "microphone_start";
inline constexpr std::string_view k_microphone_stop = "microphone_stop";
inline constexpr std::string_view k_microphone_lost_event = "qrvl://microphone-lost";

/// A take's samples are 32-bit floats, interleaved: whatever the sound
/// server's format, nothing is lost, and it is what the page's audio engine
/// keeps.
inline constexpr std::uint16_t k_take_sample_bytes = 4;
/// RIFF, a format chunk of 18 bytes (IEEE float, no extension), the data chunk's header.
inline constexpr std::size_t k_take_header_bytes = 12 + 8 + 18 + 8;
/// The most sample bytes a take holds: its RIFF size must fit in 32 bits.
inline constexpr std::size_t k_take_max_bytes = 0xffff'ffffu - (k_take_header_bytes - 8);

/// The recorder of takes; the platform backend captures.
class Microphone {
 public:
  /// Hears, on the main thread, that the input delivers, or why the take did not start.
  using Started = std::function<void(Status)>;
  /// Hears, on the main thread, the ended take as a WAV file's bytes, or why there is none.
  using Stopped = std::function<void(Result<Bytes>)>;

  virtual ~Microphone() = default;
  /// Starts a take from the default input at `rate` frames a second; a take
  /// still running is dropped first. `started` is called once, possibly
  /// before this returns.
  virtual void start(std::uint32_t rate, Started started) = 0;
  /// Ends the take and hands it to `stopped`, once, possibly before this
  /// returns: at most a moment later, whatever the input does, with what
  /// was heard until now.
  virtual void stop(Stopped stopped) = 0;
  /// Drops the running take, if any, and frees the input.
  virtual void cancel() = 0;
};

/// Fills the first k_take_header_bytes of `take`, whose samples follow them,
/// with the header of a WAV file of `channels` and `rate`.
void write_take_header(Bytes& take, std::uint16_t channels, std::uint32_t rate);

/// Answers microphone_start (once the input delivers) and microphone_stop
/// (once the take has ended), so the reply may be taken along; false for any
/// other command.
bool answer_microphone(Microphone& microphone, const Request& request, Reply& reply);

}  // namespace tembrel::shell
