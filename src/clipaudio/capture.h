#pragma once
// Clip-audio capture: while the engine's live.json asks for it, records the
// PC's sound and the microphone into the folder's "clip-audio" subfolder.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/audio.h"

namespace tl {

struct ClipAudioCaptureState;

// The handle of a running capture; dropping it stops the capture and waits
// for its thread.
class ClipAudioCapture {
public:
  ClipAudioCapture() = default;
  ClipAudioCapture(ClipAudioCapture&&) noexcept = default;
  ClipAudioCapture& operator=(ClipAudioCapture&&) noexcept;
  ~ClipAudioCapture();

  bool has_thread() const;  // false when the thread could not be started

private:
  friend ClipAudioCapture start_clip_audio_capture(std::filesystem::path folder);
  friend void stop_clip_audio_capture(ClipAudioCapture capture);
  std::shared_ptr<ClipAudioCaptureState> state_;
};

// Returns at once; the capture runs on the thread "clip-audio-rec". No error
// reaches the caller. Any thread.
ClipAudioCapture start_clip_audio_capture(std::filesystem::path folder);
// Sets the stop flag and waits for the capture thread to end.
void stop_clip_audio_capture(ClipAudioCapture capture);

// The capture thread's body: below-normal priority, then the recorder loop
// until stop is set.
void clip_audio_thread(const std::filesystem::path& storage, const std::atomic<bool>& stop);
void run_clip_audio_recorder(const std::filesystem::path& storage, const std::atomic<bool>& stop);

// What live.json asks for. Nothing when the file is missing, invalid, not an
// object or its "since" is a number below live_threshold (wall ms).
struct LiveWish {
  bool pc = false;
  bool mic = false;
  bool operator==(const LiveWish&) const = default;
};
LiveWish read_live_json(const std::filesystem::path& file, double live_threshold);
// The same over the file's bytes.
LiveWish live_wish_from_text(std::string_view text, double live_threshold);

// Test seam: where the capture finds its two devices (tests only; an empty
// function gives the system's defaults back).
using AudioEndpointSource = std::function<std::unique_ptr<AudioEndpoint>(AudioCaptureSource)>;
void set_clip_audio_endpoints_for_tests(AudioEndpointSource source);

// "som dos clipes: " + text as one launcher-log line.
void log_clip_audio(std::string_view text);

}  // namespace tl
