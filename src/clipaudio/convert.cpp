/*
 * Turns device buffers into timestamped 48 kHz chunks on the callback side and passes them through
 * a locked queue to the recorder loop. on_capture_data takes the time, has convert_capture fold
 * and resample the buffer, and sends the result. The resampler carries its last frames and a
 * fractional read position from one call to the next, so the calls for a stream must come one at a
 * time and in order.
 */
#include "clipaudio/convert.h"

#include <algorithm>
#include <cmath>

#include "clipaudio/segments.h"

namespace tl {

// Notifies after releasing the lock, so the woken receiver doesn't run straight into a held mutex.
void AudioChunkChannel::send(AudioChunk chunk) {
  {
    std::lock_guard lock(mu_);
    if (closed_) return;
    queue_.push_back(std::move(chunk));
  }
  cv_.notify_one();
}

// A chunk already queued is returned without waiting. Chunks leave in the order they arrived, on
// which the recording's timeline depends.
std::optional<AudioChunk> AudioChunkChannel::receive_for(std::chrono::milliseconds wait) {
  std::unique_lock lock(mu_);
  if (!cv_.wait_for(lock, wait, [&] { return !queue_.empty(); })) return std::nullopt;
  AudioChunk c = std::move(queue_.front());
  queue_.pop_front();
  return c;
}

std::optional<AudioChunk> AudioChunkChannel::try_receive() {
  std::lock_guard lock(mu_);
  if (queue_.empty()) return std::nullopt;
  AudioChunk c = std::move(queue_.front());
  queue_.pop_front();
  return c;
}

void AudioChunkChannel::close_receiver() {
  std::lock_guard lock(mu_);
  closed_ = true;
  queue_.clear();
}

std::int16_t float_to_i16(float v) {
  // std::clamp would let NaN through, and converting NaN to an integer is undefined.
  if (std::isnan(v)) return 0;
  float x = std::clamp(v, -1.0f, 1.0f) * 32767.0f;
  x = std::clamp(x, -32768.0f, 32767.0f);
  return static_cast<std::int16_t>(x);  // truncates toward zero
}

namespace {

// From three channels up, p[2] is mixed into both sides at 0.707. With four or five channels the
// rest are dropped; from six, p[4] and p[5] join at half level. Sums may exceed 1.0 and are
// clamped later by float_to_i16.
std::array<float, 2> to_stereo(const float* p, std::uint16_t ch) {
  if (ch == 1) return {p[0], p[0]};
  if (ch == 2) return {p[0], p[1]};
  float c = 0.707f * p[2];
  if (ch <= 5) return {p[0] + c, p[1] + c};
  // p[3] is the LFE channel: left out.
  float l = p[0] + c + 0.5f * p[4], r = p[1] + c + 0.5f * p[5];
  if (ch >= 8) l += 0.5f * p[6], r += 0.5f * p[7];
  return {l, r};
}

// Interpolates between x1 (t = 0) and x2 (t = 1); x0 and x3 only shape the curve.
float catmull_rom(float x0, float x1, float x2, float x3, float t) {
  return x1 + 0.5f * t * ((x2 - x0) + t * ((2.0f * x0 - 5.0f * x1 + 4.0f * x2 - x3) + t * (3.0f * (x1 - x2) + x3 - x0)));
}

}  // namespace

std::vector<std::int16_t> convert_capture(CaptureCallbackState& st, std::span<const float> samples) {
  std::uint16_t ch = std::max<std::uint16_t>(st.in_channels, 1);
  std::vector<std::array<float, 2>> frames = std::move(st.history);
  // An incomplete frame at the end of the buffer is dropped.
  std::size_t complete = samples.size() / ch;
  frames.reserve(frames.size() + complete);
  for (std::size_t i = 0; i < complete; ++i) frames.push_back(to_stereo(samples.data() + i * ch, ch));

  std::vector<std::int16_t> out;
  const std::size_t n = frames.size();
  if (n > 3) out.reserve(static_cast<std::size_t>(static_cast<double>(n) / st.step + 2) * st.out_channels);
  // Guarantees that frame q + 3 exists: with n = 4, position 0.9 still yields a sample, while 1.0
  // waits for the next buffer.
  while (static_cast<double>(n) > st.position + 3) {
    auto q = static_cast<std::size_t>(std::floor(st.position));
    auto t = static_cast<float>(st.position - static_cast<double>(q));
    float lr[2];
    for (int c = 0; c < 2; ++c)
      lr[c] = catmull_rom(frames[q][c], frames[q + 1][c], frames[q + 2][c], frames[q + 3][c], t);
    if (st.is_mic) {
      out.push_back(float_to_i16((lr[0] + lr[1]) * 0.5f));
    } else {
      out.push_back(float_to_i16(lr[0]));
      out.push_back(float_to_i16(lr[1]));
    }
    st.position += st.step;
  }
  std::size_t kept = std::min<std::size_t>(n, 3);
  st.history.assign(frames.end() - static_cast<std::ptrdiff_t>(kept), frames.end());
  // Rebases the position onto the kept frames. At step 1, a first buffer of 480 frames yields 477
  // outputs and ends at position 477, which becomes 0; the next 480 frames then yield 480.
  st.position -= static_cast<double>(n - kept);
  return out;
}

void on_capture_data(CaptureCallbackState& st, std::span<const float> samples, std::chrono::nanoseconds callback_time,
                     std::chrono::nanoseconds capture_time) {
  // Read before converting, so the time spent resampling doesn't shift the stamp.
  double now = wall_clock_ms();
  auto delay = callback_time > capture_time ? callback_time - capture_time : std::chrono::nanoseconds(0);
  std::vector<std::int16_t> out = convert_capture(st, samples);
  if (out.empty()) return;
  double delay_ms = std::chrono::duration<double, std::milli>(delay).count();
  st.sender->send(AudioChunk{std::move(out), now - delay_ms, st.is_mic});
}

}  // namespace tl
