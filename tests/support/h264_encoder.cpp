/*
 * Drives OpenH264's encoder through functions looked up in a loaded library. The constructor
 * creates and initialises the encoder, and encode() yields nothing unless both steps worked. The
 * library must stay loaded until the destructor has run, since that calls into it.
 */
#include "support/h264_encoder.h"

#include "platform/dynlib.h"

namespace tl::test {

H264Encoder::H264Encoder(const OpenH264Library& lib, int width, int height, float fps, int bitrate, RC_MODES mode)
    : width_(width), height_(height) {
  auto create = reinterpret_cast<int (*)(ISVCEncoder**)>(library_symbol(lib.module, "WelsCreateSVCEncoder"));
  destroy_ = reinterpret_cast<void (*)(ISVCEncoder*)>(library_symbol(lib.module, "WelsDestroySVCEncoder"));
  if (!create || !destroy_ || create(&enc_) != 0 || !enc_) {
    // A null enc_ makes the destructor return before it would call destroy_, which may be null
    // here.
    enc_ = nullptr;
    return;
  }
  SEncParamBase p{};
  p.iUsageType = CAMERA_VIDEO_REAL_TIME;
  p.iPicWidth = width;
  p.iPicHeight = height;
  p.iTargetBitrate = bitrate;
  p.iRCMode = mode;
  p.fMaxFrameRate = fps;
  ready_ = enc_->Initialize(&p) == 0;
}

H264Encoder::~H264Encoder() {
  if (!enc_) return;
  // Uninitialize pairs with a successful Initialize, but destroy_ is due even when Initialize
  // failed.
  if (ready_) enc_->Uninitialize();
  destroy_(enc_);
}

std::optional<EncodedPicture> H264Encoder::encode(const std::vector<unsigned char>& yuv, long long timestamp_ms) {
  if (!ready_) return std::nullopt;
  SSourcePicture pic{};
  pic.iColorFormat = videoFormatI420;
  pic.iPicWidth = width_;
  pic.iPicHeight = height_;
  pic.iStride[0] = width_;
  pic.iStride[1] = pic.iStride[2] = width_ / 2;
  pic.pData[0] = const_cast<unsigned char*>(yuv.data());
  // At 640x480 the chroma planes start at bytes 307200 and 384000, and yuv must hold 460800.
  pic.pData[1] = pic.pData[0] + width_ * height_;
  pic.pData[2] = pic.pData[0] + width_ * height_ * 5 / 4;
  pic.uiTimeStamp = timestamp_ms;
  SFrameBSInfo info{};
  if (enc_->EncodeFrame(&pic, &info) != 0 || info.eFrameType == videoFrameTypeSkip) return std::nullopt;
  EncodedPicture out;
  out.idr = info.eFrameType == videoFrameTypeIDR;
  for (int l = 0; l < info.iLayerNum; ++l) {
    const SLayerBSInfo& layer = info.sLayerInfo[l];
    int size = 0;
    // A layer's NAL units lie back to back in pBsBuf, so their lengths add up to its size.
    for (int n = 0; n < layer.iNalCount; ++n) size += layer.pNalLengthInByte[n];
    out.annexb.append(reinterpret_cast<const char*>(layer.pBsBuf), std::size_t(size));
  }
  return out;
}

}  // namespace tl::test
