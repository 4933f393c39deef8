// The shell's microphone commands as the page sends them, against a stand-in
// recorder, and the header of the take they answer.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "shell/microphone.h"

using namespace tembrel::shell;

namespace {

// Records each start's rate and keeps the latest start and stop callbacks, so each test decides
// when, and with what, a request is answered.
class FakeMicrophone final : public Microphone {
 public:
  std::vector<std::uint32_t> started;
  // A later start overwrites this, so only the most recent start can still be answered.
  Started waiting;  // the last start's, until the test answers it

  void start(std::uint32_t rate, Started on_started) override {
    started.push_back(rate);
    waiting = std::move(on_started);
  }
  Stopped stopping;  // the last stop's, until the test hands the take over
  void stop(Stopped on_stopped) override { stopping = std::move(on_stopped); }
  void cancel() override {}
};

/// How one request was answered: nothing yet, or its outcome.
using Outcome = std::optional<Result<Answer>>;

/// Sends a request; its outcome lands in `outcome` whenever it is answered.
bool send(FakeMicrophone& microphone, std::string command, Request::Body body, Outcome& outcome) {
  // The callback writes into outcome by reference, so outcome must outlive the reply; every caller
  // keeps it in the enclosing scope. The return value says whether answer_microphone took the
  // command.
  Reply reply(command, [&outcome](Result<Answer> r) { outcome = std::move(r); });
  return answer_microphone(microphone, Request{std::move(command), std::move(body), {}}, reply);
}

std::uint32_t u32(const Bytes& b, std::size_t at) {
  std::uint32_t v = 0;
  // Little-endian: reading from byte 3 down puts the last byte highest, so bytes 80 BB 00 00 (hex)
  // give 48000.
  for (int i = 3; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
  return v;
}
std::uint16_t u16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)); }
// Copies four raw bytes, for comparing ASCII chunk names.
std::string tag(const Bytes& b, std::size_t at) { return std::string(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 4); }

}  // namespace

TEST(MicrophoneCommands, StartTakesAWholeRateOfRealHardware) {
  struct Case {
    Request::Body body;
    std::optional<std::uint32_t> started;
  };
  // The rate must be a JSON integer from 8000 to 384000 inclusive, so 7999 and 384001 fail. A
  // fraction, a string, a negative number, a missing key, an array or a raw byte body also fail,
  // all with one message, and the recorder is never started.
  const std::vector<Case> cases = {
      {Json{{"rate", 44100}}, 44100},
      {Json{{"rate", 8000}}, 8000},
      {Json{{"rate", 384000}}, 384000},
      {Json{{"rate", 7999}}, std::nullopt},
      {Json{{"rate", 384001}}, std::nullopt},
      {Json{{"rate", 44100.5}}, std::nullopt},
      {Json{{"rate", "44100"}}, std::nullopt},
      {Json{{"rate", -44100}}, std::nullopt},
      {Json::object(), std::nullopt},
      {Json::array({44100}), std::nullopt},
      {Bytes{1, 2}, std::nullopt},
  };
  for (const auto& c : cases) {
    FakeMicrophone microphone;
    Outcome outcome;
    // send returns true even for a bad rate: the command belongs to the microphone, which answers
    // it with the error.
    ASSERT_TRUE(send(microphone, "microphone_start", c.body, outcome));
    if (c.started) {
      EXPECT_EQ(microphone.started, std::vector<std::uint32_t>{*c.started});
      // Answering the start with an empty Status is what turns the outcome into success, carrying
      // JSON null.
      microphone.waiting(Status{});
      ASSERT_TRUE(outcome && *outcome);
      EXPECT_TRUE(std::get<Json>(outcome->value()).is_null());
    } else {
      EXPECT_TRUE(microphone.started.empty());
      ASSERT_TRUE(outcome && !*outcome);
      EXPECT_EQ(outcome->error(), "microphone_start needs `rate`, a whole number of frames a second from 8000 to 384000.");
    }
  }
}

