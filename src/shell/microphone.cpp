/*
 * Writes a take's WAV header and answers the page's two microphone commands. write_take_header
 * fills the space a take reserves in front of its samples, using a format chunk for 32-bit IEEE
 * float. answer_microphone checks microphone_start's rate, then moves the reply into a holder that
 * the Microphone's callback resolves or rejects, whenever that callback runs.
 */
#include "shell/microphone.h"

#include <cstring>
#include <memory>

namespace tembrel::shell {
namespace {

constexpr std::uint16_t k_ieee_float = 3;

// Writes forward from a raw pointer with no bounds check; the take must hold at least
// k_take_header_bytes.
class HeaderWriter {
 public:
  explicit HeaderWriter(std::uint8_t* at) : m_at(at) {}
  // Copies the literal's four characters without its terminating null.
  void tag(const char (&text)[5]) { put(text, 4); }
  void u16(std::uint16_t value) { little_endian(value, 2); }
  void u32(std::uint32_t value) { little_endian(value, 4); }

 private:
  void put(const void* bytes, std::size_t size) {
    std::memcpy(m_at, bytes, size);
    m_at += size;
  }
  // Lowest byte first, as RIFF stores numbers: 18 as a u32 writes 12 00 00 00 in hex.
  void little_endian(std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i, value >>= 8) *m_at++ = static_cast<std::uint8_t>(value & 0xff);
  }
  std::uint8_t* m_at;
};

/// The rates a take may be asked at: those of real sound hardware.
bool usable_rate(const Json& rate) {
  // The integer check comes first, so a fraction such as 44100.5 or a string never reaches get.
  return rate.is_number_integer() && rate.get<std::int64_t>() >= 8000 && rate.get<std::int64_t>() <= 384000;
}

}  // namespace

void write_take_header(Bytes& take, std::uint16_t channels, std::uint32_t rate) {
  // Everything after the 46 header bytes counts as sample data.
  const auto data_bytes = static_cast<std::uint32_t>(take.size() - k_take_header_bytes);
  const auto block = static_cast<std::uint16_t>(channels * k_take_sample_bytes);
  HeaderWriter out(take.data());
  out.tag("RIFF");
  // The RIFF size leaves out the 8 bytes of the RIFF tag and the size itself: 38 plus the data
  // bytes.
  out.u32(static_cast<std::uint32_t>(k_take_header_bytes - 8) + data_bytes);
  out.tag("WAVE");
  out.tag("fmt ");
  // Eighteen bytes: the 16 of a plain format chunk plus the two-byte extension size written last,
  // here 0.
  out.u32(18);
  out.u16(k_ieee_float);
  out.u16(channels);
  out.u32(rate);
  // The byte rate is frames times block: two channels at 48000 give a block of 8 and 384000 bytes
  // a second.
  out.u32(rate * block);
  out.u16(block);
  out.u16(k_take_sample_bytes * 8);
  out.u16(0);  // no extension
  out.tag("data");
  out.u32(data_bytes);
}

bool answer_microphone(Microphone& microphone, const Request& request, Reply& reply) {
  if (request.command == k_microphone_start) {
    const auto* args = std::get_if<Json>(&request.body);
    const auto rate = args && args->is_object() && args->contains("rate") ? (*args)["rate"] : Json();
    if (!usable_rate(rate)) {
      reply.reject("microphone_start needs `rate`, a whole number of frames a second from 8000 to 384000.");
    } else {
      // The reply moves into a shared_ptr owned by the callback, because the callback may run
      // before start returns or long after.
      microphone.start(rate.get<std::uint32_t>(), [waiting = std::make_shared<Reply>(std::move(reply))](Status started) {
        started ? waiting->resolve(nullptr) : waiting->reject(started.error());
      });
    }
  } else if (request.command == k_microphone_stop) {
    microphone.stop([waiting = std::make_shared<Reply>(std::move(reply))](Result<Bytes> take) {
      take ? waiting->resolve(RawAnswer{"audio/wav", std::move(*take)}) : waiting->reject(take.error());
    });
  } else {
    // Other commands are left for the host's handler, with the reply untouched.
    return false;
  }
  return true;
}

}  // namespace tembrel::shell
