/*
 * Checks what the clip player's overlay decides: its texts, its geometry and how it reacts to
 * clicks, keys and drags. The geometry tests start from overlay_layout and pass its rectangles on
 * to the functions that place the picture and the bars. The input tests share a ClipPlayer, which
 * holds playback state, and a PlayerHost, which holds fullscreen, mute and the stored volume.
 * Their steps build on each other, so the order of the calls matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/clips/player_overlay_plan.h"
#include "support/env_guard.h"

namespace tl {
namespace {

TEST(PlayerOverlayPlan, TimesAreMinutesAndSeconds) {
  struct Case {
    double seconds;
    const char* want;
  };
  // Seconds are rounded before they are split, so 59.5 becomes 60 and prints 1:00, not 0:60.
  // Minutes do not roll over into hours. Negative and NaN times give zero, and a huge time stops
  // at the largest 64-bit unsigned number: 18446744073709551615 is 307445734561825860 minutes and
  // 15 seconds.
  const Case cases[] = {{75.4, "1:15"}, {59.5, "1:00"}, {-3, "0:00"}, {3600, "60:00"}, {0.49, "0:00"},
                        {std::nan(""), "0:00"}, {1e30, "307445734561825860:15"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(format_min_sec(c.seconds), c.want);
  }
}

TEST(PlayerOverlayPlan, ThePictureFitsTheVideoAreaCentred) {
  EXPECT_EQ(overlay_layout(true).video.max.x, 1060);
  struct Case {
    const char* name;
    bool fullscreen;
    std::uint32_t w, h;
    float x0, y0, x1, y1;
  };
  // The windowed area is 752 x 423 with its centre at x 630. A 9:16 picture keeps the height, so
  // it is 423 * 9 / 16 = 237.9375 wide and starts at 630 - 118.96875 = 511.03125. With the floor
  // the width is 42.3. In fullscreen 2560 x 720 fills the 1060 of width instead and is 298.125
  // high, half of it on each side of y 350.
  const Case cases[] = {
      {"1280 x 720 windowed: 752 x 423 from x 254", false, 1280, 720, 254, 215, 1006, 638},
      {"before loading, 16:9", false, 16, 9, 254, 215, 1006, 638},
      {"tall picture", false, 9, 16, 511.03125f, 215, 748.96875f, 638},
      {"no height: the aspect floor of 0.1", false, 100, 0, 608.85f, 215, 651.15f, 638},
      {"wide in fullscreen", true, 2560, 720, 0, 200.9375f, 1060, 499.0625f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rect r = picture_rect(overlay_layout(c.fullscreen).video, c.w, c.h);
    EXPECT_NEAR(r.min.x, c.x0, 0.01);
    EXPECT_NEAR(r.min.y, c.y0, 0.01);
    EXPECT_NEAR(r.max.x, c.x1, 0.01);
    EXPECT_NEAR(r.max.y, c.y1, 0.01);
  }
}

TEST(PlayerOverlayPlan, ControlsHideOnlyInFullscreenWhilePlaying) {
  struct Case {
    bool fullscreen, playing;
    double since_moved;
    bool visible;
  };
  // Controls go away once the pointer has rested for 2.5 s, the limit itself included. Windowed or
  // paused, they stay however long it rests.
  const Case cases[] = {{false, true, 10, true}, {true, false, 10, true}, {true, true, 2.4, true}, {true, true, 2.5, false}};
  for (const auto& c : cases) EXPECT_EQ(player_controls_visible(c.fullscreen, c.playing, 100 + c.since_moved, 100), c.visible);
}

TEST(PlayerOverlayPlan, StatusAndNoteTexts) {
  struct Dots {
    double now;
    const char* want;
  };
  // One dot is added each half second and the count starts over after three, so 1.2 s shows three
  // dots and 1.5 s shows one again.
  for (auto [now, want] : {Dots{0, "Abrindo o clipe."}, Dots{0.5, "Abrindo o clipe.."}, Dots{1.2, "Abrindo o clipe..."},
                           Dots{1.5, "Abrindo o clipe."}}) {
    EXPECT_EQ(player_status_text({false, "Abrindo o clipe"}, now), want);
  }
  EXPECT_EQ(player_status_text({true, "esse arquivo não tem vídeo H.264"}, 3),
            "Não deu pra tocar aqui: esse arquivo não tem vídeo H.264. Use ABRIR NO PLAYER DO PC.");

  const std::string attribution = "OpenH264 Video Codec provided by Cisco Systems, Inc.";
  // The same player is carried through the states one by one. A set audio_note replaces the label
  // worked out from has_audio, and the attribution closes the line in each state.
  ClipPlayer p;
  EXPECT_EQ(player_note_line(p), attribution);  // before the start: no note
  p.decode.state = std::make_shared<VideoDecodeState>();  // started
  EXPECT_EQ(player_note_line(p), "clipe sem som  ·  " + attribution);
  p.has_audio = true;  // sound, and no output yet: the ticker's label
  EXPECT_EQ(player_note_line(p), "sem saída de som no PC  ·  " + attribution);
  p.audio_note = "o som desse clipe está num formato que o player não toca (Other(\"mp4a 0x40\"))";
  EXPECT_EQ(player_note_line(p), *p.audio_note + "  ·  " + attribution);
}

TEST(PlayerOverlayPlan, TheBarsGeometry) {
  Rect windowed = overlay_layout(false).overlay;
  TopLine top = player_top_line(windowed, 80, 180);
  // The top line is laid out from the right edge, 1038, inwards, with the label widths passed in:
  // close at 948, the external button at 760, which leaves 760 - 8 - 222 - 30 = 500 for the note.
  EXPECT_EQ(top.close_x, 1038 - 10 - 80);
  EXPECT_EQ(top.external_x, top.close_x - 8 - 180);
  EXPECT_EQ(top.y, 177);
  EXPECT_EQ(top.note_width, top.external_x - 8 - 222 - 30);

  ControlBar b = player_control_bar(windowed, 110, 90);
  EXPECT_EQ(b.m, 663);
  EXPECT_EQ(b.play.min.x, 237);
  EXPECT_EQ(b.play.max.y, 679);
  EXPECT_EQ(b.time.x, 287);
  EXPECT_EQ(b.fullscreen_x, 1038 - 15 - 110);
  // The right-hand group hangs on the fullscreen button at 913, so the volume slider starts at
  // 809. The seek bar takes what is left between the time text and the speaker, here from 395 to
  // 762.
  const float s = b.fullscreen_x - 104;
  EXPECT_EQ(b.slider.min.x, s);
  EXPECT_EQ(b.speaker_x, s - 27);
  EXPECT_EQ(b.mute_catcher.max.x, s - 3);
  EXPECT_EQ(b.seek_a, 222 + 65 + 90 + 18);
  EXPECT_EQ(b.seek_b, s - 29 - 18);
  // A bar squeezed by wide labels keeps 20 px.
  ControlBar narrow = player_control_bar(windowed, 600, 200);
  // With these widths the right end would fall at 272, left of the start at 505, so the minimum
  // puts it at 525.
  EXPECT_EQ(narrow.seek_b, narrow.seek_a + 20);

  EXPECT_EQ(seek_progress_x(b, 15, 30), (b.seek_a + b.seek_b) / 2);
  // A zero duration gives the bar's start instead of a division by zero. Positions outside the bar
  // are clamped to 0 and to the duration.
  EXPECT_EQ(seek_progress_x(b, 5, 0), b.seek_a);
  EXPECT_EQ(seek_time_at(b, b.seek_a - 50, 30), 0);
  EXPECT_DOUBLE_EQ(seek_time_at(b, (b.seek_a + b.seek_b) / 2, 30), 15);
  EXPECT_EQ(seek_time_at(b, b.seek_b + 9, 30), 30);
  // The slider is 84 wide, so 42 from its start is half volume, and anything past its end is full
  // volume.
  EXPECT_EQ(volume_at(b, s + 42), 0.5f);
  EXPECT_EQ(volume_at(b, s + 200), 1.0f);
}

// A player that counts as started, with the silent ticker as its output.
ClipPlayer started_player() {
  test::EnvGuard env;
  env.set("TAMBERLUNE_AUDIO_OUT", "null");
  ClipPlayer p;
  // decode.state marks a player as started; without it the keys other than Escape are ignored and
  // the note stays empty.
  p.decode.state = std::make_shared<VideoDecodeState>();
  p.duration = 30;
  p.position = 10;
  p.audio = start_player_audio({1, 1}, 48000, 0, 0.8f);
  seek_clip(p, 10);  // the clock at 10 s too
  // Clears the wait for a picture after the seek. Left set, a click would flip resume_after_wait
  // and leave playing as it was.
  p.waiting_for_frame = p.resume_after_wait = false;
  return p;
}

TEST(PlayerOverlayPlan, MuteAndVolume) {
  PlayerHost host;
  ClipPlayer p = started_player();
  // No stored volume: M mutes, and M again gives 0.8.
  player_toggle_mute(p, host);
  EXPECT_TRUE(host.player_muted);
  EXPECT_EQ(p.audio.state()->gain.load(), 0.0f);
  // player_open_volume reads the host alone: zero while muted, otherwise the stored volume.
  EXPECT_EQ(player_open_volume(host), 0.0f);
  player_toggle_mute(p, host);
  EXPECT_EQ(p.audio.state()->gain.load(), 0.8f);
  EXPECT_EQ(p.volume, 0.8f);
  // The slider unmutes.
  player_toggle_mute(p, host);
  // The slider value is clamped, so 1.7 is stored and applied as 1.0.
  player_set_volume(p, host, 1.7f);
  EXPECT_FALSE(host.player_muted);
  EXPECT_EQ(host.player_volume, 1.0f);
  EXPECT_EQ(p.audio.state()->gain.load(), 1.0f);
  EXPECT_EQ(player_open_volume(host), 1.0f);
}

TEST(PlayerOverlayPlan, ClicksKeysAndDrags) {
  PlayerHost host;
  ClipPlayer p = started_player();
  // A double click: each click toggles play, the second switches fullscreen.
  player_click_picture(p, host, false);
  EXPECT_TRUE(p.playing);
  player_click_picture(p, host, true);
  EXPECT_FALSE(p.playing);
  EXPECT_TRUE(host.player_fullscreen);
  // While a picture is awaited a click flips whether play resumes with it.
  p.waiting_for_frame = true;
  p.resume_after_wait = false;
  player_click_picture(p, host, false);
  EXPECT_TRUE(p.resume_after_wait);
  EXPECT_FALSE(p.playing);
  p.waiting_for_frame = p.resume_after_wait = false;

  struct Keys {
    const char* name;
    PlayerKeys keys;
    double position_after;
    bool fullscreen_after, closes;
  };
  // From 10 s in fullscreen, one after another.
  const Keys keys[] = {
      {"right", {.right = true}, 15, true, false},
      {"left", {.left = true}, 10, true, false},
      {"left and right together go forward", {.left = true, .right = true}, 15, true, false},
      {"escape leaves fullscreen", {.escape = true}, 15, false, false},
      {"f enters it again", {.f = true}, 15, true, false},
      {"escape, escape", {.escape = true}, 15, false, false},
      {"and closes", {.escape = true}, 15, false, true},
  };
  for (const auto& k : keys) {
    SCOPED_TRACE(k.name);
    bool closes = player_handle_keys(p, host, k.keys);
    p.waiting_for_frame = false;  // the sought picture, as if it came
    EXPECT_NEAR(p.position, k.position_after, 0.05);
    EXPECT_EQ(host.player_fullscreen, k.fullscreen_after);
    EXPECT_EQ(closes, k.closes);
  }
  // Not started: only Escape does anything, and it closes even in fullscreen.
  ClipPlayer loading;
  host.player_fullscreen = true;
  EXPECT_FALSE(player_handle_keys(loading, host, {.space = true, .f = true, .m = true}));
  EXPECT_TRUE(host.player_fullscreen);
  EXPECT_FALSE(host.player_muted);
  EXPECT_TRUE(player_handle_keys(loading, host, {.escape = true}));
  EXPECT_FALSE(host.player_fullscreen);

  struct Drag {
    const char* name;
    double target, now;
    bool clicked, released, seeks;
  };
  // Dragging seeks at most every 60 ms, and only when the target moved by more than 0.05 s.
  const Drag drags[] = {
      {"the click", 10, 1.00, true, false, true},
      {"too soon", 12, 1.03, false, false, false},
      {"moved too little", 10.04, 1.20, false, false, false},
      {"due", 12, 1.20, false, false, true},
      {"the release, at once", 12.01, 1.21, false, true, true},
  };
  for (const auto& d : drags) {
    SCOPED_TRACE(d.name);
    double before = p.position;
    player_seek_drag(p, host, d.target, d.now, d.clicked, d.released);
    EXPECT_EQ(p.position, d.seeks ? d.target : before);
    p.waiting_for_frame = false;
  }
}

}  // namespace
}  // namespace tl