TEST(MicrophoneCommands, StartIsAnsweredOnceTheInputDeliversOrFails) {
  FakeMicrophone microphone;
  Outcome delivered, failed, forgotten;
  send(microphone, "microphone_start", Json{{"rate", 48000}}, delivered);
  EXPECT_FALSE(delivered) << "answered before the input delivered";
  microphone.waiting(Status{});
  EXPECT_TRUE(delivered && *delivered);

  send(microphone, "microphone_start", Json{{"rate", 48000}}, failed);
  microphone.waiting(Error{"Connection refused"});
  ASSERT_TRUE(failed && !*failed);
  EXPECT_EQ(failed->error(), "Connection refused");

  // A recorder that drops the start unheard still answers the page.
  send(microphone, "microphone_start", Json{{"rate", 48000}}, forgotten);
  // Dropping the last copy of the stored callback without calling it is enough to settle the
  // request with this fixed error.
  microphone.waiting = nullptr;
  ASSERT_TRUE(forgotten && !*forgotten);
  EXPECT_EQ(forgotten->error(), "Command microphone_start was not answered");
}

TEST(MicrophoneCommands, StopIsAnsweredWithTheTakeAsAWavFileOnceItHasEnded) {
  FakeMicrophone microphone;
  Outcome none, some;
  send(microphone, "microphone_stop", Json::object(), none);
  microphone.stopping(Error{"The take holds no audio."});
  ASSERT_TRUE(none && !*none);
  EXPECT_EQ(none->error(), "The take holds no audio.");
  send(microphone, "microphone_stop", Json::object(), some);
  EXPECT_FALSE(some) << "answered before the take ended";
  // The five bytes are not a valid WAV file. The answer passes them through unchanged as a raw
  // audio/wav body, so the command does not inspect the take.
  microphone.stopping(Bytes{'R', 'I', 'F', 'F', 0});
  ASSERT_TRUE(some && *some);
  const auto& raw = std::get<RawAnswer>(some->value());
  EXPECT_EQ(raw.content_type, "audio/wav");
  EXPECT_EQ(raw.bytes, (Bytes{'R', 'I', 'F', 'F', 0}));
}

TEST(MicrophoneCommands, OtherCommandsAreLeftToTheHost) {
  FakeMicrophone microphone;
  for (const char* name : {"app_info", "Microphone_start", "microphone", "save_export"}) {
    Outcome outcome;
    Reply reply(name, [&](Result<Answer> r) { outcome = std::move(r); });
    // False for any other name, including a case change or bare "microphone", and the reply stays
    // unsettled for the host. The loop resolves each reply itself before it leaves scope.
    EXPECT_FALSE(answer_microphone(microphone, Request{name, Json::object(), {}}, reply)) << name;
    EXPECT_FALSE(reply.settled()) << name;
    reply.resolve(nullptr);
  }
  EXPECT_TRUE(microphone.started.empty());
}

TEST(TakeHeader, DescribesInterleavedFloatSamplesOfTheTake) {
  const float samples[] = {0.5f, -0.25f, 1.0f, -1.0f, 0.0f, 0.125f};  // three stereo frames
  Bytes take(k_take_header_bytes + sizeof samples);
  std::memcpy(take.data() + k_take_header_bytes, samples, sizeof samples);
  // The header is written in place in front of the samples already in the buffer. Byte rate is
  // 48000 × 2 channels × 4 bytes = 384000, block align is 8, and the data size is 24 for three
  // stereo frames.
  write_take_header(take, 2, 48000);
  ASSERT_EQ(k_take_header_bytes, 46u);
  EXPECT_EQ(tag(take, 0), "RIFF");
  EXPECT_EQ(u32(take, 4), take.size() - 8);
  EXPECT_EQ(tag(take, 8), "WAVE");
  EXPECT_EQ(tag(take, 12), "fmt ");
  // An 18-byte fmt chunk; its last two bytes, the zero at offset 36, end the header at 46 rather
  // than 44.
  EXPECT_EQ(u32(take, 16), 18u);
  EXPECT_EQ(u16(take, 20), 3);  // IEEE float
  EXPECT_EQ(u16(take, 22), 2);
  EXPECT_EQ(u32(take, 24), 48000u);
  EXPECT_EQ(u32(take, 28), 48000u * 8);
  EXPECT_EQ(u16(take, 32), 8);
  EXPECT_EQ(u16(take, 34), 32);
  EXPECT_EQ(u16(take, 36), 0);
  EXPECT_EQ(tag(take, 38), "data");
  EXPECT_EQ(u32(take, 42), sizeof samples);
  EXPECT_EQ(std::memcmp(take.data() + 46, samples, sizeof samples), 0);
  // The largest take still has sizes that fit their fields.
  EXPECT_EQ(k_take_max_bytes + (k_take_header_bytes - 8), 0xffff'ffffu);
}
