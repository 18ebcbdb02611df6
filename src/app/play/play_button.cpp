#include "app/play/play_button.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "app/app.h"
#include "app/gui.h"
#include "app/frame/page_area.h"
#include "app/report/report_handoff.h"
#include "gfx/art.h"
#include "gfx/painter.h"
#include "gfx/shapes.h"
#include "gfx/text.h"
#include "gfx/widgets.h"
#include "report/auto_report.h"

namespace tl {

namespace {

namespace pb = play_button;

constexpr const char* kWaiting = "Esperando o jogo abrir…";
constexpr float kLabelSize = 25.6f, kLabelSpacing = 1.02f;
constexpr float kProgressSeconds = 0.35f;
// Where the bar stands while the game is awaited; a running step shows 0.6
// of its own share of the bar.
constexpr float kWaitingTarget = 0.94f;
constexpr double kStepShare = 0.6;

// The button's geometry, from its box in play_button.h: it rises 2 when
// hovered and sinks 2 when pressed, over a drop shadow 6 below (8 hovered,
// 3 pressed); its label centred, 1 below the middle, its shade 2 under that.
struct ButtonLayout {
  float label_x = (pb::kLeft + pb::kRight) / 2;
  float lift = 2, press = 2;
  float drop = 6, hover_drop = 2, pressed_drop = 3;
  float glow_y = 16, glow_blur = 30, glow_spread = 14;
  float label_drop = 1, shade_drop = 3;
  float outline = 2;  // the progress outline, 1 inside the box
  float portrait_scale = 1.9f;  // the portrait's height, in button heights
  float portrait_rise = 0.58f;   // the share of it above the button's top
};
constexpr ButtonLayout kButton;
constexpr float kHoverSeconds = 0.18f;

// The progress stripes: 14 wide every 28, moving one pitch each 0.6 s.
constexpr double kStripeSeconds = 0.6;
constexpr float kStripePitch = 28, kStripeWidth = 14;

// The step marks and the status line under the button, at the options
// column's left.
struct StatusLayout {
  float left = 758, mark_w = 14, mark_pitch = 18, mark_top = 668, mark_bottom = 672;
  float line_y = 678, line_wrap = 280, line_size = 12.48f;
};
constexpr StatusLayout kStatus;

constexpr Color kDropShade{0, 0, 0, 0x66}, kLabelShade{0, 0, 0, 0x73};
constexpr Color kStripe = level(0x24);
constexpr float kDarkAlpha = 71, kGlowAlpha = 89;  // the portrait's shade at rest, the label's glow when hovered

// "play-prog": eases linearly from where it stood toward a new target over
// 0.35 s. Window thread only, like the rest of the GUI's memory.
struct ProgressValue {
  float from = 0, to = 0, value = 0;
  double since = 0;
  float at(float target, double now) {
    if (target != to) {
      from = value;
      to = target;
      since = now;
    }
    const float k = std::clamp(float((now - since) / kProgressSeconds), 0.0f, 1.0f);
    value = from + (to - from) * k;
    return value;
  }
  void reset() { from = to = value = 0; }
};
ProgressValue& progress_value() {
  static ProgressValue v;
  return v;
}

ImVec2 slant(ImVec2 p, float cy) { return {p.x - (p.y - cy) * pb::kTan6, p.y}; }

void paint_label(const Painter& p, float cy, std::string_view text, Color color) {
  paint_text(p, {kButton.label_x, cy}, {Anchor::hcenter, Anchor::vcenter}, text, TextWeight::disp, kLabelSize, color,
             kLabelSpacing);
}

}  // namespace

PlayButtonView play_button_view(const std::optional<LaunchProgress>& launch) {
  PlayButtonView v;
  v.label = "JOGAR";
  if (!launch || !launch_in_progress(*launch)) return v;
  v.busy = true;
  const std::size_t n = launch->steps.size();
  const std::size_t last = n == 0 ? 0 : n - 1;
  const std::size_t current = std::min<std::uint64_t>(launch->step, last);
  const bool running = std::holds_alternative<LaunchProgress::GameRunning>(launch->stage);
  if (running) {
    v.label = "JOGANDO";
    v.status = launch->official ? "Jogo original aberto" : "Jogando · ao fechar, o original volta";
  } else {
    v.show_progress = true;
    v.label.clear();
    if (std::holds_alternative<LaunchProgress::WaitingForGame>(launch->stage)) {
      v.target = kWaitingTarget;
      v.status = kWaiting;
    } else {
      // A step index past the end keeps the bar inside the button.
      v.target = float(double(current) + kStepShare) / float(n == 0 ? 1 : n);
      if (n > 0) v.status = launch->steps[current];
    }
  }
  for (std::size_t i = 0; i < n; ++i) v.marks.push_back(running || i <= current);
  return v;
}

std::vector<ImVec2> play_button_shape(float x0, float x1, float top, float bottom) {
  const float cy = (top + bottom) / 2;
  return {slant({x0, top}, cy), slant({x1, top}, cy), slant({x1, bottom}, cy), slant({x0, bottom}, cy)};
}

std::vector<std::vector<ImVec2>> progress_stripes(double time, float fill, float h) {
  std::vector<std::vector<ImVec2>> out;
  if (fill <= 0) return out;
  const float shift = float(std::fmod(time, kStripeSeconds) / kStripeSeconds * double(kStripePitch));
  const ImVec2 box[] = {{0, 0}, {fill, 0}, {fill, h}, {0, h}};
  for (int k = 0;; ++k) {
    const float o = shift - kStripePitch - h + kStripePitch * float(k);
    if (o >= fill + kStripePitch) break;
    const ImVec2 stripe[] = {{o, 0}, {o + kStripeWidth, 0}, {o + kStripeWidth - h, h}, {o - h, h}};
    Polygon cut = clip_polygon(stripe, box);
    if (cut.size() >= 3) out.push_back(std::move(cut));
  }
  return out;
}

void take_finished_launch(App& app, Gui& gui, double now) {
  if (!app.snapshot.launch) return;
  if (auto* ended = std::get_if<LaunchProgress::Ended>(&app.snapshot.launch->stage)) {
    std::string note = ended->note;
    lock_work_state(app.work)->launch.reset();
    app.snapshot.launch.reset();
    if (!note.empty()) show_toast(app, now, note);
  } else if (auto* failed = std::get_if<LaunchProgress::Failed>(&app.snapshot.launch->stage)) {
    LaunchProgress::Failed f = *failed;
    {
      auto w = lock_work_state(app.work);
      w->launch.reset();
      w->modal_message = ModalMessage{"Não deu pra abrir o jogo", f.text};
    }
    // The dialog shows from this frame on, not only from the next exchange.
    app.snapshot.modal_message = ModalMessage{"Não deu pra abrir o jogo", f.text};
    maybe_send_auto_report(app.settings, app_engine_folders(app), f.text, f.reportable);
    app.snapshot.launch.reset();
    gui.repaint_handle().request();
  }
}

void draw_play_button(const App& app, ImGuiContext& ui, Gui& gui, const Painter& p, const Theme& theme, double now,
                      PlayActions& out) {
  const PlayButtonView v = play_button_view(app.snapshot.launch);
  Canvas& canvas = p.canvas();

  // Progress value.
  ProgressValue& prog = progress_value();
  float progress = 0;
  if (v.show_progress) {
    progress = prog.at(v.target, now);
    gui.request_repaint_after(0);
  } else {
    prog.reset();
  }

  // Interaction and hover.
  const Rect box{{pb::kLeft, pb::kTop}, {pb::kRight, pb::kTop + pb::kHeight}};
  const AreaHit hit = hit_area(ui, p, ui_id("play"), box);
  const float t =
      canvas.animations().animate(ui_id("play-h"), hit.hovered && !v.busy, kHoverSeconds, Easing::cubic_out, now);

  // Shape.
  const bool pressed = hit.held && !v.busy;
  const float top = pressed ? pb::kTop + kButton.press : pb::kTop - kButton.lift * t;
  const float bottom = top + pb::kHeight;
  const float cy = (top + bottom) / 2;
  const float h = bottom - top;
  const std::vector<ImVec2> body = play_button_shape(pb::kLeft, pb::kRight, top, bottom);

  // 5.1-5.3 Shadows and body.
  if (t > 0)
    paint_drop_shadow(p, {{pb::kLeft, top}, {pb::kRight, bottom}}, kButton.glow_y, kButton.glow_blur,
                      kButton.glow_spread, fade_color(theme.accent_live, 0.85f * t));
  const float drop = pressed ? kButton.pressed_drop : kButton.drop + kButton.hover_drop * t;
  paint_polyline(p, play_button_shape(pb::kLeft, pb::kRight, top + drop, bottom + drop), kDropShade);
  paint_polyline(p, body, v.show_progress ? theme.panel : scale_rgb(theme.accent_live, 1 + 0.06f * t));

  // The portrait, a dark silhouette that lights up on hover.
  if (!v.busy && app.portraits[0]) {
    const Portrait& art = *app.portraits[0];
    const float ph = kButton.portrait_scale * h;
    const float pw = art.height > 0 ? ph * art.width / art.height : 0;
    const float ptop = top - kButton.portrait_rise * ph;
    const float shift = -((ptop + ph / 2) - cy) * pb::kTan6;
    const Rect r{{page_area::kColumnRight + shift - pw, ptop}, {page_area::kColumnRight + shift, ptop + ph}};
    const std::uint8_t dark = std::uint8_t(std::clamp((1 - t) * kDarkAlpha, 0.0f, 255.0f));
    paint_clipped_texture(p, art.color, r, {{0, 0}, {1, 1}}, Color{0, 0, 0, dark}, body);
    if (t > 0) paint_glow_rect(p, art, r, false, t, 0, 0, t, body);
  }

  if (v.show_progress) {
    // Fill, stripes, outline and percentage.
    const float fill = (pb::kRight - pb::kLeft) * progress;
    paint_polyline(p, play_button_shape(pb::kLeft, pb::kLeft + fill, top, bottom), theme.accent_live);
    for (std::vector<ImVec2>& stripe : progress_stripes(now, fill, h)) {
      for (ImVec2& q : stripe) q = slant({q.x + pb::kLeft, q.y + top}, cy);
      paint_polyline(p, std::move(stripe), kStripe);
    }
    {
      const std::vector<ImVec2> outline = play_button_shape(pb::kLeft + 1, pb::kRight - 1, top + 1, bottom - 1);
      Painter::Draw draw(p);
      draw->AddPolyline(outline.data(), int(outline.size()), p.tint(theme.accent_live).packed(), ImDrawFlags_Closed,
                        kButton.outline);
    }
    const std::string percent = fmt::format("{}%", std::lround(100.0 * progress));
    paint_label(p, cy + kButton.shade_drop, percent, kLabelShade);
    paint_label(p, cy + kButton.label_drop, percent, kTextColor);
  } else {
    // The label, with a glow behind it while hovered.
    if (!v.busy && t > 0)
      paint_label(p, cy + kButton.shade_drop, v.label, level(std::uint8_t(std::clamp(kGlowAlpha * t, 0.0f, 255.0f))));
    paint_label(p, cy + kButton.label_drop, v.label, theme.on_accent);
  }

  // Step marks and the status line while a launch is under way.
  for (std::size_t i = 0; i < v.marks.size(); ++i) {
    const float x = kStatus.mark_pitch * float(i);
    paint_rect(p, {{kStatus.left + x, kStatus.mark_top}, {kStatus.left + kStatus.mark_w + x, kStatus.mark_bottom}},
               v.marks[i] ? theme.accent_live : theme.line);
  }
  if (!v.status.empty()) {
    auto galley = p.type().layout(
        text_job(v.status, TextWeight::w700, kStatus.line_size, kTextColor, 0, kStatus.line_wrap, std::nullopt, 1));
    if (!galley->rows.empty()) paint_galley(p, {kStatus.left, kStatus.line_y}, *galley);
  }

  // Click: nothing while busy or while a maintenance job runs.
  if (hit.clicked && !v.busy && !app.snapshot.maintenance_busy) out.push_back(play_action::Play{});
}

}  // namespace tl
