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
  paint_text(p, {898, cy}, {Anchor::hcenter, Anchor::vcenter}, text, TextWeight::disp, kLabelSize, color,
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
      v.target = 0.94f;
      v.status = kWaiting;
    } else {
      // A step index past the end keeps the bar inside the button.
      v.target = float(double(current) + 0.6) / float(n == 0 ? 1 : n);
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
  const float shift = float(std::fmod(time, 0.6) / 0.6 * 28.0);
  const ImVec2 box[] = {{0, 0}, {fill, 0}, {fill, h}, {0, h}};
  for (int k = 0;; ++k) {
    const float o = shift - 28 - h + 28.0f * float(k);
    if (o >= fill + 28) break;
    const ImVec2 stripe[] = {{o, 0}, {o + 14, 0}, {o + 14 - h, h}, {o - h, h}};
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
  const float t = canvas.animations().animate(ui_id("play-h"), hit.hovered && !v.busy, 0.18f, Easing::cubic_out, now);

  // Shape.
  const bool pressed = hit.held && !v.busy;
  const float top = pressed ? pb::kTop + 2 : pb::kTop - 2 * t;
  const float bottom = top + pb::kHeight;
  const float cy = (top + bottom) / 2;
  const float h = bottom - top;
  const std::vector<ImVec2> body = play_button_shape(pb::kLeft, pb::kRight, top, bottom);

  // 5.1-5.3 Shadows and body.
  if (t > 0)
    paint_drop_shadow(p, {{pb::kLeft, top}, {pb::kRight, bottom}}, 16, 30, 14, fade_color(theme.accent_live, 0.85f * t));
  const float drop = pressed ? 3 : 6 + 2 * t;
  paint_polyline(p, play_button_shape(pb::kLeft, pb::kRight, top + drop, bottom + drop), Color{0, 0, 0, 0x66});
  paint_polyline(p, body, v.show_progress ? theme.panel : scale_rgb(theme.accent_live, 1 + 0.06f * t));

  // The portrait, a dark silhouette that lights up on hover.
  if (!v.busy && app.portraits[0]) {
    const Portrait& art = *app.portraits[0];
    const float ph = 1.9f * h;
    const float pw = art.height > 0 ? ph * art.width / art.height : 0;
    const float ptop = top - 0.58f * ph;
    const float shift = -((ptop + ph / 2) - cy) * pb::kTan6;
    const Rect r{{page_area::kColumnRight + shift - pw, ptop}, {page_area::kColumnRight + shift, ptop + ph}};
    const std::uint8_t dark = std::uint8_t(std::clamp((1 - t) * 71.0f, 0.0f, 255.0f));
    paint_clipped_texture(p, art.color, r, {{0, 0}, {1, 1}}, Color{0, 0, 0, dark}, body);
    if (t > 0) paint_glow_rect(p, art, r, false, t, 0, 0, t, body);
  }

  if (v.show_progress) {
    // Fill, stripes, outline and percentage.
    const float fill = (pb::kRight - pb::kLeft) * progress;
    paint_polyline(p, play_button_shape(pb::kLeft, pb::kLeft + fill, top, bottom), theme.accent_live);
    for (std::vector<ImVec2>& stripe : progress_stripes(now, fill, h)) {
      for (ImVec2& q : stripe) q = slant({q.x + pb::kLeft, q.y + top}, cy);
      paint_polyline(p, std::move(stripe), level(0x24));
    }
    {
      const std::vector<ImVec2> outline = play_button_shape(pb::kLeft + 1, pb::kRight - 1, top + 1, bottom - 1);
      Painter::Draw draw(p);
      draw->AddPolyline(outline.data(), int(outline.size()), p.tint(theme.accent_live).packed(), ImDrawFlags_Closed,
                        2.0f);
    }
    const std::string percent = fmt::format("{}%", std::lround(100.0 * progress));
    paint_label(p, cy + 3, percent, Color{0, 0, 0, 0x73});
    paint_label(p, cy + 1, percent, kTextColor);
  } else {
    // The label, with a glow behind it while hovered.
    if (!v.busy && t > 0) paint_label(p, cy + 3, v.label, level(std::uint8_t(std::clamp(89 * t, 0.0f, 255.0f))));
    paint_label(p, cy + 1, v.label, theme.on_accent);
  }

  // Step marks and the status line while a launch is under way.
  for (std::size_t i = 0; i < v.marks.size(); ++i)
    paint_rect(p, {{758 + 18.0f * float(i), 668}, {772 + 18.0f * float(i), 672}},
               v.marks[i] ? theme.accent_live : theme.line);
  if (!v.status.empty()) {
    auto galley = p.type().layout(text_job(v.status, TextWeight::w700, 12.48f, kTextColor, 0, 280, std::nullopt, 1));
    if (!galley->rows.empty()) paint_galley(p, {758, 678}, *galley);
  }

  // Click: nothing while busy or while a maintenance job runs.
  if (hit.clicked && !v.busy && !app.snapshot.maintenance_busy) out.push_back(play_action::Play{});
}

}  // namespace tl
