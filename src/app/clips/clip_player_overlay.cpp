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

constexpr float kLabelSize = 12.16f, kLabelSpacing = 0.61f;
constexpr Color kBlack = rgb(0x000000);

float button_width(Typesetter& type, std::string_view label) {
  return text_width(type, label, TextWeight::w800, kLabelSize, kLabelSpacing) + 28;
}

// A stroked polyline through the points, w wide.
void stroke(const Painter& p, const std::vector<ImVec2>& points, Color c, float w) {
  Painter::Draw d(p);
  d->AddPolyline(points.data(), int(points.size()), p.tint(c).packed(), ImDrawFlags_None, w);
}

void paint_speaker(const Painter& p, float l, float m, float gain, Color c) {
  paint_rect(p, {{l, m - 3.5f}, {l + 5, m + 3.5f}}, c);
  paint_polyline(p, {{l + 4, m - 3.5f}, {l + 10, m - 8.5f}, {l + 10, m + 8.5f}, {l + 4, m + 3.5f}}, c);
  if (gain <= 0) {
    stroke(p, {{l + 12.5f, m - 3.5f}, {l + 19.5f, m + 3.5f}}, c, 2);
    stroke(p, {{l + 12.5f, m + 3.5f}, {l + 19.5f, m - 3.5f}}, c, 2);
    return;
  }
  auto arc = [&](float radius) {
    std::vector<ImVec2> pts;
    for (int i = 0; i < 9; ++i) {
      float a = -0.8f + 0.2f * float(i);
      pts.push_back({l + 11 + radius * std::cos(a), m + radius * std::sin(a)});
    }
    stroke(p, pts, c, 1.6f);
  };
  arc(5);
  if (gain > 0.5f) arc(9);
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
    const float wrap = status->is_error ? std::max(pic.width() - 60, 20.0f) : kNoWrap;
    auto galley = type.layout(text_job(text, TextWeight::w700, 14.4f, color, 0, wrap));
    const ImVec2 c = pic.center();
    paint_galley(p, {c.x - galley->size.x / 2, c.y - galley->size.y / 2}, *galley);
    if (!status->is_error) gui.request_repaint_after(0.1);
  } else if (player.frame_slot && slot_has_frame(*player.frame_slot)) {
    Painter::Draw d(p);
    add_clip_frame_paint(d.list(), *player.frame_slot, pic.min.x, pic.min.y, pic.max.x, pic.max.y);
  }

  bool close = false;
  if (controls) {
    // Controls: the title line.
    if (fullscreen) {
      const GradientStop top[] = {{0, Color{0, 0, 0, 190}}, {1, Color{0, 0, 0, 0}}};
      paint_gradient_rect(p, {{0, 0}, {1060, 70}}, true, top);
    }
    // Controls: the close button.
    const float close_w = button_width(type, kPlayerCloseLabel);
    const float ext_w = button_width(type, kPlayerExternalLabel);
    const TopLine top = player_top_line(layout.overlay, close_w, ext_w);
    paint_text(p, top.title, {Anchor::left, Anchor::top}, exact_path_text(player.path.filename()).value_or(""), TextWeight::w800, 14.08f,
               kTextColor, 0);
    if (id_button(ui, p, "player-close", {top.close_x, top.y}, kPlayerCloseLabel, theme.line, theme.accent_live,
                  false))
      close = true;
    if (id_button(ui, p, "player-ext", {top.external_x, top.y}, kPlayerExternalLabel, theme.line, theme.accent_live,
                  false)) {
      open_in_explorer(path_text(player.path));
      toggle_play(player, false);
    }
    // Controls: the note line.
    auto note = type.layout(text_job(player_note_line(player), TextWeight::w600, 10.24f, theme.muted, 0,
                                     std::max(top.note_width, 1.0f), std::nullopt, 1));
    paint_galley(p, top.note, *note);

    // Controls: the fullscreen button.
    const std::string_view full_label = fullscreen ? kPlayerLeaveFullscreenLabel : kPlayerFullscreenLabel;
    const float time_w = text_width(type, "00:00 / 00:00", TextWeight::w800, 12.16f, 0);
    const ControlBar bar = player_control_bar(layout.overlay, button_width(type, full_label), time_w);
    const float m = bar.m;
    if (fullscreen) {
      const GradientStop bottom[] = {{0, Color{0, 0, 0, 0}}, {1, Color{0, 0, 0, 200}}};
      paint_gradient_rect(p, {{0, 610}, {1060, 700}}, true, bottom);
    }

    // Play button.
    CatchState play = catch_input(ui, p, "player-play", bar.play, true);
    const float h = canvas.animations().animate(ui_id("player-play-h"), play.hovered, 0.15f, Easing::cubic_out, now);
    paint_rect_inner_outline(p, bar.play, 2, mix_rgba(theme.line, theme.accent_live, h));
    const ImVec2 ic = bar.play_icon;
    if (player.playing) {
      paint_rect(p, {{ic.x - 4.5f - 2, ic.y - 6.5f}, {ic.x - 4.5f + 2, ic.y + 6.5f}}, kTextColor);
      paint_rect(p, {{ic.x + 4.5f - 2, ic.y - 6.5f}, {ic.x + 4.5f + 2, ic.y + 6.5f}}, kTextColor);
    } else {
      paint_triangle(p, {L + 28, m - 8}, {L + 28, m + 8}, {L + 41, m}, kTextColor);
    }
    if (play.pressed && player.started()) player_click_picture(player, host, false);

    // Time.
    const std::string time =
        format_min_sec(std::floor(clip_position(player))) + " / " + format_min_sec(player.duration);
    paint_text(p, bar.time, {Anchor::left, Anchor::vcenter}, time, TextWeight::w800, 12.16f, kTextColor, 0);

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
    paint_rect(p, {{k - 4, m - 9}, {k + 4, m + 9}}, seek.hovered || seek.held ? kTextColor : theme.accent_live);
    if (seek.hovered) {
      const std::string under = format_min_sec(seek_time_at(bar, seek.pointer.x, player.duration));
      paint_text(p, {seek.pointer.x, m - 12}, {Anchor::hcenter, Anchor::bottom}, under, TextWeight::w800, 11.52f,
                 kTextColor, 0);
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
  if (began_fullscreen_visible) gui.request_repaint_after(0.5);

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
