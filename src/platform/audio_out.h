#pragma once
// Sound output on the default device: interleaved 32-bit float samples at a
// rate the caller picks, pulled from a callback on the audio layer's thread.
//
// Implemented:
//  - Windows: WASAPI shared mode on the default render endpoint (console
//    role), event-driven, the stream's format converted by the system to the
//    mix format; all COM work on the stream's own thread.
//  - Linux: PulseAudio's simple API on the default sink, written 10 ms at a
//    time from a thread of the stream's own. A write blocks as long as the
//    server makes it; destroying the stream does not wait for one.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/result.h"

namespace tl {

// One buffer to fill: frames x channels samples.
struct AudioRenderBuffer {
  float* data = nullptr;
  std::size_t frames = 0;
  // Two instants of std::chrono::steady_clock: now, and when the buffer's
  // first frame will be heard.
  std::chrono::steady_clock::time_point callback_time;
  std::chrono::steady_clock::time_point playback_time;
};

using AudioRenderFn = std::function<void(const AudioRenderBuffer&)>;
using AudioOutputErrorFn = std::function<void(std::string message)>;

// An open output stream. Destroying it stops the device; no callback runs
// after the destructor returns.
class AudioOutputStream {
public:
  virtual ~AudioOutputStream() = default;
  virtual Status start() = 0;  // error: the audio layer's text
};

// Opens the default output for that many channels at that rate. The error
// is the audio layer's text (no device, no sound server, format refused).
// Any thread.
Result<std::unique_ptr<AudioOutputStream>> open_default_audio_output(std::uint16_t channels, std::uint32_t rate,
                                                                     AudioRenderFn render, AudioOutputErrorFn on_error);

}  // namespace tl
