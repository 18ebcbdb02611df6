#pragma once
// The OpenH264 library's own encoder, for H.264 test clips: I420 pictures
// in, access units in Annex-B form out.
#include <wels/codec_api.h>

#include <optional>
#include <string>
#include <vector>

#include "openh264/openh264.h"

namespace tl::test {

struct EncodedPicture {
  std::string annexb;  // the access unit's NAL units with start codes
  bool idr = false;
};

class H264Encoder {
public:
  H264Encoder(const OpenH264Library& lib, int width, int height, float fps, int bitrate, RC_MODES mode);
  ~H264Encoder();
  H264Encoder(const H264Encoder&) = delete;
  H264Encoder& operator=(const H264Encoder&) = delete;

  bool ok() const { return ready_; }
  ISVCEncoder* get() const { return enc_; }
  // yuv: width x height luma, then the two quarter-size chroma planes.
  // nullopt for a skipped picture or a failure.
  std::optional<EncodedPicture> encode(const std::vector<unsigned char>& yuv, long long timestamp_ms);

private:
  void (*destroy_)(ISVCEncoder*) = nullptr;
  ISVCEncoder* enc_ = nullptr;
  int width_, height_;
  bool ready_ = false;
};

}  // namespace tl::test
