/*
 * Records up to two streams, PC sound and microphone, on one worker thread that polls live.json to
 * learn which are wanted. Device callbacks convert each buffer and queue it as a chunk; the
 * recorder loop is the queue's sole consumer and the only code here that touches the segment
 * writers, so the files need no lock. To end a stream, the loop destroys it, drains the queue and
 * closes its segment, in that order. The handle and the worker share one state object, through
 * which a stop is requested and its completion awaited.
 */
#include "clipaudio/capture.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>

#include "clipaudio/convert.h"
#include "clipaudio/segments.h"
#include "core/files.h"
#include "core/folders.h"
#include "core/json.h"
#include "platform/audio.h"
#include "platform/thread.h"

namespace tl {

// Recorder timing:
//   every pass       wait up to 250 ms for one chunk, write it
//   every 500 ms     read live.json, open / close / refill the two streams
//   every 30 s       prune old recordings (also at the start and at the end)
//   after an error   the stream is reopened 3 s later; after a failed open, 10 s later
namespace {

constexpr std::uint64_t kLiveJsonFileMax = 64u * 1024u;  // the engine's few live members

using SteadyClock = std::chrono::steady_clock;
constexpr auto kPassWait = std::chrono::milliseconds(250);
constexpr auto kLiveCheckEvery = std::chrono::milliseconds(500);
constexpr auto kPruneEvery = std::chrono::seconds(30);
constexpr auto kRetryAfterError = std::chrono::seconds(3);
constexpr auto kRetryAfterOpenFailure = std::chrono::seconds(10);
// Measured back from the recorder's start, not from each check: with a start at 1,000,000 ms, a
// "since" of 989,999 is ignored and 990,000 accepted.
constexpr double kLiveMaxAgeMs = 10'000;
// Silence is added once a recording lags by more than 500 ms, and then only up to 100 ms behind
// the clock, which leaves room for a real chunk stamped slightly in the past.
constexpr double kSilenceAfterMs = 500;
constexpr double kSilenceLagMs = 100;

constexpr const char* kLogPrefix = "som dos clipes: ";
constexpr const char* kNoMicrophone = "nenhum microfone";
constexpr const char* kNoOutput = "nenhuma saída de som";
constexpr const char* kLogRecording = "gravando {} ({})";
constexpr const char* kLogOpenFailed = "{} não abriu: {}";
constexpr const char* kLogStopped = "{} parado";

std::mutex g_endpoints_mu;
AudioEndpointSource g_endpoints;

// The function is copied under the lock and called outside it, so a slow device lookup doesn't
// hold the mutex.
std::unique_ptr<AudioEndpoint> endpoint_for(AudioCaptureSource source) {
  AudioEndpointSource fake;
  {
    std::lock_guard lock(g_endpoints_mu);
    fake = g_endpoints;
  }
  return fake ? fake(source) : default_audio_endpoint(source);
}

// The error flag is shared with the stream's error callback, which sets it; the recorder loop
// polls it and does the teardown.
struct ClipRecorder {
  std::unique_ptr<AudioCaptureStream> stream;
  std::string description;
  std::shared_ptr<std::atomic<bool>> error;
};

// Stops the stream (no callback runs afterwards) before anything else goes.
void drop_clip_recorder(std::optional<ClipRecorder>& slot) {
  if (!slot) return;
  slot->stream.reset();
  slot.reset();
}

// Returns a stream that is already running, so chunks may be queued before the caller stores it.
// On failure, a stream that was built but not started is destroyed on return and only the error
// text survives.
Result<ClipRecorder> open_clip_stream(const std::filesystem::path& folder, bool is_mic,
                                      const std::shared_ptr<AudioChunkChannel>& channel) {
  // A failure here is ignored: append_wav_samples creates the folder again and drops the chunk if
  // it can't.
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);

  auto endpoint = endpoint_for(is_mic ? AudioCaptureSource::Microphone : AudioCaptureSource::OutputLoopback);
  if (!endpoint) return fail(is_mic ? kNoMicrophone : kNoOutput);
  auto format = endpoint->default_format();
  if (!format) return fail(format.error());
  AudioSampleFormat sf = format->sample_format;
  // on_data treats whatever is neither F32 nor I16 as I32, so other formats must be turned away
  // before the stream is built.
  if (sf != AudioSampleFormat::I16 && sf != AudioSampleFormat::I32 && sf != AudioSampleFormat::F32)
    return fail(fmt::format("formato de som {} não suportado", sample_format_name(sf)));

  // One state per opened stream: the callback changes its history and read position without a
  // lock, and a reopened stream must not interpolate from the old one's frames.
  auto state = std::make_shared<CaptureCallbackState>();
  state->sender = channel;
  state->in_channels = std::max<std::uint16_t>(format->channels, 1);
  state->out_channels = is_mic ? 1 : 2;
  // Input frames to advance per output frame: a 44,100 Hz device gives 0.91875, a 96,000 Hz device
  // 2.0.
  state->step = static_cast<double>(format->sample_rate) / kClipAudioRate;
  state->is_mic = is_mic;

