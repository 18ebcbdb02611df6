/*
 * Checks the path from a device's float buffers to 16-bit chunks at 48 kHz: channels are folded to
 * stereo or mono, resampled over a sliding window of four frames, scaled to integers and sent with
 * a wall-clock time through a channel. The conversion state carries the last frames and a
 * fractional position from one buffer to the next, so several tests feed more than one buffer
 * through the same state and check the joins.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "clipaudio/convert.h"

namespace tl {
namespace {

CaptureCallbackState state_for(std::uint16_t in_channels, double rate, bool is_mic) {
  CaptureCallbackState st;
  st.sender = std::make_shared<AudioChunkChannel>();
  st.in_channels = in_channels;
  st.out_channels = is_mic ? 1 : 2;
  // Input frames per output frame: 2 for 96000, 0.91875 for 44100.
  st.step = rate / 48000.0;
  st.is_mic = is_mic;
  return st;
}

TEST(CaptureConvert, FloatToSixteenBits) {
  struct Case {
    float in;
    std::int16_t want;
  };
  // Values are held to -1..1, multiplied by 32767 and cut towards zero: 0.5 gives 16383.5 and so
  // 16383, 0.99999 gives 32766. NaN becomes silence.
  const Case cases[] = {{1.5f, 32767}, {-1.5f, -32767}, {0.99999f, 32766}, {0.0f, 0},     {1.0f, 32767},
                        {-1.0f, -32767}, {0.5f, 16383}, {-0.5f, -16383},   {NAN, 0},      {INFINITY, 32767}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(float_to_i16(c.in), c.want);
  }
}

// A 1-step resampler outputs frame q+1 of each window of four, so a steady
// signal comes through unchanged: the channel fold is seen directly.
TEST(CaptureConvert, ChannelLayoutsFoldToStereo) {
  struct Case {
    std::vector<float> frame;
    float left, right;
  };
  // Mono goes to both sides. Front left and right stay at full level, the third channel is added
  // to both at 0.707, and surround pairs go at half to their own side: 0.1 + 0.707 x 0.4 is about
  // 0.383. With five channels the last two are ignored.
  const Case cases[] = {
      {{0.25f}, 0.25f, 0.25f},
      {{0.25f, -0.5f}, 0.25f, -0.5f},
      {{0.1f, 0.2f, 0.4f}, 0.1f + 0.707f * 0.4f, 0.2f + 0.707f * 0.4f},
      {{0.1f, 0.2f, 0.4f, 0.9f, 0.9f}, 0.1f + 0.707f * 0.4f, 0.2f + 0.707f * 0.4f},
      {{1, 0, 0, 1, 0, 0}, 1.0f, 0.0f},                  // LFE dropped
      {{0, 0, 1, 0, 0, 0}, 0.707f, 0.707f},
      {{0, 0, 0, 0, 0.4f, 0.2f, 0, 0}, 0.2f, 0.1f},      // surround halves
      {{0, 0, 0, 0, 0, 0, 0.4f, -0.4f}, 0.2f, -0.2f},    // 8 channels: back pair
      {{0, 0, 0, 0, 0, 0, 0.4f, -0.4f, 1}, 0.2f, -0.2f}, // ninth dropped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame.size());
    auto st = state_for(static_cast<std::uint16_t>(c.frame.size()), 48000, false);
    std::vector<float> in;
    for (int i = 0; i < 8; ++i) in.insert(in.end(), c.frame.begin(), c.frame.end());
    auto out = convert_capture(st, in);
    ASSERT_EQ(out.size(), 10u);  // 8 frames: 5 outputs
    EXPECT_EQ(out[0], float_to_i16(c.left));
    EXPECT_EQ(out[1], float_to_i16(c.right));
  }
}

TEST(CaptureConvert, AtFortyEightKilohertzFramesPassThroughAfterTheFirstThree) {
  auto st = state_for(2, 48000, false);
  // Steps of 1/4096 are about 8 after scaling, so each frame has its own value, and the negated
  // right channel would show a swap.
  auto frame_value = [](int i) { return static_cast<float>(i) / 4096.0f; };
  std::vector<std::int16_t> got;
  for (int call = 0; call < 3; ++call) {
    std::vector<float> in;
    for (int i = 0; i < 480; ++i) in.push_back(frame_value(call * 480 + i)), in.push_back(-frame_value(call * 480 + i));
    auto out = convert_capture(st, in);
    // The first call keeps three frames back for the next window; later calls start with those
    // three and give 480 for 480.
    EXPECT_EQ(out.size(), call == 0 ? 477u * 2 : 480u * 2);
    got.insert(got.end(), out.begin(), out.end());
    EXPECT_EQ(st.history.size(), 3u);
  }
  // Input frames 1, 2, 3, ... (0-based) in order, nothing skipped or doubled.
  for (std::size_t k = 0; k < got.size() / 2; ++k) {
    ASSERT_EQ(got[2 * k], float_to_i16(frame_value(static_cast<int>(k) + 1))) << k;
    ASSERT_EQ(got[2 * k + 1], float_to_i16(-frame_value(static_cast<int>(k) + 1))) << k;
  }
}

TEST(CaptureConvert, MicrophoneIsTheMeanOfLeftAndRight) {
  auto st = state_for(2, 48000, true);
  std::vector<float> in;
  for (int i = 0; i < 10; ++i) in.push_back(0.5f), in.push_back(0.1f);
  auto out = convert_capture(st, in);
  ASSERT_EQ(out.size(), 7u);
  for (auto v : out) EXPECT_EQ(v, float_to_i16(0.3f));
}

TEST(CaptureConvert, ResamplesOtherRatesKeepingCount) {
  for (double rate : {44100.0, 96000.0, 16000.0}) {
    SCOPED_TRACE(rate);
    auto st = state_for(1, rate, true);
    std::size_t frames_in = 0, frames_out = 0;
    for (int call = 0; call < 100; ++call) {
      std::vector<float> in(441, 0.25f);
      in.resize(441 + call % 7);  // uneven buffers
      frames_in += in.size();
      frames_out += convert_capture(st, in).size();
      EXPECT_GE(st.position, 0.0);
      EXPECT_LT(st.position, st.step + 1e-9);
    }
    // Three frames stay in the history and the rest scale by the rate: at 44100 the 44395 frames
    // fed give about 48317.8. A position lost between calls would add up to more than 2 over 100
    // buffers.
    double want = (static_cast<double>(frames_in) - 3) * 48000.0 / rate;
    EXPECT_NEAR(static_cast<double>(frames_out), want, 2.0);
  }
}

TEST(CaptureConvert, TrailingPartialFramesAreIgnoredAndTinyBuffersWait) {
  auto st = state_for(2, 48000, false);
  EXPECT_TRUE(convert_capture(st, std::vector<float>{0.1f, 0.1f, 0.2f}).empty());  // one frame + a half
  // The half frame is dropped, not kept: joined to the next buffer it would shift left and right.
  EXPECT_EQ(st.history.size(), 1u);
  EXPECT_TRUE(convert_capture(st, std::vector<float>{0.1f, 0.1f}).empty());
  EXPECT_TRUE(convert_capture(st, std::vector<float>{}).empty());
  EXPECT_EQ(st.history.size(), 2u);
  EXPECT_EQ(convert_capture(st, std::vector<float>(4, 0.1f)).size(), 2u);  // 4 frames: one output
}

TEST(CaptureConvert, DataCallbackSendsStampedChunks) {
  auto st = state_for(1, 48000, true);
  using std::chrono::milliseconds;
  // Three frames only fill the history, and an empty result must not be sent as a chunk.
  on_capture_data(st, std::vector<float>(3, 0.f), milliseconds(5), milliseconds(1));  // nothing produced
  EXPECT_FALSE(st.sender->try_receive());
  on_capture_data(st, std::vector<float>(480, 0.f), milliseconds(1000), milliseconds(980));
  auto c = st.sender->try_receive();
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->is_mic);
  EXPECT_EQ(c->samples.size(), 480u);
  auto now = std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
  // Captured 20 ms before the callback, so the stamp is that much earlier than now; 50 ms covers
  // the time the test itself takes.
  EXPECT_NEAR(c->wall_ms, now - 20, 50);
  // A capture instant after the callback's counts as no delay.
  on_capture_data(st, std::vector<float>(480, 0.f), milliseconds(1000), milliseconds(2000));
  c = st.sender->try_receive();
  ASSERT_TRUE(c);
  EXPECT_NEAR(c->wall_ms, now, 50);
}

TEST(ChunkChannel, KeepsOrderAndDropsAfterTheReceiverHasGone) {
  AudioChunkChannel ch;
  EXPECT_FALSE(ch.receive_for(std::chrono::milliseconds(1)));
  for (int i = 0; i < 3; ++i) ch.send(AudioChunk{{}, double(i), false});
  EXPECT_EQ(ch.receive_for(std::chrono::milliseconds(1))->wall_ms, 0);
  EXPECT_EQ(ch.try_receive()->wall_ms, 1);
  ch.close_receiver();
  ch.send(AudioChunk{{}, 9, false});
  // The third chunk was still queued when the receiver closed: it is gone too, along with the one
  // sent later.
  EXPECT_FALSE(ch.try_receive());
}

}  // namespace
}  // namespace tl
