#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "fixtures.h"
#include "player/mod.h"
#include "support/mp4_writer.h"

namespace tl {
namespace {

using namespace std::chrono_literals;

class Player : public test::PlayerTest {
protected:
  void SetUp() override {
    if (!test::have_codec()) GTEST_SKIP() << "no OpenH264 library here";
    env.set("TAMBERLUNE_AUDIO_OUT", "null");  // the silent ticker keeps the time
  }

  ClipPlayer open(const std::filesystem::path& p) { return open_clip(p, std::nullopt, slot, 0.8f); }
  ClipPlayer open(const char* fixture) { return open(test::player_fixture(std::string(fixture) + ".mp4")); }

  // Frames of the window until the condition holds (at most 10 s).
  bool run_until(ClipPlayer& p, const std::function<bool()>& done) {
    for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
      auto step = player_step(p);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::duration<double>(std::min(step.repaint_after.value_or(0.01), 0.01)));
    }
    return false;
  }
  bool run_for(ClipPlayer& p, std::chrono::milliseconds d) {
    auto until = std::chrono::steady_clock::now() + d;
    return !run_until(p, [&] { return std::chrono::steady_clock::now() >= until; });
  }
  // Started and showing its first picture, playing.
  void start(ClipPlayer& p) {
    ASSERT_TRUE(run_until(p, [&] { return p.started() && !p.waiting_for_frame; }));
    ASSERT_TRUE(slot_has_frame(*slot));
  }
  std::uint64_t counter() {
    std::lock_guard lock(slot->mu);
    return slot->counter;
  }

  std::shared_ptr<PlayerFrameSlot> slot = std::make_shared<PlayerFrameSlot>();
};

TEST_F(Player, PlaysAClipFromItsLoadToItsEnd) {
  auto p = open("baseline-mp3");
  EXPECT_FALSE(p.started());
  EXPECT_EQ(clip_player_status(p), (PlayerStatusView{false, "Abrindo o clipe"}));
  auto first = player_step(p);
  EXPECT_EQ(first.repaint_after, p.started() ? 0.005 : 0.05);  // waiting for the picture, or loading
  start(p);
  EXPECT_EQ(clip_player_status(p), std::nullopt);
  EXPECT_TRUE(p.playing);  // play starts with the first picture
  EXPECT_TRUE(p.has_audio);
  EXPECT_STREQ(p.audio.label(), "nenhum");
  EXPECT_EQ(p.width, 128u);
  EXPECT_EQ(p.rate, 44100u);
  EXPECT_NEAR(p.duration, 2.0, 0.03);  // the sound runs a little longer than the pictures

  // Pictures follow the clock.
  std::uint64_t before = counter();
  double at = clip_position(p);
  run_for(p, 400ms);
  double moved = clip_position(p) - at;
  EXPECT_GT(moved, 0.25);
  EXPECT_LT(moved, 0.6);
  EXPECT_GE(counter() - before, 6u);

  // A seek waits for its picture with the sound paused, then plays on.
  seek_clip(p, 1.7);
  EXPECT_TRUE(p.waiting_for_frame);
  EXPECT_FALSE(p.playing);
  EXPECT_FALSE(p.audio.state()->playing);
  EXPECT_EQ(clip_position(p), 1.7);
  auto soon = player_step(p).repaint_after;  // 5 ms while waiting; the picture may be there already
  ASSERT_TRUE(soon);
  EXPECT_LE(*soon, 0.05);
  ASSERT_TRUE(run_until(p, [&] { return !p.waiting_for_frame; }));
  EXPECT_TRUE(p.playing);

  // The end pauses at the duration; play from there starts over.
  ASSERT_TRUE(run_until(p, [&] { return !p.playing; }));
  EXPECT_EQ(p.position, p.duration);
  EXPECT_EQ(player_step(p).repaint_after, std::nullopt);
  toggle_play(p, true);
  EXPECT_TRUE(p.waiting_for_frame);
  EXPECT_TRUE(p.resume_after_wait);
  EXPECT_EQ(p.position, 0);
  ASSERT_TRUE(run_until(p, [&] { return p.playing; }));
  EXPECT_LT(clip_position(p), 0.3);
}