  auto error = std::make_shared<std::atomic<bool>>(false);
  std::uint16_t channels = state->in_channels;
  // Float buffers are passed on in place; integer ones are scaled into the reused scratch vector.
  // Either way the span is used only during this call.
  auto on_data = [state, sf, channels](const AudioCaptureBuffer& b) {
    std::size_t n = b.frames * channels;
    std::span<const float> samples;
    if (sf == AudioSampleFormat::F32) {
      samples = std::span<const float>(static_cast<const float*>(b.data), n);
    } else {
      state->scratch.resize(n);
      if (sf == AudioSampleFormat::I16) {
        auto* p = static_cast<const std::int16_t*>(b.data);
        // Full scale maps to [-1, 1): -32768 becomes -1.0 and 16384 becomes 0.5. The I32 branch
        // does the same with 2^31.
        for (std::size_t i = 0; i < n; ++i) state->scratch[i] = static_cast<float>(p[i]) * (1.0f / 32768.0f);
      } else {
        auto* p = static_cast<const std::int32_t*>(b.data);
        for (std::size_t i = 0; i < n; ++i) state->scratch[i] = static_cast<float>(p[i]) * (1.0f / 2147483648.0f);
      }
      samples = state->scratch;
    }
    on_capture_data(*state, samples, b.callback_time, b.capture_time);
  };
  auto on_error = [error](std::string) { error->store(true); };

  auto stream = endpoint->build_capture(*format, on_data, on_error);
  if (!stream) return fail(stream.error());
  if (auto st = (*stream)->start(); !st) return fail(st.error());

  std::string name = endpoint->display_name().value_or("?");
  return ClipRecorder{std::move(*stream), fmt::format("{}, {} canais a {} Hz", name, format->channels, format->sample_rate),
                      error};
}

}  // namespace

// An unreadable file counts as no wish, so losing it during a recording stops both streams at the
// next check.
LiveWish read_live_json(const std::filesystem::path& file, double live_threshold) {
  auto text = read_file(file, kLiveJsonFileMax);
  return text ? live_wish_from_text(*text, live_threshold) : LiveWish{};
}

LiveWish live_wish_from_text(std::string_view text, double live_threshold) {
  auto doc = parse_json(text);
  if (doc.is_discarded() || !doc.is_object()) return {};
  // A missing or non-numeric "since" doesn't reject the document; only a number below the
  // threshold does.
  if (auto it = doc.find("since"); it != doc.end() && it->is_number() && it->get<double>() < live_threshold) return {};
  LiveWish w;
  // Types are matched strictly: {"audio":"pc","mic":1} asks for the PC's sound only, as 1 is not a
  // boolean.
  if (auto it = doc.find("audio"); it != doc.end()) w.pc = it->is_string() && it->get<std::string>() == "pc";
  if (auto it = doc.find("mic"); it != doc.end()) w.mic = it->is_boolean() && it->get<bool>();
  return w;
}

// Takes effect when a stream is next opened; one already running keeps its device.
void set_clip_audio_endpoints_for_tests(AudioEndpointSource source) {
  std::lock_guard lock(g_endpoints_mu);
  g_endpoints = std::move(source);
}

void log_clip_audio(std::string_view text) { append_launcher_log(std::string(kLogPrefix) + std::string(text)); }

