#pragma once
// Clip-audio capture: while the engine's live.json asks for it, records the
// PC's sound and the microphone into the folder's "clip-audio" subfolder.
#include <atomic>
#include <filesystem>
#include <memory>

namespace tl {

struct ClipAudioCaptureState;

class ClipAudioCapture {
public:
  ClipAudioCapture() = default;
  ClipAudioCapture(ClipAudioCapture&&) noexcept = default;
  ClipAudioCapture& operator=(ClipAudioCapture&&) noexcept;
  ~ClipAudioCapture();  // dropping the handle stops the capture

  bool running() const { return state_ != nullptr; }

private:
  friend ClipAudioCapture start_clip_audio_capture(std::filesystem::path folder);
  friend void stop_clip_audio_capture(ClipAudioCapture capture);
  std::shared_ptr<ClipAudioCaptureState> state_;
};

// Returns at once; the capture runs on the thread "clip-audio-rec".
ClipAudioCapture start_clip_audio_capture(std::filesystem::path folder);
// Sets the stop flag and waits for the capture thread to end.
void stop_clip_audio_capture(ClipAudioCapture capture);

}  // namespace tl
