#pragma once
// What the stream callbacks of the clip-audio capture do: fold any channel
// layout to stereo, resample to 48 kHz (Catmull-Rom) and hand 16-bit chunks
// to the capture thread through an unbounded channel that never blocks.
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace tl {

struct AudioChunk {
  std::vector<std::int16_t> samples;  // 48 kHz, interleaved: 2 channels for the PC, 1 for the microphone
  double wall_ms = 0;                 // wall-clock time of the first frame
  bool is_mic = false;
};

// Many senders, one receiver. Once the receiver has gone, sends are dropped.
class AudioChunkChannel {
public:
  void send(AudioChunk chunk);  // never blocks; any thread
  std::optional<AudioChunk> receive_for(std::chrono::milliseconds wait);
  std::optional<AudioChunk> try_receive();
  void close_receiver();  // drops what is queued; later sends are dropped

private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<AudioChunk> queue_;
  bool closed_ = false;
};

struct CaptureCallbackState {
  std::shared_ptr<AudioChunkChannel> sender;
  std::uint16_t in_channels = 1;
  std::uint16_t out_channels = 2;
  double step = 1.0;     // device rate / 48,000
  double position = 0;   // read position in the current frame list
  std::vector<std::array<float, 2>> history;  // at most 3 frames of the previous buffer
  bool is_mic = false;
  std::vector<float> scratch;  // integer samples converted to float
};

// One buffer of interleaved float samples in, the 48 kHz 16-bit samples out
// (empty when the buffer produced none). Updates position and history.
std::vector<std::int16_t> convert_capture(CaptureCallbackState& state, std::span<const float> samples);

// The data callback: converts and sends a chunk stamped with the wall-clock
// time of its first frame (now less the capture delay).
void on_capture_data(CaptureCallbackState& state, std::span<const float> samples,
                     std::chrono::nanoseconds callback_time, std::chrono::nanoseconds capture_time);

// A float sample as 16 bits: clamped to [-1, 1], times 32767, truncated.
std::int16_t float_to_i16(float v);

}  // namespace tl
