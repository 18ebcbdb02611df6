/*
 * Drives a libmpg123 feed handle that turns pushed MP3 bytes into one growing buffer of stereo
 * samples. feed hands the bytes over, then drains frames until the library asks for more input. A
 * failed setup, a decoding error or a full buffer sets done_, after which feed refuses further
 * bytes while the samples so far stay readable.
 */
#include "player/mp3.h"

#include <mpg123.h>

#include <algorithm>
#include <mutex>

namespace tl {

namespace {
// What is made room for before decoding, whatever the track claims.
constexpr std::size_t kMaxReserve = std::size_t(2) * 48000 * 60 * 5;
}  // namespace

struct Mp3Decoder::Handle {
  mpg123_handle* mh = nullptr;
  ~Handle() {
    if (mh) {
      mpg123_close(mh);
      mpg123_delete(mh);
    }
  }
};

Mp3Decoder::Mp3Decoder(std::size_t reserve) : h_(std::make_unique<Handle>()) {
  static std::once_flag once;
  std::call_once(once, [] { mpg123_init(); });
  pcm_.reserve(std::min({reserve, kMaxReserve, kMaxClipPcmSamples}));
  int err = 0;
  h_->mh = mpg123_new(nullptr, &err);
  if (!h_->mh) {
    done_ = true;
    return;
  }
  // A plain frame decoder: no messages, no gapless trimming, 16-bit out at
  // every rate the stream has.
  mpg123_param(h_->mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  mpg123_param(h_->mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
  // Every output format is cleared first, so the loop below leaves only 16-bit ones; feed reads
  // the output as int16 and relies on that.
  mpg123_format_none(h_->mh);
  const long* rates = nullptr;
  std::size_t count = 0;
  mpg123_rates(&rates, &count);
  for (std::size_t i = 0; i < count; ++i)
    mpg123_format(h_->mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  if (mpg123_open_feed(h_->mh) != MPG123_OK) done_ = true;
}

Mp3Decoder::~Mp3Decoder() = default;

bool Mp3Decoder::feed(std::string_view bytes) {
  if (done_) return false;
  if (!bytes.empty() &&
      mpg123_feed(h_->mh, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != MPG123_OK) {
    done_ = true;
    return false;
  }
  for (;;) {
    off_t frame = 0;
    unsigned char* audio = nullptr;
    std::size_t got = 0;
    int rc = mpg123_decode_frame(h_->mh, &frame, &audio, &got);
    // The format is announced before its samples, so the rate waits in format_rate_ until a frame
    // comes out.
    if (rc == MPG123_NEW_FORMAT) {
      long rate = 0;
      int channels = 0, encoding = 0;
      mpg123_getformat(h_->mh, &rate, &channels, &encoding);
      channels_ = channels;
      format_rate_ = rate > 0 ? static_cast<std::uint32_t>(rate) : 0;
      continue;
    }
    if (rc == MPG123_NEED_MORE) return true;
    if (rc != MPG123_OK) {
      done_ = true;
      return false;
    }
    rate_ = format_rate_;
    // got counts bytes, two for each sample.
    std::size_t n = got / 2;
    const auto* s = reinterpret_cast<const std::int16_t*>(audio);
    std::size_t room = kMaxClipPcmSamples - pcm_.size();
    if (channels_ == 1) {
      // A mono sample takes two places, so only half the room counts.
      n = std::min(n, room / 2);
      for (std::size_t i = 0; i < n; ++i) {
        pcm_.push_back(s[i]);
        pcm_.push_back(s[i]);
      }
    } else {
      n = std::min(n, room);
      pcm_.insert(pcm_.end(), s, s + n);
    }
    // The +1 also ends decoding with a single place left, too little for a doubled mono sample.
    if (pcm_.size() + 1 >= kMaxClipPcmSamples) {
      done_ = true;
      return false;
    }
  }
}

}  // namespace tl
