/*
 * Runs the codec from download to decoded pictures: the fixture's server provides the library, the
 * loader opens it, its own encoder makes a short clip, and a decoder must return one picture per
 * access unit. The loader keeps its first result for the whole process, whether success or
 * failure, so the failing case runs in a child process. The last test looks up symbols on a module
 * handle directly and leaves that kept result alone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fixture.h"
#include "support/h264_encoder.h"

namespace tl {
namespace {

// Small H.264 access units made with the library's own encoder: a moving
// gradient, so every frame has content.
std::vector<std::string> encode_clip(const OpenH264Library& lib, int width, int height, int frames) {
  test::H264Encoder enc(lib, width, height, 30, 200000, RC_QUALITY_MODE);
  std::vector<std::string> out;
  // Planar 4:2:0: a full-size luma plane, then two quarter-size chroma planes. For 96x64 that is
  // 6144 + 3072 = 9216 bytes.
  std::vector<unsigned char> yuv(width * height * 3 / 2);
  for (int f = 0; enc.ok() && f < frames; ++f) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) yuv[y * width + x] = static_cast<unsigned char>((x + y + 4 * f) * 2);
    // Chroma stays at the neutral 128, so the picture is grey and only luma moves.
    std::memset(yuv.data() + width * height, 128, width * height / 2);
    // A frame that yields no access unit is left out, so the clip can be shorter than the frame
    // count; callers compare against its size.
    if (auto au = enc.encode(yuv, f * 33)) out.push_back(std::move(au->annexb));
  }
  return out;
}

// The whole road: provisioned from the local server, loaded, decoding.
TEST_F(Provisioning, TheProvisionedCodecLoadsOnceAndDecodesFramesOfTheRightSize) {
  // Without a system library the fixture serves plain text, which would pass the digest check but
  // could not be loaded.
  if (!system_openh264_library()) GTEST_SKIP() << "no OpenH264 library to serve here";
  auto path = ensure_engine_openh264(engine);
  ASSERT_TRUE(path) << path.error();
  auto lib = load_openh264(*path);
  ASSERT_TRUE(lib) << lib.error();
  // Every later call gives the first result, whatever the path.
  auto again = load_openh264("/nonexistent/openh264.dll");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->module, lib->module);
  EXPECT_EQ(again->create, lib->create);

  auto clip = encode_clip(*lib, 96, 64, 6);
  ASSERT_GE(clip.size(), 5u);

  auto decoder = create_h264_decoder(*lib);
  ASSERT_TRUE(decoder) << decoder.error();
  ISVCDecoder* d = (*decoder)->get();
  int pictures = 0;
  auto take = [&](const SBufferInfo& info) {
    if (info.iBufferStatus != 1) return;
    ++pictures;
    EXPECT_EQ(info.UsrData.sSystemBuffer.iWidth, 96);
    EXPECT_EQ(info.UsrData.sSystemBuffer.iHeight, 64);
    EXPECT_GE(info.UsrData.sSystemBuffer.iStride[0], 96);
    EXPECT_GE(info.UsrData.sSystemBuffer.iStride[1], 48);
    EXPECT_NE(info.pDst[0], nullptr);
  };
  for (std::size_t i = 0; i < clip.size(); ++i) {
    unsigned char* planes[3] = {};
    SBufferInfo info{};
    info.uiInBsTimeStamp = i;
    auto rc = d->DecodeFrameNoDelay(reinterpret_cast<const unsigned char*>(clip[i].data()),
                                             static_cast<int>(clip[i].size()), planes, &info);
    EXPECT_EQ(rc, dsErrorFree) << i;
    take(info);
  }
  // Flushing runs at least once and repeats only while a picture came out and more remain. A flush
  // without a picture ends the loop even if the count is above zero, so it cannot spin.
  for (int left = 1; left > 0;) {
    unsigned char* planes[3] = {};
    SBufferInfo info{};
    d->FlushFrame(planes, &info);
    take(info);
    int n = 0;
    d->GetOption(DECODER_OPTION_NUM_OF_FRAMES_REMAINING_IN_BUFFER, &n);
    left = info.iBufferStatus == 1 ? n : 0;
  }
  EXPECT_EQ(pictures, static_cast<int>(clip.size()));
  // Two decoders at once: one per clip.
  auto second = create_h264_decoder(*lib);
  EXPECT_TRUE(second);
}

TEST(OpenH264, AFailedLoadStaysFailedForTheWholeRun) {
  // A fresh process of its own: the library slot is set once per process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child reports through its exit code: 0 only if the second load repeats the first error,
  // even when given the path of a real library.
  EXPECT_EXIT(
      {
        auto first = load_openh264("/nonexistent/openh264-2.7.0-win64.dll");
        bool ok = !first && first.error().starts_with("o OpenH264 não carregou (LoadLibrary falhou (");
        auto path = system_openh264_library();
        auto second = load_openh264(path ? *path : std::filesystem::path("x"));
        ok = ok && !second && second.error() == first.error();
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(OpenH264, MissingEntryPointsAreNamed) {
  auto path = system_openh264_library();
  if (!path) GTEST_SKIP() << "no OpenH264 library to load here";
  auto module = load_library(*path);
  ASSERT_TRUE(module) << module.error();
  // No such export exists, so the lookup must fail and put the requested name in its text.
  auto sym = openh264_symbol(*module, "WelsCreateDecoderX");
  ASSERT_FALSE(sym);
  EXPECT_EQ(sym.error(), "símbolo WelsCreateDecoderX não encontrado");
  EXPECT_TRUE(openh264_symbol(*module, "WelsDestroyDecoder"));
  EXPECT_FALSE(load_library("/nonexistent/lib.so"));
}

}  // namespace
}  // namespace tl
