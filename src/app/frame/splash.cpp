/*
 * Runs the start-up splash as a small state machine and paints its result. splash_step turns the
 * clock and the start-up state into opacity, entrance, glint and progress; what lasts between
 * frames is the first-frame time, the leave time and the finished flag. draw_splash steps it once
 * a frame, passes a slow start on to app.notice and paints. Once no_splash is set both return
 * early, so the splash does not come back.
 */
#include "app/frame/splash.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/app.h"
#include "gfx/painter.h"
#include "gfx/shapes.h"
#include "gfx/text.h"

namespace tl {

namespace {

constexpr double kStay = 0.5, kStayReduced = 0.15, kGiveUp = 2.5;
constexpr double kFadeOut = 0.28, kFadeOutReduced = 0.12;
const ImVec2 kLogoCentre{530, 306};
constexpr float kLogoSize = 120;
const Rect kWindow{{0, 0}, {1060, 700}};

float clamp01(double v) { return float(std::clamp(v, 0.0, 1.0)); }

std::string_view status_text(const SplashInput& in, double d) {
  if (in.startup_done) return "Pronto";
  // Tested before the phase, so after 1.2 s the phase texts no longer show, whatever the start-up
  // is doing.
  if (d > 1.2) return "Quase lá…";
  switch (in.startup_phase) {
    case 0: return "Carregando os patches";
    case 1: return "Procurando o jogo";
    case 2: return "Conferindo o arquivo do jogo";
    default: return "Abrindo";
  }
}

// One layer of the logo over r, at the drawn width's pixel size.
void paint_mark_layer(const Painter& p, const MarkImage& mark, bool gold, const Rect& r, Color tint) {
  if (mark.sizes.empty()) return;
  const float px = std::max(ImGui::GetIO().DisplayFramebufferScale.x, 1.0f);
  const std::size_t i = pick_image_size(mark.sizes, r.width() * px);
  paint_clipped_texture(p, gold ? mark.gold[i] : mark.colour[i], r, {{0, 0}, {1, 1}}, tint, {});
}

}  // namespace

SplashFrame splash_step(SplashState& st, const SplashInput& in) {
  SplashFrame f;
  if (st.no_splash) return f;
  if (!st.splash_shown_at) st.splash_shown_at = in.now;
  const double d = in.now - *st.splash_shown_at;

  if (!st.splash_leave_at) {
    // The leave time is set once, so still_checking is true in a single frame and a start-up that
    // ends during the fade does not restart it.
    if (in.startup_done ? d >= (in.reduced ? kStayReduced : kStay) : d > kGiveUp) {
      st.splash_leave_at = in.now;
      f.still_checking = !in.startup_done;
    }
  }
  const double fade = in.reduced ? kFadeOutReduced : kFadeOut;
  // In normal motion, 0.07 s after leaving gives 1 - 0.07 / 0.28 = 0.75, which still blocks input;
  // at 0.21 s it is 0.25 and clicks reach the page.
  f.opacity = st.splash_leave_at ? 1 - clamp01((in.now - *st.splash_leave_at) / fade) : 1;
  if (f.opacity <= 0) {
    st.no_splash = true;
    return f;
  }
  f.drawn = true;
  f.entrance = in.reduced ? 1 : 1 - float(std::pow(1 - clamp01(d / 0.36), 3));
  // Half a sine wave: nothing at 0.18 s, the peak at 0.33 s, nothing again from 0.48 s.
  f.glint = in.reduced ? 0 : float(std::sin(std::numbers::pi * clamp01((d - 0.18) / 0.3)));
  // Phases 0, 1 and 2 aim at the middle of their third: about 0.17, 0.5 and 0.83.
  f.progress_target = in.startup_done ? 1 : float((double(in.startup_phase) + 0.5) / 3);
  f.status = status_text(in, d);
  f.blocks_input = f.opacity > 0.5f;
  return f;
}

void draw_splash(App& app, Gui& gui, const Theme& theme, double now) {
  if (app.splash.no_splash) return;
  const SplashFrame f = splash_step(app.splash, {now, app.snapshot.startup_done, app.splash.reduced_motion->load(),
                                                 app.snapshot.startup_phase});
  if (f.still_checking) app.notice = std::string(kSplashStillChecking);
  gui.request_repaint_after(0);  // every frame while it shows, and once more when it is gone
  if (!f.drawn) return;

  Canvas& canvas = *app.canvas;
  const Painter p = canvas.painter(Layer::top);
  const float o = f.opacity, oe = f.opacity * f.entrance;
  paint_rect(p, kWindow, fade_color(theme.bg, o));
  if (f.blocks_input) canvas.claim_input(Layer::top, kWindow);

  const float s = (0.94f + 0.06f * f.entrance) * kLogoSize;
  const Rect logo{{kLogoCentre.x - s / 2, kLogoCentre.y - s / 2}, {kLogoCentre.x + s / 2, kLogoCentre.y + s / 2}};
  paint_mark_layer(p, app.mark, false, logo, fade_color(theme.accent_live, oe));
  const float k = 1 + 0.45f * f.glint;
  // The gold layer grows by up to 45 % around this point near the logo's top right, which stays
  // put while the edges move away from it.
  const ImVec2 pivot{logo.min.x + 0.898f * s, logo.min.y + 0.142f * s};
  const Rect gold{{pivot.x + (logo.min.x - pivot.x) * k, pivot.y + (logo.min.y - pivot.y) * k},
                  {pivot.x + (logo.max.x - pivot.x) * k, pivot.y + (logo.max.y - pivot.y) * k}};
  const Color gold_tint = fade_color(mix_rgba(kLogoGold, rgb(0xFFFFFF), 0.55f * f.glint), oe);
  paint_mark_layer(p, app.mark, true, f.glint > 0.01f ? gold : logo, gold_tint);

  const float b = logo.max.y;
  paint_text(p, {530, b + 14}, {Anchor::hcenter, Anchor::top}, "TAMBERLUNE", TextWeight::disp, 24,
             fade_color(kTextColor, oe), 0.6f);
  const float v = canvas.animations().approach(ui_id("splash-prog"), f.progress_target, 0.2f, now);
  paint_rect(p, {{420, b + 64.5f}, {640, b + 67.5f}}, fade_color(theme.line, o));
  paint_rect(p, {{420, b + 64.5f}, {420 + 220 * v, b + 67.5f}}, fade_color(theme.accent_live, o));
  paint_text(p, {530, b + 79.5f}, {Anchor::hcenter, Anchor::top}, f.status, TextWeight::w700, 12,
             fade_color(theme.muted, o), 0);
}

}  // namespace tl
