#pragma once
// The clip player overlay's decisions, apart from its drawing: where each
// part goes, what the texts say, and what a click, a drag or a key does to
// the player. The overlay's draw function measures its labels, calls these
// and paints; it decides nothing a table here could catch. Window thread.
//
// Layout (window coordinates):
//   windowed    overlay (222, 171)-(1038, 688), video (223, 215)-(1037, 638)
//   fullscreen  overlay and video (0, 0)-(1060, 700)
//   top line    title at (L+15, T+6); FECHAR and ABRIR NO PLAYER DO PC right-aligned at T+6; note at (L+15, T+25)
//   control bar centre line m = B-25: play, time, seek bar, speaker, volume, fullscreen button
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "clips/library.h"  // format_min_sec
#include "gfx/geometry.h"
#include "player/mod.h"

namespace tl {

inline constexpr const char* kPlayerCloseLabel = "FECHAR";
inline constexpr const char* kPlayerExternalLabel = "ABRIR NO PLAYER DO PC";
inline constexpr const char* kPlayerFullscreenLabel = "TELA CHEIA";
inline constexpr const char* kPlayerLeaveFullscreenLabel = "SAIR DA TELA CHEIA";
inline constexpr const char* kPlayerNoOutputNote = "sem saída de som no PC";
inline constexpr const char* kPlayerSilentNote = "clipe sem som";
inline constexpr float kPlayerDefaultVolume = 0.8f;

// The App's fields of the player.
struct PlayerHost {
  std::optional<ClipPlayer> clip_player_slot;
  std::shared_ptr<PlayerFrameSlot> player_frame_slot = std::make_shared<PlayerFrameSlot>();
  std::optional<float> player_volume;  // unset: 0.8
  bool player_muted = false;
  bool player_fullscreen = false;
  double player_opened_at = 0;  // frame time of the last pointer movement (or of the opening)
  double player_seek_target = 0, player_seek_at = 0;  // the last seek made by dragging
};

// The volume a new player gets: 0 while muted, else the stored one (0.8 unset).
float player_open_volume(const PlayerHost& host);

struct OverlayLayout {
  Rect overlay, video;
};
OverlayLayout overlay_layout(bool fullscreen);

// The largest rectangle of the picture's aspect (at least 0.1) inside the video area, centred.
Rect picture_rect(const Rect& video, std::uint32_t width, std::uint32_t height);

// The controls show, except in fullscreen while playing, where they show for
// 2.5 s after the pointer last moved.
bool player_controls_visible(bool fullscreen, bool playing, double now, double opened_at);

// In place of the picture: the loader's status with 1 to 3 dots turning
// every 0.5 s, or the error in its sentence.
std::string player_status_text(const PlayerStatusView& status, double now);

// The note line: "{note}  ·  {attribution}", or the attribution alone.
std::string player_note_line(const ClipPlayer& p);

struct TopLine {
  ImVec2 title, note;
  float close_x, external_x, y;
  float note_width;  // one line at most, cut with "…"
};
// close_w, external_w: each button's label width + 28.
TopLine player_top_line(const Rect& overlay, float close_w, float external_w);

struct ControlBar {
  float m = 0;  // centre line
  Rect catcher;  // "player-bar"
  Rect play;
  ImVec2 play_icon;  // the icon's centre
  ImVec2 time;       // anchored left, vertically centred
  float fullscreen_x = 0, fullscreen_y = 0;
  float speaker_x = 0;  // l: where the speaker drawing starts
  Rect mute_catcher;
  Rect slider, volume_catcher;
  float seek_a = 0, seek_b = 0;
  Rect seek_track, seek_catcher;
};
// fullscreen_w: the fullscreen button's label width + 28; time_w: the width
// of "00:00 / 00:00" in the time's face.
ControlBar player_control_bar(const Rect& overlay, float fullscreen_w, float time_w);

// The seek bar's progress end for the position.
float seek_progress_x(const ControlBar& bar, double position, double duration);
// The clip time under the pointer's x on the seek bar.
double seek_time_at(const ControlBar& bar, float x, double duration);
// The volume under the pointer's x on the slider.
float volume_at(const ControlBar& bar, float x);

// The click on the picture (or Space, or the play button): toggles play, or
// while a picture is awaited, whether play resumes with it. A click that
// completes a double click also switches fullscreen first.
void player_click_picture(ClipPlayer& p, PlayerHost& host, bool double_click);
// The speaker (or M): flips the mute; the player's gain becomes the stored
// volume when it was muted, else 0.
void player_toggle_mute(ClipPlayer& p, PlayerHost& host);
// The slider: stores the volume, unmutes, and sets the player's gain.
void player_set_volume(ClipPlayer& p, PlayerHost& host, float volume);
// The seek bar, clicked or dragged to target: seeks on the click, on the
// release, and while dragging at most every 60 ms and only when the target
// moved by more than 0.05 s.
void player_seek_drag(ClipPlayer& p, PlayerHost& host, double target, double now, bool clicked, bool released);

// Keys pressed this frame (repeats count).
struct PlayerKeys {
  bool space = false, left = false, right = false, f = false, m = false, escape = false;
};
// Acts on them; true when the player is to close (Escape outside fullscreen).
bool player_handle_keys(ClipPlayer& p, PlayerHost& host, const PlayerKeys& keys);

}  // namespace tl