TEST_F(Player, SeeksAndPlayAreBoundedByTheDuration) {
  auto p = open("baseline-mp3");
  ClipPlayer idle;
  seek_clip(idle, 5);  // not started: nothing happens
  EXPECT_EQ(idle.position, 0);
  start(p);
  toggle_play(p, false);
  p.duration = 30;  // as if the clip were 30 s long
  struct Seek {
    double to, want;
  };
  for (auto [to, want] : {Seek{100, 29.99}, Seek{-3, 0}, Seek{12.5, 12.5}}) {
    SCOPED_TRACE(to);
    seek_clip(p, to);
    EXPECT_DOUBLE_EQ(p.position, want);
    EXPECT_EQ(p.audio.state()->position.load(), std::uint64_t(want * 44100));
  }
  struct Play {
    double at;
    bool restarts;
  };
  for (auto [at, restarts] : {Play{29.97, true}, Play{29.9, false}}) {
    SCOPED_TRACE(at);
    p.waiting_for_frame = p.resume_after_wait = false;
    p.position = at;
    toggle_play(p, true);
    EXPECT_EQ(p.playing, !restarts);
    EXPECT_EQ(p.position, restarts ? 0 : at);
    EXPECT_EQ(p.resume_after_wait, restarts);
    toggle_play(p, false);
  }
  // Pausing keeps the time where the clock stood.
  p.waiting_for_frame = false;
  seek_clip(p, 10);
  p.waiting_for_frame = false;
  toggle_play(p, true);
  std::this_thread::sleep_for(100ms);
  toggle_play(p, false);
  double paused_at = clip_position(p);
  EXPECT_GT(paused_at, 10.05);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(clip_position(p), paused_at);
}

TEST_F(Player, ASoundThatStartsLateDoesNotHideTheFirstPictures) {
  // The sound track's empty edit puts its first frame at 0.976 s.
  auto p = open("late-sound");
  start(p);
  EXPECT_NEAR(p.audio_offset, 0.976, 1e-9);
  EXPECT_EQ(p.audio.state()->lead, std::int64_t(0.976 * 48000));
  EXPECT_LT(clip_position(p), 0.1);  // the clip starts at 0, not where its sound does
  std::uint64_t before = counter();
  run_for(p, 300ms);
  EXPECT_GT(counter() - before, 4u);  // pictures of the first second are shown
  EXPECT_LT(clip_position(p), 0.6);
  // Seeking into the silence before the sound and into the sound alike.
  for (double t : {0.5, 1.5}) {
    seek_clip(p, t);
    EXPECT_EQ(p.audio.state()->position.load(), std::uint64_t(t * 48000));
    ASSERT_TRUE(run_until(p, [&] { return p.playing; }));
    EXPECT_NEAR(clip_position(p), t, 0.1);
  }
}

TEST_F(Player, CloseStopsEverythingOnceAndDoesNotWaitForTheLoader) {
  auto p = open("baseline-mp3");
  start(p);
  PlayerAudioState* audio = p.audio.state();
  ASSERT_NE(audio, nullptr);
  close_clip_player(p);
  EXPECT_FALSE(p.started());
  EXPECT_FALSE(p.audio.active());
  EXPECT_FALSE(slot_has_frame(*slot));
  EXPECT_FALSE(p.playing);
  close_clip_player(p);  // a second close does nothing

  // Closed while loading: the loader finishes on its own later.
  auto started = std::chrono::steady_clock::now();
  {
    auto loading = open("high-aac");
    close_clip_player(loading);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
}

TEST_F(Player, ClipsThatCannotPlayShowWhyAndDoNotHang) {
  struct Case {
    const char* name;
    std::string file;
    std::string error;
    bool started;
  };
  test::Mp4TrackPlan hevc;
  hevc.sample_entry = test::avc1_entry(64, 36, {}, {}, 4, "hev1");
  hevc.samples = {"abc"};
  test::Mp4TrackPlan noise;
  noise.sample_entry = test::avc1_entry(64, 36, {std::string("\x67\x4D\x00\x1F\xFF", 5)}, {std::string("\x68\xFF", 2)});
  for (int i = 0; i < 100; ++i) noise.samples.push_back(test::be32(5) + std::string("\x65\x88\x80\x40\x00", 5));
  const Case cases[] = {
      {"no H.264 video", test::mp4_file({hevc}), "esse arquivo não tem vídeo H.264", false},
      {"a stream the decoder cannot read", test::mp4_file({noise}), "o decodificador não conseguiu ler esse vídeo (H.264 Main)", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    data.write("bad.mp4", c.file);
    auto p = open(data / "bad.mp4");
    ASSERT_TRUE(run_until(p, [&] { auto s = clip_player_status(p); return s && s->is_error; }));
    EXPECT_EQ(clip_player_status(p), (PlayerStatusView{true, c.error}));
    EXPECT_EQ(p.started(), c.started);
    if (c.started) {
      // Not left waiting for a picture that never comes.
      ASSERT_TRUE(run_until(p, [&] { return !p.waiting_for_frame; }));
      EXPECT_FALSE(p.playing);
    }
    // The error shows still: the window is not kept drawing for it.
    EXPECT_EQ(player_step(p).repaint_after, std::nullopt);
    close_clip_player(p);
  }
}

}  // namespace
}  // namespace tl
