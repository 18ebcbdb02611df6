#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include "fixtures.h"
#include "player/decode.h"
#include "player/loader.h"
#include "support/mp4_writer.h"

namespace tl {
namespace {

using namespace std::chrono_literals;

TEST(Repack, PlanesAreCopiedRowByRowWithinTheirStrides) {
  struct Case {
    const char* name;
    int w, h, luma_stride, chroma_stride;
    bool ok;
    std::uint32_t cw, ch;
  };
  const Case cases[] = {
      {"1920 x 1080", 1920, 1080, 1984, 992, true, 960, 540},
      {"odd 1919 x 1079", 1919, 1079, 1920, 960, true, 960, 540},
      // floor(1919 / 2) bytes of chroma stride would cut the last chroma column.
      {"chroma stride of floor(w / 2) for an odd width", 1919, 1079, 1920, 959, false, 0, 0},
      {"luma stride below the width", 64, 32, 63, 32, false, 0, 0},
      {"zero width", 0, 32, 64, 32, false, 0, 0},
      {"3 x 3", 3, 3, 3, 2, true, 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each byte tells its plane, row and column, so a wrong row or stride shows.
    std::vector<unsigned char> y(std::size_t(std::max(c.luma_stride, 1)) * std::max(c.h, 1));
    std::vector<unsigned char> u(std::size_t(std::max(c.chroma_stride, 1)) * (std::max(c.h, 1) + 1) / 2 + 1);
    std::vector<unsigned char> v(u.size());
    for (std::size_t i = 0; i < y.size(); ++i) y[i] = static_cast<unsigned char>(i * 7);
    for (std::size_t i = 0; i < u.size(); ++i) u[i] = static_cast<unsigned char>(i * 5), v[i] = static_cast<unsigned char>(i * 3);
    SBufferInfo info{};
    info.iBufferStatus = 1;
    info.UsrData.sSystemBuffer.iWidth = c.w;
    info.UsrData.sSystemBuffer.iHeight = c.h;
    info.UsrData.sSystemBuffer.iStride[0] = c.luma_stride;
    info.UsrData.sSystemBuffer.iStride[1] = c.chroma_stride;
    unsigned char* planes[3] = {y.data(), u.data(), v.data()};
    auto f = repack_yuv_frame(info, planes);
    ASSERT_EQ(f.has_value(), c.ok);
    if (!f) continue;
    EXPECT_EQ(f->y.size(), std::size_t(c.w) * c.h);
    ASSERT_EQ(f->u.size(), std::size_t(c.cw) * c.ch);
    ASSERT_EQ(f->v.size(), f->u.size());
    EXPECT_EQ(f->y.back(), y[std::size_t(c.h - 1) * c.luma_stride + c.w - 1]);
    EXPECT_EQ(f->u.back(), u[std::size_t(c.ch - 1) * c.chroma_stride + c.cw - 1]);
    EXPECT_EQ(f->v[c.cw], v[std::size_t(c.chroma_stride)]);
  }
  SBufferInfo info{};
  info.UsrData.sSystemBuffer.iWidth = info.UsrData.sSystemBuffer.iHeight = 2;
  info.UsrData.sSystemBuffer.iStride[0] = info.UsrData.sSystemBuffer.iStride[1] = 2;
  unsigned char plane[4] = {};
  unsigned char* missing[3] = {plane, nullptr, plane};
  EXPECT_FALSE(repack_yuv_frame(info, missing));
}

TEST(Repack, LengthPrefixesBecomeStartCodes) {
  struct Case {
    const char* name;
    int nal_len;
    std::string sample, want;
  };
  const std::string sc("\0\0\0\1", 4);
  const Case cases[] = {
      {"4-byte lengths", 4, std::string("\0\0\0\2ab\0\0\0\1c", 11), sc + "ab" + sc + "c"},
      {"2-byte lengths", 2, std::string("\0\3abc", 5), sc + "abc"},
      {"1-byte lengths", 1, std::string("\1a\2bc", 5), sc + "a" + sc + "bc"},
      {"a length past the sample is cut", 4, std::string("\0\0\0\x09" "ab", 6), sc + "ab"},
      {"a trailing piece shorter than a length", 4, std::string("\0\0\0\1a\0\0", 7), sc + "a"},
      {"empty", 4, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = "X";
    append_annexb(c.sample, c.nal_len, out);
    EXPECT_EQ(out, "X" + c.want);
  }
}

// The decoder thread of one fixture, and the pictures it queues.
class Decoding : public test::PlayerTest {
protected:
  void SetUp() override {
    if (!test::have_codec()) GTEST_SKIP() << "no OpenH264 library here";
  }

  void start(const std::string& clip_name) {
    path = test::player_fixture(clip_name + ".mp4");
    auto clip = load_clip(path, std::nullopt, nullptr);
    ASSERT_TRUE(clip) << clip.error();
    video = *clip->video_track();
    decoder = start_clip_decoder(path, video, std::move(clip->decoder));
    ASSERT_TRUE(decoder.thread);
  }
  void TearDown() override { stop_clip_decoder(decoder); }

  void seek(double t) {
    {
      std::lock_guard lock(decoder.state->mu);
      decoder.state->seek_requested = true;
      decoder.state->seek_target = t;
      decoder.state->queue.clear();
      decoder.state->ended = false;
    }
    decoder.state->wake.notify_all();
  }

  // The next picture, or nullopt once the decoder has ended with none left.
  std::optional<QueuedFrame> next() {
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      {
        std::lock_guard lock(decoder.state->mu);
        if (!decoder.state->queue.empty()) {
          QueuedFrame f = decoder.state->queue.front();
          decoder.state->queue.pop_front();
          decoder.state->wake.notify_all();
          return f;
        }
        if (decoder.state->ended) return std::nullopt;
      }
      std::this_thread::sleep_for(1ms);
    }
    ADD_FAILURE() << "no picture within 20 s";
    return std::nullopt;
  }

  // Every picture of the clip decoded from the start: time and MD5.
  std::vector<test::ProbedFrame> decode_all(const std::string& clip) {
    start(clip);
    std::vector<test::ProbedFrame> out;
    while (auto f = next()) out.push_back({f->time, test::frame_md5(*f->frame)});
    stop_clip_decoder(decoder);
    return out;
  }

  static std::string md5_at(const std::vector<test::ProbedFrame>& frames, double t) {
    for (const auto& f : frames)
      if (std::abs(f.time - t) < 1e-3) return f.md5;
    return "none";
  }

  std::filesystem::path path;
  ClipTrack video;
  ClipDecoder decoder;
};

TEST_F(Decoding, PicturesMatchFfmpegsOwnDecode) {
  // Baseline pictures are bit for bit ffmpeg's. Debian's decoder (2.3.1)
  // gets some blocks of High profile B-frames slightly wrong, so those are
  // held to ffmpeg's pictures shrunk 4 x 4: each picture lies closer to its
  // own than to its neighbours', within a third of a level on average.
  struct Case {
    const char* clip;
    bool exact;
  };
  for (const Case c : {Case{"baseline-mp3", true}, Case{"late-sound", true}, Case{"high-aac", false}}) {
    SCOPED_TRACE(c.clip);
    start(c.clip);
    auto want = test::probed_frames(c.clip);
    auto means = c.exact ? std::vector<std::vector<double>>{} : test::probed_means(c.clip, 32 * 18 + 2 * 16 * 9);
    if (!c.exact) {
      ASSERT_EQ(means.size(), want.size());
    }
    std::size_t i = 0;
    while (auto f = next()) {
      ASSERT_LT(i, want.size());
      EXPECT_NEAR(f->time, want[i].time, 1e-6) << i;
      EXPECT_EQ(f->frame->width, 128u);
      EXPECT_EQ(f->frame->height, 72u);
      if (c.exact || i == 0) {
        EXPECT_EQ(test::frame_md5(*f->frame), want[i].md5) << "picture " << i;
      } else {
        auto got = test::box_means(*f->frame);
        double own = test::mean_abs_difference(got, means[i]);
        EXPECT_LT(own, 0.35) << "picture " << i;
        if (i > 0) {
          EXPECT_LT(own, test::mean_abs_difference(got, means[i - 1])) << "picture " << i;
        }
        if (i + 1 < means.size()) {
          EXPECT_LT(own, test::mean_abs_difference(got, means[i + 1])) << "picture " << i;
        }
      }
      ++i;
    }
    EXPECT_EQ(i, want.size());
    stop_clip_decoder(decoder);
  }
}

TEST_F(Decoding, SeeksLandOnTheAskedPicture) {
  struct Case {
    const char* name;
    const char* clip;
    double play_to;  // pictures taken before the seek
    double target;
  };
  // Key pictures every 0.5 s. A seek restarts from the key picture before
  // its target, or goes on when the target lies ahead in the same stretch;
  // either way the first picture queued is the target's and those after it
  // follow, the same as decoding from the start gives them.
  const Case cases[] = {
      {"at the start, between key pictures", "baseline-mp3", 0, 1.2},
      {"ahead, going on without a restart", "baseline-mp3", 0.1, 0.4},
      {"back, on a key picture", "baseline-mp3", 1.3, 0.5},
      {"back with B-frames held in the decoder", "high-aac", 1.6, 0.3},
      {"ahead with B-frames", "high-aac", 0.2, 1.7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto want = decode_all(c.clip);
    start(c.clip);
    if (c.play_to > 0) {
      for (;;) {
        auto f = next();
        ASSERT_TRUE(f);
        if (f->time >= c.play_to - 1e-6) break;
      }
    }
    seek(c.target);
    for (int k = 0; k < 5; ++k) {
      auto f = next();
      ASSERT_TRUE(f);
      double t = c.target + k / 30.0;
      EXPECT_NEAR(f->time, t, 1e-6) << k;
      EXPECT_EQ(test::frame_md5(*f->frame), md5_at(want, t)) << "picture " << k << " after the seek";
    }
    stop_clip_decoder(decoder);
  }
}

TEST_F(Decoding, AStreamTheDecoderCannotReadIsReportedNotWaitedFor) {
  // Valid boxes around bytes that are no H.264 at all.
  std::mt19937 rng(27);
  test::Mp4TrackPlan t;
  t.sample_entry = test::avc1_entry(64, 36, {std::string("\x67\x64\x00\x1F\xFF\xFF", 6)}, {std::string("\x68\xFF", 2)});
  for (int i = 0; i < 120; ++i) {
    std::string s = test::be32(60);
    for (int j = 0; j < 60; ++j) s += char(rng());
    s[4] = 0x65;  // an IDR slice header on noise
    t.samples.push_back(s);
  }
  data.write("noise.mp4", test::mp4_file({t}));
  path = data / "noise.mp4";
  auto clip = load_clip(path, std::nullopt, nullptr);
  ASSERT_TRUE(clip) << clip.error();
  video = *clip->video_track();
  decoder = start_clip_decoder(path, video, std::move(clip->decoder));
  auto deadline = std::chrono::steady_clock::now() + 20s;
  std::optional<std::string> failure;
  while (!failure && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(2ms);
    std::lock_guard lock(decoder.state->mu);
    failure = decoder.state->failure;
    decoder.state->queue.clear();
  }
  ASSERT_TRUE(failure);
  EXPECT_EQ(*failure, "o decodificador não conseguiu ler esse vídeo (H.264 High)");
}

TEST_F(Decoding, AFileThatCannotBeOpenedEndsTheThread) {
  start("baseline-mp3");
  stop_clip_decoder(decoder);
  std::filesystem::copy_file(path, data / "gone.mp4");
  auto clip = load_clip(data / "gone.mp4", std::nullopt, nullptr);
  ASSERT_TRUE(clip);
  std::filesystem::remove(data / "gone.mp4");
  decoder = start_clip_decoder(data / "gone.mp4", *clip->video_track(), std::move(clip->decoder));
  ASSERT_TRUE(decoder.thread);
  decoder.thread->join();  // ends by itself; no picture ever
  EXPECT_TRUE(decoder.state->queue.empty());
}

}  // namespace
}  // namespace tl
