/*
 * Feeds a clip's samples to the sound output and keeps the playback clock in step. Either the
 * device callback or the ticker thread calls fill_output_audio, which advances the position, and
 * then stores a clock value derived from it. Readers extrapolate from that stored value.
 * start_player_audio builds the shared state and picks one of the two drivers; stop_player_audio
 * shuts it down, also from the destructor and move assignment.
 */
#include "player/audio.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "core/clock.h"
#include "platform/env.h"

namespace tl {

namespace {
using Steady = std::chrono::steady_clock;
constexpr double kMaxExtrapolation = 0.25;  // seconds the clock runs on past its last update

std::int16_t scaled(std::int16_t v, float gain) {
  float x = std::clamp(float(v) * gain, -32768.0f, 32767.0f);
  return static_cast<std::int16_t>(x);  // toward zero
}
}  // namespace

void set_audio_clock(PlayerAudioState& s, double frames) {
  // Base and time are written under one lock, so a reader can't pair a new base with an old time.
  std::lock_guard lock(s.clock_mu);
  s.clock_base = std::max(frames, 0.0);
  s.clock_set_at = Steady::now();
}

double audio_clock_now(PlayerAudioState& s) {
  double base;
  Steady::time_point at;
  {
    std::lock_guard lock(s.clock_mu);
    base = s.clock_base;
    at = s.clock_set_at;
  }
  if (!s.playing) return base;
  double since = std::chrono::duration<double>(Steady::now() - at).count();
  // With base 48000 at rate 48000, 10 ms later gives 48480. If updates stop, the clock halts at
  // 60000, a quarter of a second on.
  return base + double(s.rate) * std::clamp(since, 0.0, kMaxExtrapolation);
}

void fill_output_audio(PlayerAudioState& s, std::int16_t* out, std::size_t n) {
  if (!s.playing) {
    std::fill(out, out + n, std::int16_t(0));
    return;
  }
  // Read once, so that the exchange at the end can tell whether a seek changed it during the fill.
  std::uint64_t p = s.position.load();
  float gain = s.gain.load();
  const std::int64_t frames = std::int64_t(s.pcm.size() / 2);
  for (std::size_t j = 0; j < n / 2; ++j) {
    // Maps a clock frame to a PCM frame. With lead 100, clock frames 0 to 99 are silent; with lead
    // -100, playback starts at PCM frame 100.
    std::int64_t f = std::int64_t(p + j) - s.lead;
    if (f >= 0 && f < frames) {
      out[2 * j] = scaled(s.pcm[2 * f], gain);
      out[2 * j + 1] = scaled(s.pcm[2 * f + 1], gain);
    } else {
      out[2 * j] = out[2 * j + 1] = 0;
    }
  }
  if (n % 2) out[n - 1] = 0;
  // A seek that moved the position meanwhile wins.
  s.position.compare_exchange_strong(p, p + n / 2);
}

void null_audio_ticker(PlayerAudioState& s, Clock& clock) {
  // Room for 10 ms of stereo: rate 44100 gives 441 frames, so 882 samples.
  std::vector<std::int16_t> scratch(std::size_t(s.rate / 100) * 2);
  const auto start = clock.now();
  std::uint64_t ticks = 0;
  const auto tick = std::chrono::milliseconds(10);
  while (!s.stop) {
    if (s.playing) {
      fill_output_audio(s, scratch.data(), scratch.size());
      set_audio_clock(s, double(s.position.load()));
    }
    ++ticks;
    // Due times are counted from the start, so sleep errors don't add up. Being up to 200 ms late
    // runs the missed ticks at once; at 400 ms with tick 5 due at 50 ms, the count jumps to 40.
    auto due = start + ticks * tick;
    auto now = clock.now();
    if (now < due) {
      clock.sleep(due - now);
    } else if (now - due > std::chrono::milliseconds(200)) {
      // A long stall: count again from here instead of racing to catch up.
      ticks = std::uint64_t((now - start) / tick);
    }
  }
}

PlayerAudioOutput::PlayerAudioOutput(PlayerAudioOutput&&) noexcept = default;
PlayerAudioOutput& PlayerAudioOutput::operator=(PlayerAudioOutput&& o) noexcept {
  if (this != &o) {
    // The old output must end first: its ticker runs until its stop flag is set.
    stop_player_audio(*this);
    state_ = std::move(o.state_);
    ticker_ = std::move(o.ticker_);
    stream_ = std::move(o.stream_);
  }
  return *this;
}
PlayerAudioOutput::~PlayerAudioOutput() { stop_player_audio(*this); }

PlayerAudioOutput start_player_audio(std::vector<std::int16_t> pcm, std::uint32_t rate, std::int64_t lead,
                                     float volume) {
  PlayerAudioOutput out;
  auto state = std::make_shared<PlayerAudioState>();
  state->pcm = std::move(pcm);
  state->rate = std::max<std::uint32_t>(rate, 1);
  state->lead = lead;
  set_audio_clock(*state, 0);
  out.state_ = state;

  auto wanted = env_get("TAMBERLUNE_AUDIO_OUT");
  if (!state->pcm.empty() && wanted != "null") {
    // The callback's scratch buffer is its own: one thread calls it.
    auto scratch = std::make_shared<std::vector<std::int16_t>>();
    // The callback shares ownership of the state, so the samples stay alive as long as the stream
    // holds it.
    auto render = [state, scratch](const AudioRenderBuffer& b) {
      std::size_t n = b.frames * 2;
      scratch->resize(n);
      fill_output_audio(*state, scratch->data(), n);
      for (std::size_t i = 0; i < n; ++i) b.data[i] = float((*scratch)[i]) * (1.0f / 32768.0f);
      if (state->playing) {
        double ahead = std::chrono::duration<double>(b.playback_time - b.callback_time).count();
        // The position is already past this buffer, so going back by its frames and by the delay
        // until it is heard gives the frame audible now. Position 48480, 480 frames and 20 ms at
        // 48000 give 47040.
        set_audio_clock(*state, double(state->position.load()) - double(b.frames) - double(state->rate) * ahead);
      }
    };
    auto stream = open_default_audio_output(2, state->rate, render, [](std::string) {});
    if (stream && (*stream)->start()) out.stream_ = std::move(*stream);
  }
  // Also reached when the device opens but fails to start, so something always drives the clock.
  if (!out.stream_) out.ticker_ = spawn_joinable_worker([state] { null_audio_ticker(*state, real_clock()); }, "clip-audio-null");
  state->gain = std::clamp(volume, 0.0f, 1.0f);
  return out;
}

void stop_player_audio(PlayerAudioOutput& out) {
  if (!out.state_) return;
  // The flag has to be set before the join, or the ticker's loop would never end. Clearing the
  // state last makes a second call return at once.
  out.state_->stop = true;
  if (out.ticker_) out.ticker_->join();
  out.ticker_.reset();
  out.stream_.reset();
  out.state_.reset();
}

}  // namespace tl
