#pragma once
// The player's sound: the clip's decoded PCM played on the default output,
// or a silent 10 ms ticker where there is no output, and the playback clock
// that both keep. The clock counts frames of the clip's timeline at the
// sound's rate; the PCM starts at frame `lead` of it (a sound track that
// begins late plays silence first, one that begins early is cut).
//
// Who touches what:
//   position, gain, playing, stop   atomics: player, output callback, ticker
//   clock (base, set_at)            its own lock, held only to copy in or out
//   pcm, rate, lead                 fixed once made
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/clock.h"
#include "platform/audio_out.h"
#include "platform/thread.h"

namespace tl {

struct PlayerAudioState {
  std::vector<std::int16_t> pcm;  // interleaved stereo
  std::int64_t lead = 0;          // clock frame at which PCM frame 0 plays
  std::uint32_t rate = 48000;     // >= 1
  std::atomic<std::uint64_t> position{0};  // next clock frame to play
  std::atomic<float> gain{1.0f};           // 0..1
  std::atomic<bool> playing{false};
  std::atomic<bool> stop{false};

  std::mutex clock_mu;
  double clock_base = 0;  // clock frames, >= 0
  std::chrono::steady_clock::time_point clock_set_at = std::chrono::steady_clock::now();
};

// Stores the clock: base = max(frames, 0), set now. Any thread.
void set_audio_clock(PlayerAudioState& s, double frames);
// The clock now: base, plus rate x the time since it was set (at most 0.25 s) while playing.
double audio_clock_now(PlayerAudioState& s);
// Fills n interleaved stereo samples from position (zeros while paused or
// outside the PCM) and advances position by n/2 unless a seek moved it meanwhile.
void fill_output_audio(PlayerAudioState& s, std::int16_t* out, std::size_t n);

inline constexpr const char* kAudioLabelNone = "nenhum";
inline constexpr const char* kAudioLabelDevice = "wasapi";

// The sound output the player holds: none before a clip, else the silent
// ticker or a device stream, each with its state.
class PlayerAudioOutput {
public:
  PlayerAudioOutput() = default;
  PlayerAudioOutput(PlayerAudioOutput&&) noexcept;
  PlayerAudioOutput& operator=(PlayerAudioOutput&&) noexcept;
  ~PlayerAudioOutput();

  bool active() const { return state_ != nullptr; }
  PlayerAudioState* state() const { return state_.get(); }
  // "nenhum" for the ticker (and before a clip), "wasapi" for a device stream.
  const char* label() const { return stream_ ? kAudioLabelDevice : kAudioLabelNone; }

private:
  friend PlayerAudioOutput start_player_audio(std::vector<std::int16_t>, std::uint32_t, std::int64_t, float);
  friend void stop_player_audio(PlayerAudioOutput&);
  std::shared_ptr<PlayerAudioState> state_;
  std::optional<WorkerJoin> ticker_;
  std::unique_ptr<AudioOutputStream> stream_;
};

// Plays pcm (interleaved stereo at rate, starting at clock frame lead) on the
// default output; without sound, with TAMBERLUNE_AUDIO_OUT=null or when the
// output fails, the silent ticker keeps the clock. Paused at first. GUI thread.
PlayerAudioOutput start_player_audio(std::vector<std::int16_t> pcm, std::uint32_t rate, std::int64_t lead, float volume);
// Ends the output and waits for its threads. GUI thread.
void stop_player_audio(PlayerAudioOutput& out);

// The silent ticker's loop: until stop, every 10 ms of the clock, plays
// (discards) 10 ms and sets the audio clock; after a stall of more than
// 200 ms it goes on from there instead of catching up.
void null_audio_ticker(PlayerAudioState& s, Clock& clock);

}  // namespace tl
