#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <numbers>
#include <thread>

#include "fixtures.h"
#include "platform/audio.h"
#include "player/audio.h"

namespace tl {
namespace {

using namespace std::chrono_literals;

std::vector<std::int16_t> tone(double seconds, double hz, std::uint32_t rate, double amplitude = 0.5) {
  std::vector<std::int16_t> pcm;
  for (std::size_t i = 0; i < std::size_t(seconds * rate); ++i) {
    auto v = std::int16_t(amplitude * 32767 * std::sin(2 * std::numbers::pi * hz * double(i) / rate));
    pcm.push_back(v);
    pcm.push_back(v);
  }
  return pcm;
}

TEST(PlayerSound, FillCopiesThePcmAtItsPlaceOnTheTimeline) {
  // Four stereo frames: (10, -10), (20, -20), (30, -30), (-3, 32767).
  const std::vector<std::int16_t> pcm = {10, -10, 20, -20, 30, -30, -3, 32767};
  struct Case {
    const char* name;
    bool playing;
    std::int64_t lead;
    std::uint64_t position;
    float gain;
    std::vector<std::int16_t> want;
    std::uint64_t position_after;
  };
  const Case cases[] = {
      {"paused: silence, the position stays", false, 0, 1, 1, {0, 0, 0, 0}, 1},
      {"from the start", true, 0, 0, 1, {10, -10, 20, -20}, 2},
      {"past the end: silence, the position goes on", true, 0, 3, 1, {-3, 32767, 0, 0, 0, 0}, 6},
      {"a sound that starts 2 frames late", true, 2, 1, 1, {0, 0, 10, -10, 20, -20}, 4},
      {"a sound that starts 1 frame early", true, -1, 0, 1, {20, -20, 30, -30}, 2},
      {"half the gain, truncated toward zero", true, 0, 3, 0.5f, {-1, 16383}, 4},
      {"no gain", true, 0, 0, 0, {0, 0}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerAudioState s;
    s.pcm = pcm;
    s.lead = c.lead;
    s.position = c.position;
    s.gain = c.gain;
    s.playing = c.playing;
    std::vector<std::int16_t> out(c.want.size(), 99);
    fill_output_audio(s, out.data(), out.size());
    EXPECT_EQ(out, c.want);
    EXPECT_EQ(s.position.load(), c.position_after);
  }
}

TEST(PlayerSound, TheClockRunsOnAtMostAQuarterSecondPastItsLastUpdate) {
  PlayerAudioState s;
  s.rate = 48000;
  set_audio_clock(s, -5);
  EXPECT_EQ(audio_clock_now(s), 0);  // never below 0
  set_audio_clock(s, 1000);
  s.clock_set_at -= 1s;
  EXPECT_EQ(audio_clock_now(s), 1000);  // paused: exactly the base
  s.playing = true;
  EXPECT_DOUBLE_EQ(audio_clock_now(s), 1000 + 0.25 * 48000);
  s.clock_set_at = std::chrono::steady_clock::now() - 100ms;
  double now = audio_clock_now(s);
  EXPECT_GE(now, 1000 + 0.1 * 48000);
  EXPECT_LT(now, 1000 + 0.2 * 48000);
}

// A clock that stalls once, as a busy machine may stall the ticker.
class StallingClock final : public Clock {
public:
  StallingClock(PlayerAudioState& s, Duration stall) : s_(s), stall_(stall) {}
  TimePoint now() override { return now_; }
  void sleep(Duration d) override {
    now_ += d;
    ++sleeps_;
    if (sleeps_ == 5) now_ += stall_;
    if (sleeps_ == 40) s_.stop = true;
  }

private:
  PlayerAudioState& s_;
  Duration stall_;
  TimePoint now_{};
  int sleeps_ = 0;
};

TEST(PlayerSound, TheSilentTickerKeeps10MillisecondStepsAndDoesNotRaceAfterAStall) {
  struct Case {
    const char* name;
    std::chrono::milliseconds stall;
    std::uint64_t ticks_min, ticks_max;
  };
  // 40 sleeps of 10 ms; a short stall is made up at once, a long one is not.
  const Case cases[] = {
      {"no stall", 0ms, 40, 41},
      {"150 ms: caught up", 150ms, 54, 56},
      {"1 s: counted again from there", 1000ms, 40, 42},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerAudioState s;
    s.rate = 48000;
    s.pcm = tone(2, 440, 48000);
    s.playing = true;
    StallingClock clock(s, c.stall);
    null_audio_ticker(s, clock);
    std::uint64_t ticks = s.position / 480;
    EXPECT_GE(ticks, c.ticks_min);
    EXPECT_LE(ticks, c.ticks_max);
    EXPECT_EQ(s.position % 480, 0u);
    // Each tick sets the clock to the position.
    s.playing = false;
    EXPECT_EQ(audio_clock_now(s), double(s.position));
  }
}

TEST(PlayerSound, OutputsAndTheirLabels) {
  struct Case {
    const char* name;
    std::optional<std::string> audio_out;
    bool with_sound;
    bool device;  // expected where a sound device is reachable
  };
  const Case cases[] = {
      {"null output", "null", true, false},
      {"NULL is not null", "NULL", true, true},
      {"no sound to play", std::nullopt, false, false},
      {"the default output", std::nullopt, true, true},
  };
  const bool sound_here = test::have_sound_output();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::EnvGuard env;
    if (c.audio_out) env.set("TAMBERLUNE_AUDIO_OUT", *c.audio_out);
    else env.unset("TAMBERLUNE_AUDIO_OUT");
    auto out = start_player_audio(c.with_sound ? tone(1, 440, 48000, 0.05) : std::vector<std::int16_t>{}, 48000, 0, 1.5f);
    ASSERT_TRUE(out.active());
    EXPECT_STREQ(out.label(), c.device && sound_here ? "wasapi" : "nenhum");
    EXPECT_EQ(out.state()->gain.load(), 1.0f);  // clamped
    // Paused, the clock stands; playing, it follows the time.
    EXPECT_EQ(audio_clock_now(*out.state()), 0);
    set_audio_clock(*out.state(), 0);
    out.state()->playing = true;
    // A sink that slept holds the first writes for a second, and the clock
    // stands with the sound; once the sound flows, the clock follows the time.
    for (auto until = std::chrono::steady_clock::now() + 3s;
         audio_clock_now(*out.state()) < 0.3 * 48000 && std::chrono::steady_clock::now() < until;)
      std::this_thread::sleep_for(5ms);
    auto started = std::chrono::steady_clock::now();
    double from = audio_clock_now(*out.state());
    std::this_thread::sleep_for(400ms);
    double played = (audio_clock_now(*out.state()) - from) / 48000;
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_NEAR(played, elapsed, 0.15);
    stop_player_audio(out);
    EXPECT_FALSE(out.active());
  }
}

// What the default output's monitor hears while something plays.
class Listener {
public:
  Listener() {
    endpoint_ = default_audio_endpoint(AudioCaptureSource::OutputLoopback);
    if (!endpoint_) return;
    auto format = endpoint_->default_format();
    if (!format) return;
    format_ = *format;
    auto stream = endpoint_->build_capture(
        format_,
        [this](const AudioCaptureBuffer& b) {
          std::lock_guard lock(mu_);
          for (std::size_t i = 0; i < b.frames; ++i) left_.push_back(sample(b.data, i * format_.channels));
        },
        nullptr);
    if (stream && (*stream)->start()) stream_ = std::move(*stream);
  }
  // The capture thread writes into left_ under mu_: it ends before they go.
  ~Listener() { stream_.reset(); }
  bool ok() const { return stream_ != nullptr; }
  std::uint32_t rate() const { return format_.sample_rate; }
  std::vector<float> take() {
    std::lock_guard lock(mu_);
    return std::exchange(left_, {});
  }

private:
  float sample(const void* data, std::size_t i) const {
    switch (format_.sample_format) {
      case AudioSampleFormat::I16: return static_cast<const std::int16_t*>(data)[i] / 32768.0f;
      case AudioSampleFormat::I32: return float(static_cast<const std::int32_t*>(data)[i] / 2147483648.0);
      default: return static_cast<const float*>(data)[i];
    }
  }
  std::unique_ptr<AudioEndpoint> endpoint_;
  AudioStreamFormat format_;
  std::unique_ptr<AudioCaptureStream> stream_;
  std::mutex mu_;
  std::vector<float> left_;
};

// The amplitude of one frequency in the loudest 200 ms of it (a single-bin
// DFT): other sounds that tests beside this one play into the same output
// do not count.
double tone_amplitude(const std::vector<float>& s, std::uint32_t rate, double hz) {
  const std::size_t window = rate / 5;
  double best = 0;
  for (std::size_t at = 0; at + window <= s.size(); at += window / 4) {
    double re = 0, im = 0;
    for (std::size_t i = 0; i < window; ++i) {
      double phase = 2 * std::numbers::pi * hz * double(i) / rate;
      re += s[at + i] * std::cos(phase);
      im += s[at + i] * std::sin(phase);
    }
    best = std::max(best, 2 * std::hypot(re, im) / double(window));
  }
  return best;
}

TEST(PlayerSound, TheClipsSoundReachesTheDefaultOutput) {
  if (!test::have_sound_output()) GTEST_SKIP() << "no sound server here";
  Listener ear;
  ASSERT_TRUE(ear.ok());
  struct Case {
    const char* name;
    float volume;
    bool play;
    double amplitude_min, amplitude_max;
  };
  // A 660 Hz tone at a third of full scale (a busy machine may drop bits of
  // it, hence the room below).
  const Case cases[] = {
      {"playing", 1.0f, true, 0.2, 0.36},
      {"at a fifth of the volume", 0.2f, true, 0.04, 0.072},
      {"paused", 1.0f, false, 0, 0.01},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = start_player_audio(tone(4, 660, 44100, 1.0 / 3), 44100, 0, c.volume);
    ASSERT_STREQ(out.label(), "wasapi");
    std::this_thread::sleep_for(200ms);  // what the case before left in the queue plays out
    ear.take();
    out.state()->playing = c.play;
    // A sink that slept takes a second or more to wake: listen until the
    // sound comes (at most 4 s), then for 600 ms more.
    std::vector<float> heard;
    for (auto until = std::chrono::steady_clock::now() + (c.play ? 4s : 1s); std::chrono::steady_clock::now() < until;) {
      std::this_thread::sleep_for(100ms);
      auto got = ear.take();
      heard.insert(heard.end(), got.begin(), got.end());
      if (tone_amplitude(heard, ear.rate(), 660) > 0.02) break;
    }
    std::this_thread::sleep_for(600ms);
    auto rest = ear.take();
    heard.insert(heard.end(), rest.begin(), rest.end());
    double amplitude = tone_amplitude(heard, ear.rate(), 660);
    stop_player_audio(out);
    RecordProperty(std::string("amplitude ") + c.name, std::to_string(amplitude));
    EXPECT_GE(amplitude, c.amplitude_min);
    EXPECT_LE(amplitude, c.amplitude_max);
  }
}

}  // namespace
}  // namespace tl
