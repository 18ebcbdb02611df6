#pragma once
// Sound devices. Capture of what the default output plays (loopback) and of
// the default microphone, in the device's own shared-mode format.
// (Playback on the default output comes with the clip player.)
//
// Implemented:
//  - Windows: WASAPI shared mode, event-driven; loopback = the default render
//    endpoint (console role) opened with AUDCLNT_STREAMFLAGS_LOOPBACK; formats
//    as the mix format gives them. Delivers nothing while the PC is silent.
//  - Linux: PulseAudio; loopback = the monitor source of the default sink,
//    microphone = the default source; 16-bit, 32-bit and float samples are
//    taken as the device has them, any other format is asked for as float
//    (the server converts). A monitor delivers silence as zeros.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/result.h"

namespace tl {

enum class AudioSampleFormat { I8, I16, I24, I32, I64, U8, U16, U24, U32, U64, F32, F64 };

// "I16", "F32", ...
constexpr const char* sample_format_name(AudioSampleFormat f) {
  switch (f) {
    case AudioSampleFormat::I8: return "I8";
    case AudioSampleFormat::I16: return "I16";
    case AudioSampleFormat::I24: return "I24";
    case AudioSampleFormat::I32: return "I32";
    case AudioSampleFormat::I64: return "I64";
    case AudioSampleFormat::U8: return "U8";
    case AudioSampleFormat::U16: return "U16";
    case AudioSampleFormat::U24: return "U24";
    case AudioSampleFormat::U32: return "U32";
    case AudioSampleFormat::U64: return "U64";
    case AudioSampleFormat::F32: return "F32";
    case AudioSampleFormat::F64: return "F64";
  }
  return "?";
}

struct AudioStreamFormat {
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;
  AudioSampleFormat sample_format = AudioSampleFormat::F32;
};

enum class AudioCaptureSource { OutputLoopback, Microphone };

// One buffer as the device delivered it: frames x channels interleaved samples.
struct AudioCaptureBuffer {
  const void* data = nullptr;
  std::size_t frames = 0;
  // Two instants of one monotonic clock: now, and when the first frame was captured.
  std::chrono::nanoseconds callback_time{0};
  std::chrono::nanoseconds capture_time{0};
};

using AudioDataFn = std::function<void(const AudioCaptureBuffer&)>;
using AudioErrorFn = std::function<void(std::string message)>;

// A built capture stream. Destroying it stops the capture; no callback runs
// after the destructor returns.
class AudioCaptureStream {
public:
  virtual ~AudioCaptureStream() = default;
  virtual Status start() = 0;  // error: the audio layer's text
};

class AudioEndpoint {
public:
  virtual ~AudioEndpoint() = default;
  virtual std::optional<std::string> display_name() = 0;
  virtual Result<AudioStreamFormat> default_format() = 0;
  // Callbacks run on the audio layer's own thread.
  virtual Result<std::unique_ptr<AudioCaptureStream>> build_capture(const AudioStreamFormat& format,
                                                                    AudioDataFn on_data, AudioErrorFn on_error) = 0;
};

// The default endpoint for the source; null when there is none (or no sound
// system to ask). Any thread.
std::unique_ptr<AudioEndpoint> default_audio_endpoint(AudioCaptureSource source);

}  // namespace tl