void run_clip_audio_recorder(const std::filesystem::path& storage, const std::atomic<bool>& stop) {
  // Computed once, so a recording that goes on for hours isn't dropped because its "since" grows
  // old.
  const double live_threshold = wall_clock_ms() - kLiveMaxAgeMs;
  const std::filesystem::path folder = storage / "clip-audio";
  auto channel = std::make_shared<AudioChunkChannel>();
  // Index 0 is the PC and 1 the microphone, here and in slots and retry_at.
  std::array<WavSegmentWriter, 2> writers{WavSegmentWriter(folder, false), WavSegmentWriter(folder, true)};
  std::array<std::optional<ClipRecorder>, 2> slots;
  const auto started = SteadyClock::now();
  std::array<SteadyClock::time_point, 2> retry_at{started, started};
  // Both fall due in the first pass.
  auto last_check = started - kLiveCheckEvery;
  auto last_prune = started - kPruneEvery;

  // Routing by the chunk's own flag matters because both streams share one queue: draining for one
  // may also yield chunks of the other.
  auto write_chunk = [&](const AudioChunk& c) { write_audio_at(writers[c.is_mic ? 1 : 0], c.samples, c.wall_ms); };
  // Chunks a dropped stream left queued belong to the segment being closed;
  // written later, they would open a stray segment of their own.
  auto drain = [&] {
    while (auto chunk = channel->try_receive()) write_chunk(*chunk);
  };

  while (!stop.load()) {
    // This wait also paces the loop. It ends early when a chunk arrives; with none, a stop is
    // noticed after at most 250 ms plus the pass's own work.
    if (auto chunk = channel->receive_for(kPassWait)) write_chunk(*chunk);

    auto now = SteadyClock::now();
    if (now - last_check >= kLiveCheckEvery) {
      // Set to now, not advanced by the interval, so a late pass isn't followed by a burst of
      // catch-up checks.
      last_check = now;
      LiveWish wish = read_live_json(folder / "live.json", live_threshold);
      for (int i = 0; i < 2; ++i) {
        bool wanted = i == 0 ? wish.pc : wish.mic;
        const char* log_name = i == 0 ? "pc" : "mic";
        auto& slot = slots[i];
        // The slot is left empty and retry_at lies 3 s ahead, so the open below is skipped in this
        // pass and a later check reopens the stream into a new segment.
        if (slot && slot->error->load()) {
          drop_clip_recorder(slot);
          drain();
          close_wav_segment(writers[i]);
          retry_at[i] = now + kRetryAfterError;
        }
        if (wanted && !slot && now >= retry_at[i]) {
          auto opened = open_clip_stream(folder, i == 1, channel);
          if (!opened) {
            log_clip_audio(fmt::format(kLogOpenFailed, log_name, opened.error()));
            retry_at[i] = now + kRetryAfterOpenFailure;
          } else {
            log_clip_audio(fmt::format(kLogRecording, log_name, opened->description));
            slot = std::move(*opened);
          }
        }
        // Without a segment there is no end to extend, so silence before the first sound isn't
        // recorded; the first real chunk dates the file.
        if (wanted && slot && writers[i].has_segment()) {
          // A loopback delivers nothing while the PC is silent: keep the
          // recording's timeline at most 100 ms behind the clock.
          double wall = wall_clock_ms();
          double end = writers[i].segment_end_ms();
          if (wall - end > kSilenceAfterMs) {
            // A lag of 700 ms gives (700 - 100) * 48 = 28,800 frames. write_silence adds at most
            // 60 s per call, so a longer lag is made up over several checks.
            double frames = (wall - end - kSilenceLagMs) * kClipAudioRate / 1000.0;
            write_silence(writers[i], frames > 0 ? static_cast<std::uint64_t>(frames) : 0, end);
          }
        }
        // No retry delay is set here, so a stream wanted again reopens at the next check.
        if (!wanted && slot) {
          drop_clip_recorder(slot);
          drain();
          close_wav_segment(writers[i]);
          log_clip_audio(fmt::format(kLogStopped, log_name));
        }
      }
    }

    if (now - last_prune >= kPruneEvery) {
      last_prune = now;
      prune_clip_audio(storage);
    }
  }

  // Shutdown: streams first, so no chunk arrives after the queue is drained.
  drop_clip_recorder(slots[0]);
  drop_clip_recorder(slots[1]);
  drain();
  close_wav_segment(writers[0]);
  close_wav_segment(writers[1]);
  prune_clip_audio(storage);
  channel->close_receiver();
}

void clip_audio_thread(const std::filesystem::path& storage, const std::atomic<bool>& stop) {
  set_current_thread_below_normal();
  run_clip_audio_recorder(storage, stop);
}

// The loop polls stop without a lock; finished is guarded by mu and announced through cv. Handle
// and worker each hold a reference, so the state lives until the last of them lets go.
struct ClipAudioCaptureState {
  std::atomic<bool> stop{false};
  bool has_thread = false;
  std::mutex mu;
  std::condition_variable cv;
  bool finished = false;
};

// Blocks while a capture already held here stops, and only then adopts the other one.
ClipAudioCapture& ClipAudioCapture::operator=(ClipAudioCapture&& other) noexcept {
  if (this != &other) {
    if (state_) stop_clip_audio_capture(std::move(*this));
    state_ = std::move(other.state_);
  }
  return *this;
}

ClipAudioCapture::~ClipAudioCapture() {
  if (state_) stop_clip_audio_capture(std::move(*this));
}

bool ClipAudioCapture::has_thread() const { return state_ && state_->has_thread; }

ClipAudioCapture start_clip_audio_capture(std::filesystem::path folder) {
  ClipAudioCapture handle;
  auto state = std::make_shared<ClipAudioCaptureState>();
  handle.state_ = state;
  // When no thread could be started this stays false, and stopping returns at once instead of
  // waiting for a finish that can't come.
  state->has_thread = spawn_worker(
      [state, folder = std::move(folder)] {
        clip_audio_thread(folder, state->stop);
        // Setting the flag under the mutex keeps the waiter from missing the signal between
        // testing finished and going to sleep.
        std::lock_guard lock(state->mu);
        state->finished = true;
        state->cv.notify_all();
      },
      "clip-audio-rec");
  return handle;
}

void stop_clip_audio_capture(ClipAudioCapture capture) {
  // Emptying the parameter first keeps its destructor from calling this function again.
  std::shared_ptr<ClipAudioCaptureState> state = std::move(capture.state_);
  if (!state) return;
  state->stop.store(true);
  if (!state->has_thread) return;
  std::unique_lock lock(state->mu);
  // The predicate also covers a worker that finished before the wait began.
  state->cv.wait(lock, [&] { return state->finished; });
}

}  // namespace tl
