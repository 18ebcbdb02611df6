#include "clipaudio/capture.h"

// Placeholder until the capture lands: starts nothing, records nothing.
namespace tl {

struct ClipAudioCaptureState {};

ClipAudioCapture& ClipAudioCapture::operator=(ClipAudioCapture&& other) noexcept {
  state_ = std::move(other.state_);
  return *this;
}

ClipAudioCapture::~ClipAudioCapture() = default;

ClipAudioCapture start_clip_audio_capture(std::filesystem::path) { return ClipAudioCapture(); }

void stop_clip_audio_capture(ClipAudioCapture) {}

}  // namespace tl
