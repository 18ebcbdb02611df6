#pragma once
// MP3 frames to 16-bit interleaved stereo PCM through libmpg123, fed one
// piece at a time (the MP4 samples of a sound track).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace tl {

// Decoded sound of one clip is capped: 30 minutes of 48 kHz stereo (about
// 330 MiB). A longer or odd track keeps its first part.
inline constexpr std::size_t kMaxClipPcmSamples = std::size_t(2) * 48000 * 60 * 30;

class Mp3Decoder {
public:
  // reserve: PCM samples to make room for up front (capped).
  explicit Mp3Decoder(std::size_t reserve);
  ~Mp3Decoder();
  Mp3Decoder(const Mp3Decoder&) = delete;
  Mp3Decoder& operator=(const Mp3Decoder&) = delete;

  // Decodes every whole frame the bytes so far complete. Mono frames are
  // stored twice (left = right). False once decoding has ended (a broken
  // stream or the cap), when further bytes are not needed.
  bool feed(std::string_view bytes);

  std::vector<std::int16_t>& pcm() { return pcm_; }
  // Rate of the last decoded frame; 0 while none came out.
  std::uint32_t rate() const { return rate_; }

private:
  struct Handle;
  std::unique_ptr<Handle> h_;
  std::vector<std::int16_t> pcm_;
  std::uint32_t rate_ = 0, format_rate_ = 0;
  int channels_ = 0;
  bool done_ = false;
};

}  // namespace tl
