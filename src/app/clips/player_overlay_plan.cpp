/*
 * Turns the overlay's state into rectangles, texts and player calls, without painting anything.
 * overlay_layout picks the areas that the other layout functions subdivide, and the ControlBar
 * built from them is what the seek and volume conversions read back. Input goes the other way:
 * clicks, drags and keys change the ClipPlayer and the PlayerHost together. Mute, stored volume,
 * fullscreen and the last drag seek live in the host, apart from the player itself.
 */
#include "app/clips/player_overlay_plan.h"
#include "app/frame/page_area.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "openh264/openh264.h"

namespace tl {

namespace {

constexpr float kWindowW = 1060, kWindowH = 700;
constexpr float kSliderW = 84;
constexpr double kDragEvery = 0.06;  // seconds between seeks while dragging
constexpr double kDragMoves = 0.05;  // seconds the target must move
constexpr double kKeySeek = 5;

void set_gain(ClipPlayer& p, float gain) {
  // The gain is kept on the player as well, so it is recorded even when there is no audio state to
  // write to.
  p.volume = std::clamp(gain, 0.0f, 1.0f);
  if (PlayerAudioState* a = p.audio.state()) a->gain = p.volume;
}

}  // namespace

float player_open_volume(const PlayerHost& host) {
  return host.player_muted ? 0.0f : host.player_volume.value_or(kPlayerDefaultVolume);
}

OverlayLayout overlay_layout(bool fullscreen) {
  if (fullscreen) {
    Rect all{{0, 0}, {kWindowW, kWindowH}};
    return {all, all};
  }
  return {Rect{{page_area::kColumnLeft, page_area::kContentTop}, {page_area::kColumnRight, 688}}, Rect{{223, 215}, {1037, 638}}};
}

Rect picture_rect(const Rect& video, std::uint32_t width, std::uint32_t height) {
  // A zero height gives aspect 0, which the 0.1 floor lifts so the division below stays finite.
  // For 1920x1080 in the 814x423 windowed area, 1.92 > 1.78, so the height stays 423 and the width
  // becomes 752.
  float aspect = std::max(height ? float(width) / float(height) : 0.0f, 0.1f);
  float w = video.width(), h = video.height();
  if (w / h > aspect) w = h * aspect;
  else h = w / aspect;
  ImVec2 c = video.center();
  return {{c.x - w / 2, c.y - h / 2}, {c.x + w / 2, c.y + h / 2}};
}

bool player_controls_visible(bool fullscreen, bool playing, double now, double opened_at) {
  return !(fullscreen && playing) || now - opened_at < 2.5;
}

std::string player_status_text(const PlayerStatusView& status, double now) {
  if (status.is_error) return fmt::format(kErrPlayTemplate, status.text);
  // At now = 1.2 the half-second count is 2, giving three dots; at 1.5 it is 3, which wraps to
  // one.
  int dots = 1 + int(std::fmod(std::floor(std::max(now, 0.0) * 2), 3.0));
  return status.text + std::string(std::size_t(dots), '.');
}

std::string player_note_line(const ClipPlayer& p) {
  std::optional<std::string> note = p.audio_note;
  // An existing audio note wins; the fallbacks wait until the player has started.
  if (!note && p.started()) {
    if (p.has_audio && std::string_view(p.audio.label()) == kAudioLabelNone) note = kPlayerNoOutputNote;
    else if (!p.has_audio) note = kPlayerSilentNote;
  }
  if (!note) return kOpenH264Attribution;
  return fmt::format("{}  ·  {}", *note, kOpenH264Attribution);
}

TopLine player_top_line(const Rect& overlay, float close_w, float external_w) {
  TopLine t;
  float L = overlay.min.x, T = overlay.min.y, R = overlay.max.x;
  t.title = {L + 15, T + 6};
  t.note = {L + 15, T + 25};
  t.close_x = R - 10 - close_w;
  t.external_x = t.close_x - 8 - external_w;
  t.y = T + 6;
  t.note_width = t.external_x - 8 - L - 30;
  return t;
}

ControlBar player_control_bar(const Rect& overlay, float fullscreen_w, float time_w) {
  ControlBar b;
  const float L = overlay.min.x, R = overlay.max.x, B = overlay.max.y;
  const float m = b.m = B - 25;
  b.catcher = {{L, B - 50}, {R, B}};
  b.play = {{L + 15, m - 16}, {L + 51, m + 16}};
  b.play_icon = {L + 33, m};
  b.time = {L + 65, m};
  b.fullscreen_x = R - 15 - fullscreen_w;
  b.fullscreen_y = m - 16;
  // Placed from the right edge inwards: with R = 1060 and a 100 wide button, the button starts at
  // 945, the slider at 841 and the speaker group at 812.
  const float s = b.fullscreen_x - 104;
  const float c = s - 29;
  b.speaker_x = c + 2;
  b.mute_catcher = {{c - 4, m - 15}, {s - 3, m + 15}};
  b.slider = {{s, m - 5}, {s + kSliderW, m + 5}};
  b.volume_catcher = {{s - 4, m - 13}, {s + kSliderW + 4, m + 13}};
  b.seek_a = L + 65 + time_w + 18;
  // Keeps the bar at least 20 wide however long the time text is, so seek_time_at has a nonzero
  // width to divide by.
  b.seek_b = std::max(c - 18, b.seek_a + 20);
  b.seek_track = {{b.seek_a, m - 4}, {b.seek_b, m + 4}};
  b.seek_catcher = {{b.seek_a - 6, m - 14}, {b.seek_b + 6, m + 14}};
  return b;
}

float seek_progress_x(const ControlBar& bar, double position, double duration) {
  double f = duration > 0 ? std::clamp(position / duration, 0.0, 1.0) : 0.0;
  return bar.seek_a + float(f) * (bar.seek_b - bar.seek_a);
}

double seek_time_at(const ControlBar& bar, float x, double duration) {
  // The catcher reaches 6 past each end of the track, so the clamp turns those clicks into the
  // start or the end.
  return std::clamp(double(x - bar.seek_a) / double(bar.seek_b - bar.seek_a), 0.0, 1.0) * duration;
}

float volume_at(const ControlBar& bar, float x) { return std::clamp((x - bar.slider.min.x) / kSliderW, 0.0f, 1.0f); }

void player_click_picture(ClipPlayer& p, PlayerHost& host, bool double_click) {
  // The two clicks of a double click leave play as it was.
  if (double_click) host.player_fullscreen = !host.player_fullscreen;
  if (p.waiting_for_frame) p.resume_after_wait = !p.resume_after_wait;
  else toggle_play(p, !p.playing);
}

void player_toggle_mute(ClipPlayer& p, PlayerHost& host) {
  bool was_muted = host.player_muted;
  host.player_muted = !was_muted;
  // Muting overwrites only the player's gain; host.player_volume keeps the level to return to.
  set_gain(p, was_muted ? host.player_volume.value_or(kPlayerDefaultVolume) : 0.0f);
}

void player_set_volume(ClipPlayer& p, PlayerHost& host, float volume) {
  float v = std::clamp(volume, 0.0f, 1.0f);
  host.player_volume = v;
  host.player_muted = false;
  set_gain(p, v);
}

void player_seek_drag(ClipPlayer& p, PlayerHost& host, double target, double now, bool clicked, bool released) {
  if (!p.started()) return;
  // Measured from the last seek made, not the last frame, so slow movements add up until they pass
  // the threshold. The release skips this test, so the clip ends where the pointer was let go.
  bool due = now - host.player_seek_at > kDragEvery && std::abs(target - host.player_seek_target) > kDragMoves;
  if (!clicked && !released && !due) return;
  seek_clip(p, target);
  host.player_seek_target = target;
  host.player_seek_at = now;
}

bool player_handle_keys(ClipPlayer& p, PlayerHost& host, const PlayerKeys& keys) {
  if (p.started()) {
    if (keys.space) player_click_picture(p, host, false);
    // Right wins when both arrows are pressed.
    if (keys.left || keys.right) seek_clip(p, clip_position(p) + (keys.right ? kKeySeek : -kKeySeek));
    if (keys.f) host.player_fullscreen = !host.player_fullscreen;
    if (keys.m) player_toggle_mute(p, host);
  }
  if (!keys.escape) return false;
  // Runs after F, so both keys in one frame while windowed enter and leave fullscreen without
  // closing.
  if (p.started() && host.player_fullscreen) {
    host.player_fullscreen = false;
    return false;
  }
  host.player_fullscreen = false;
  return true;
}

}  // namespace tl
