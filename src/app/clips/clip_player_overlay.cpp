// One frame of the player, in this order:
//   out of the slot     take the player out of its slot; off the clips page it closes
//   player step         the player's own step (take the loaded clip over, the due picture)
//   backdrop            layout, backdrop, pointer activity, the black video area
//   picture             picture or status
//   controls            the title line and the control bar, unless hidden in fullscreen
//   picture catcher     click: play, double: fullscreen; under the controls
//   keys and slot       keys, then the player goes back into its slot or closes
// What each part means sits in player_overlay_plan; this file paints it.
#include "app/clips/clip_player_overlay.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/gui.h"
#include "app/frame/input_catcher.h"
#include "app/clips/player_overlay_plan.h"
#include "core/paths.h"
#include "gfx/painter.h"
#include "gfx/shapes.h"
#include "gfx/text.h"
#include "gfx/widgets.h"
#include "platform/shell.h"

namespace tl {

namespace {

constexpr Color kBlack = rgb(0x000000);

// Text sizes: the file name, the note under it, the loader's status or
// error in the picture's place, the time and the time under the pointer.
constexpr float kTitleSize = 14.08f, kNoteSize = 10.24f, kStatusSize = 14.4f;
constexpr float kTimeSize = 12.16f, kSeekTimeSize = 11.52f;
constexpr const char* kTimeSample = "00:00 / 00:00";  // the time's width, whatever it shows
// An error wraps 30 inside each side of the picture, never narrower than 20.
constexpr float kErrorMargin = 30, kErrorMinWrap = 20;

// Fullscreen, the title line and the control bar lie on shades over the
// picture: 70 high at the top, 90 at the bottom.
constexpr float kTopShade = 70, kBottomShade = 90;
constexpr Color kTopShadeColour{0, 0, 0, 190}, kBottomShadeColour{0, 0, 0, 200}, kClear{0, 0, 0, 0};

// The control bar's figures from its centre line m: the play button's
// outline, its pause bars either side of the icon's centre, its triangle
// from the overlay's left edge; the seek knob; the time over the pointer.
struct BarFigures {
  float play_outline = 2, play_hover = 0.15f;
  float pause_dx = 4.5f, pause_half_w = 2, pause_half_h = 6.5f;
  float triangle_left = 28, triangle_tip = 41, triangle_half = 8;
  float knob_half_w = 4, knob_half_h = 9;
  float seek_time_rise = 12;
};
constexpr BarFigures kBar;

// The speaker from its left edge l and the bar's centre line: a body and
// its cone, then a cross when muted, else one arc of 9 points (two above
// half volume).
struct SpeakerFigure {
  float body_w = 5, half = 3.5f;  // the body's half height, and the cone's at its narrow end
  float cone_from = 4, cone_to = 10, cone_half = 8.5f;
  float cross_from = 12.5f, cross_to = 19.5f, cross_w = 2;
  float arc_x = 11, near_r = 5, far_r = 9, far_above = 0.5f, arc_w = 1.6f;
  int arc_points = 9;
  float arc_from = -0.8f, arc_step = 0.2f;  // radians
};
constexpr SpeakerFigure kSpeaker;

// Repaint intervals, seconds: the status's turning dots, and the moment
// the controls of a fullscreen clip that plays may hide.
constexpr double kStatusRepaint = 0.1, kHideCheck = 0.5;

// A stroked polyline through the points, w wide.
void stroke(const Painter& p, const std::vector<ImVec2>& points, Color c, float w) {
  Painter::Draw d(p);
  d->AddPolyline(points.data(), int(points.size()), p.tint(c).packed(), ImDrawFlags_None, w);
}

void paint_speaker(const Painter& p, float l, float m, float gain, Color c) {
  const SpeakerFigure& k = kSpeaker;
  paint_rect(p, {{l, m - k.half}, {l + k.body_w, m + k.half}}, c);
  paint_polyline(p,
                 {{l + k.cone_from, m - k.half},
                  {l + k.cone_to, m - k.cone_half},
                  {l + k.cone_to, m + k.cone_half},
                  {l + k.cone_from, m + k.half}},
                 c);
  if (gain <= 0) {
    stroke(p, {{l + k.cross_from, m - k.half}, {l + k.cross_to, m + k.half}}, c, k.cross_w);
    stroke(p, {{l + k.cross_from, m + k.half}, {l + k.cross_to, m - k.half}}, c, k.cross_w);
    return;
  }
  auto arc = [&](float radius) {
    std::vector<ImVec2> pts;
    for (int i = 0; i < k.arc_points; ++i) {
      float a = k.arc_from + k.arc_step * float(i);
      pts.push_back({l + k.arc_x + radius * std::cos(a), m + radius * std::sin(a)});
    }
    stroke(p, pts, c, k.arc_w);
  };
  arc(k.near_r);
  if (gain > k.far_above) arc(k.far_r);
}

PlayerKeys keys_of_frame() {
  auto pressed = [](int key) { return ImGui::IsKeyPressed(key, true); };
  PlayerKeys k;
  k.space = pressed(ImGui::GetKeyIndex(ImGuiKey_Space));
  k.left = pressed(ImGui::GetKeyIndex(ImGuiKey_LeftArrow));
  k.right = pressed(ImGui::GetKeyIndex(ImGuiKey_RightArrow));
  k.escape = pressed(ImGui::GetKeyIndex(ImGuiKey_Escape));
  // The window's keyboard indices are the letters' own codes.
  k.f = pressed('F');
  k.m = pressed('M');
  return k;
}

}  // namespace

void clip_player_overlay(App& app, Gui& gui, const Theme& theme, double now) {
  PlayerHost& host = app.clips.player;
  // Out of the slot; off the clips page it closes.
  if (!host.clip_player_slot) {
    app.clips.player_open = false;
    return;
  }
  ClipPlayer player = std::move(*host.clip_player_slot);
  host.clip_player_slot.reset();
  if (app.page != Page::clips) {
    close_clip_player(player);
    app.clips.player_open = false;
    return;
  }

  // Player step.
  if (auto step = player_step(player); step.repaint_after) gui.request_repaint_after(*step.repaint_after);

  // The overlay takes every point it covers from the layers below.
  const bool fullscreen = host.player_fullscreen;
  const OverlayLayout layout = overlay_layout(fullscreen);
  Canvas& canvas = *app.canvas;
  canvas.claim_input(Layer::foreground, layout.overlay);
  const Painter p = canvas.painter(Layer::foreground).with_clip(layout.overlay);
  ImGuiContext& ui = *ImGui::GetCurrentContext();
  Typesetter& type = p.type();
  const float L = layout.overlay.min.x;
  if (fullscreen) {
    paint_rect(p, layout.overlay, kBlack);
  } else {
    paint_rect(p, layout.overlay, theme.panel_dark);
    paint_rect_inner_outline(p, layout.overlay, 1, theme.line);
  }

  // Pointer activity keeps the controls shown.
  const ImGuiIO& io = ImGui::GetIO();
  if (io.MouseDelta.x != 0 || io.MouseDelta.y != 0) host.player_opened_at = now;
  const bool controls = player_controls_visible(fullscreen, player.playing, now, host.player_opened_at);
  const bool began_fullscreen_visible = fullscreen && controls && player.playing;

  // Picture: the black video area, then the picture or its status.
  paint_rect(p, layout.video, kBlack);
  const Rect pic = picture_rect(layout.video, player.width, player.height);
  if (auto status = clip_player_status(player)) {
    const std::string text = player_status_text(*status, now);
    const Color color = status->is_error ? kTextColor : theme.muted;
    const float wrap = status->is_error ? std::max(pic.width() - 2 * kErrorMargin, kErrorMinWrap) : kNoWrap;
    auto galley = type.layout(text_job(text, TextWeight::w700, kStatusSize, color, 0, wrap));
    const ImVec2 c = pic.center();
    paint_galley(p, {c.x - galley->size.x / 2, c.y - galley->size.y / 2}, *galley);
    if (!status->is_error) gui.request_repaint_after(kStatusRepaint);
  } else if (player.frame_slot && slot_has_frame(*player.frame_slot)) {
    Painter::Draw d(p);
    add_clip_frame_paint(d.list(), *player.frame_slot, pic.min.x, pic.min.y, pic.max.x, pic.max.y);
  }

  bool close = false;
  if (controls) {
    // Controls: the title line.
    if (fullscreen) {
      const GradientStop top[] = {{0, kTopShadeColour}, {1, kClear}};
      const Rect& o = layout.overlay;
      paint_gradient_rect(p, {o.min, {o.max.x, o.min.y + kTopShade}}, true, top);
    }
    // Controls: the close button.
    const float close_w = button_w(p, kPlayerCloseLabel);
    const float ext_w = button_w(p, kPlayerExternalLabel);
    const TopLine top = player_top_line(layout.overlay, close_w, ext_w);
    paint_text(p, top.title, {Anchor::left, Anchor::top}, exact_path_text(player.path.filename()).value_or(""),
               TextWeight::w800, kTitleSize, kTextColor, 0);
    if (id_button(ui, p, "player-close", {top.close_x, top.y}, kPlayerCloseLabel, theme.line, theme.accent_live,
                  false))
      close = true;
    if (id_button(ui, p, "player-ext", {top.external_x, top.y}, kPlayerExternalLabel, theme.line, theme.accent_live,
                  false)) {
      open_in_explorer(path_text(player.path));
      toggle_play(player, false);
    }
    // Controls: the note line.
    auto note = type.layout(text_job(player_note_line(player), TextWeight::w600, kNoteSize, theme.muted, 0,
                                     std::max(top.note_width, 1.0f), std::nullopt, 1));
    paint_galley(p, top.note, *note);

    // Controls: the fullscreen button.
    const std::string_view full_label = fullscreen ? kPlayerLeaveFullscreenLabel : kPlayerFullscreenLabel;
    const float time_w = text_width(type, kTimeSample, TextWeight::w800, kTimeSize, 0);
    const ControlBar bar = player_control_bar(layout.overlay, button_w(p, full_label), time_w);
    const float m = bar.m;
    if (fullscreen) {
      const GradientStop bottom[] = {{0, kClear}, {1, kBottomShadeColour}};
      const Rect& o = layout.overlay;
      paint_gradient_rect(p, {{o.min.x, o.max.y - kBottomShade}, o.max}, true, bottom);
    }

    // Play button.
    CatchState play = catch_input(ui, p, "player-play", bar.play, true);
    const float h =
        canvas.animations().animate(ui_id("player-play-h"), play.hovered, kBar.play_hover, Easing::cubic_out, now);
    paint_rect_inner_outline(p, bar.play, kBar.play_outline, mix_rgba(theme.line, theme.accent_live, h));
    const ImVec2 ic = bar.play_icon;
    if (player.playing) {
      for (float dx : {-kBar.pause_dx, kBar.pause_dx})
        paint_rect(p, {{ic.x + dx - kBar.pause_half_w, ic.y - kBar.pause_half_h},
                       {ic.x + dx + kBar.pause_half_w, ic.y + kBar.pause_half_h}},
                   kTextColor);
    } else {
      const float tx = L + kBar.triangle_left;
      paint_triangle(p, {tx, m - kBar.triangle_half}, {tx, m + kBar.triangle_half}, {L + kBar.triangle_tip, m},
                     kTextColor);
    }
    if (play.pressed && player.started()) player_click_picture(player, host, false);

    // Time.
    const std::string time =
        format_min_sec(std::floor(clip_position(player))) + " / " + format_min_sec(player.duration);
    paint_text(p, bar.time, {Anchor::left, Anchor::vcenter}, time, TextWeight::w800, kTimeSize, kTextColor, 0);

    // Fullscreen button.
    if (id_button(ui, p, "player-full", {bar.fullscreen_x, bar.fullscreen_y}, full_label, theme.line,
                  theme.accent_live, false))
      host.player_fullscreen = !host.player_fullscreen;

    // Volume: speaker, mute catcher, slider.
    const float v = host.player_volume.value_or(kPlayerDefaultVolume);
    const float e = host.player_muted ? 0.0f : v;
    paint_speaker(p, bar.speaker_x, m, e, e > 0 ? kTextColor : theme.muted);
    if (catch_input(ui, p, "player-mute", bar.mute_catcher, true).pressed) player_toggle_mute(player, host);
    paint_rect(p, bar.slider, theme.bg_deep);
    paint_rect(p, {bar.slider.min, {bar.slider.min.x + e * bar.slider.width(), bar.slider.max.y}}, theme.accent_live);
    paint_rect_inner_outline(p, bar.slider, 1, theme.line);
    if (CatchState vol = catch_input(ui, p, "player-vol", bar.volume_catcher, true); vol.pressed || vol.held)
      player_set_volume(player, host, volume_at(bar, vol.pointer.x));

    // Seek bar.
    CatchState seek = catch_input(ui, p, "player-seek", bar.seek_catcher, true);
    if (player.started() && (seek.pressed || seek.held || seek.released)) {
      const double target = seek_time_at(bar, seek.pointer.x, player.duration);
      player_seek_drag(player, host, target, now, seek.pressed, seek.released);
    }
    const float k = seek_progress_x(bar, player.position, player.duration);
    paint_rect(p, bar.seek_track, theme.bg_deep);
    paint_rect(p, {bar.seek_track.min, {k, bar.seek_track.max.y}}, theme.accent_live);
    paint_rect(p, {{k - kBar.knob_half_w, m - kBar.knob_half_h}, {k + kBar.knob_half_w, m + kBar.knob_half_h}},
               seek.hovered || seek.held ? kTextColor : theme.accent_live);
    if (seek.hovered) {
      const std::string under = format_min_sec(seek_time_at(bar, seek.pointer.x, player.duration));
      paint_text(p, {seek.pointer.x, m - kBar.seek_time_rise}, {Anchor::hcenter, Anchor::bottom}, under,
                 TextWeight::w800, kSeekTimeSize, kTextColor, 0);
    }
  }

  // The picture's catcher and the catchers under the controls. Dear ImGui gives the pointer to
  // the first area that takes it in a frame, so these come after the
  // controls they lie under: the bar, the picture (the whole window in
  // fullscreen), then the backdrop that keeps it from the page.
  if (controls) (void)catch_input(ui, p, "player-bar", player_control_bar(layout.overlay, 0, 0).catcher, false);
  if (CatchState c = catch_input(ui, p, "player-pic", layout.video, false); c.pressed && player.started())
    player_click_picture(player, host, c.double_click);
  (void)catch_input(ui, p, "player-under", layout.overlay, false);

  // Keys.
  if (player_handle_keys(player, host, keys_of_frame())) close = true;
  if (began_fullscreen_visible) gui.request_repaint_after(kHideCheck);

  // Back into the slot, or closed.
  if (close) {
    host.player_fullscreen = false;
    close_clip_player(player);
    app.clips.player_open = false;
    return;
  }
  if (host.clip_player_slot) close_clip_player(*host.clip_player_slot);
  host.clip_player_slot = std::move(player);
  app.clips.player_open = true;
}

}  // namespace tl
