/*
 * Draws two views over a dimmed window, the news of a release and a licence text, and acts on how
 * they close. The draw calls move the scroll offsets but leave closing to apply_view_closes, which
 * takes their answers. The open release, the licence flag and both offsets live in app.views, and
 * both views scroll through its one smoothed wheel. Pure functions work out the panel size, the
 * scroll thumbs and the closing choice from plain values.
 */
#include "app/frame/whats_new.h"

#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/frame/licenses.h"
#include "app/frame/start_switches.h"
#include "dxvk/license.h"
#include "gfx/icons.h"
#include "gfx/painter.h"
#include "gfx/shapes.h"
#include "gfx/text.h"
#include "gfx/widgets.h"
#include "platform/env.h"

namespace tl {

namespace {

const Rect kWindow{{0, 0}, {1060, 700}};
constexpr Color kShadow{0, 0, 0, 160};
constexpr float kButtonSize = 12.16f, kButtonSpacing = 0.61f;

// What's-new view geometry: a 576-wide panel centred on y 350, at most 620
// high; the heading and the list's bullets at 418, the list's texts at 436.
constexpr float kViewLeft = 342, kViewRight = 918, kViewMiddle = 350, kViewMaxHeight = 620;
constexpr float kHeadingX = 418, kItemX = 436, kListLeft = 414, kListRight = 902;
// Both wraps end at x 894, in line with the buttons: 436 + 458 and 418 + 476.
constexpr float kItemWrap = 458, kTitleWrap = 476, kItemGap = 8;
constexpr float kListBarLeft = 906, kListBarRight = 909;
constexpr float kButtonsRight = 894;  // FECHAR's right edge, VER TUDO 10 left of it

// Licence view geometry.
const Rect kLicensePanel{{268, 90}, {992, 610}};
const Rect kLicenseArea{{292, 172}, {968, 534}};
const Rect kLicenseClip{{308, 184}, {952, 522}};
// The height of kLicenseClip, 522 − 184; the two must change together.
constexpr float kLicenseShown = 338;

// The dimmed window under a view that takes all the input.
Painter overlay(App& app) {
  Canvas& canvas = *app.canvas;
  const Painter p = canvas.painter(Layer::foreground);
  paint_rect(p, kWindow, kOverlayDim);
  canvas.claim_input(Layer::foreground, kWindow);
  return p;
}

void paint_panel(const Painter& p, const Rect& r, const Theme& theme) {
  paint_drop_shadow(p, r, 10, 30, 10, kShadow);
  paint_rect(p, r, theme.panel_dark);
  paint_rect_inner_outline(p, r, 2, theme.accent_live);
}

// No key repeat: holding Escape to close the licence view does not go on to close the what's-new
// view under it.
bool escape_pressed() { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false); }

// The wheel's smoothed points while the pointer is over r; the view's scroll moves by them.
float wheel_over(App& app, Gui& gui, const Painter& p, const Rect& r, double now) {
  // Notches count only over r, but take runs on every call, so a scroll already begun runs on
  // after the pointer leaves.
  if (p.hovered(r) && ImGui::GetIO().MouseWheel != 0) app.views.wheel.add_notches(ImGui::GetIO().MouseWheel);
  const float dy = app.views.wheel.take(now);
  if (dy != 0) gui.request_repaint_after(0);
  return dy;
}

// Depth first: a section's own items, then those of its subsections. The pointers lead into the
// release, so it must outlive them unchanged.
void collect_items(const std::vector<Section>& sections, std::vector<const std::string*>& out) {
  for (const Section& s : sections) {
    for (const std::string& item : s.items) out.push_back(&item);
    collect_items(s.subs, out);
  }
}

// Blank lines at the end of a licence would otherwise add to its laid-out height and so to the
// scroll range.
std::string_view trim_end(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

WhatsNewLayout whats_new_layout(float total, bool has_title, float title_height) {
  WhatsNewLayout l;
  // Without a title the list starts 66 below the panel's top and ends 72 above its bottom, hence
  // 138; a title adds its height and 10. A 20-point title gives el 168, so at most 452 of the list
  // shows; a total of 300 then makes the panel 468 high, y 116 to 584.
  l.el = has_title ? title_height + 148 : 138;
  l.visible = std::min(total, kViewMaxHeight - l.el);
  const float h = l.el + l.visible;
  l.panel = {{kViewLeft, kViewMiddle - h / 2}, {kViewRight, kViewMiddle + h / 2}};
  return l;
}

ListThumb whats_new_thumb(float y, float v, float total, float scroll) {
  ListThumb t;
  // The track is v − 8 high and the thumb takes the share v / total of it, at least 24. For v 452
  // and total 904 it is 222 high, and at the full scroll of 452 it starts at y + 222 and ends with
  // the track. total must not be 0; draw_whats_new asks only when total > v.
  t.height = std::max(v * (v - 8) / total, 24.0f);
  const float range = total - v;
  t.top = y + (range > 0 ? scroll / range : 0) * (v - 8 - t.height);
  return t;
}

WhatsNewClose whats_new_close_action(bool close_clicked, bool see_all_clicked, bool escape) {
  // VER TUDO wins when Escape arrives in the same frame, so the click still opens the news.
  if (see_all_clicked) return WhatsNewClose::see_all;
  if (close_clicked || escape) return WhatsNewClose::close;
  return WhatsNewClose::none;
}

void close_whats_new(App& app, WhatsNewClose how) {
  if (how == WhatsNewClose::none || !app.views.whats_new) return;
  // Copied because the reset destroys the release it is read from.
  const std::string version = app.views.whats_new->version;
  app.views.whats_new.reset();
  set_setting(app.settings, "news_seen", version);
  save_settings(app.settings);  // a file error is ignored: the view closes anyway
  if (version == first_new_release_version(*app.snapshot.changelog)) app.news_seen_current = true;
  if (how == WhatsNewClose::see_all) {
    app.page = Page::news;
    app.pending_scroll = 0;
  }
}

bool whats_new_waits(bool startup_done, bool no_splash_env) { return !startup_done && !no_splash_env; }

ListThumb license_thumb(float o, float scroll) {
  ListThumb t;
  // 118300 is 338 × 350, the shown height times the track's. An overflow of 338 gives a thumb of
  // 175, which at full scroll starts at 353 and ends at the track's foot, 528.
  t.height = std::max(118300 / (o + kLicenseShown), 30.0f);
  t.top = 178 + (350 - t.height) * (o > 0 ? scroll / o : 0);
  return t;
}

LicenseText license_text(Licence which) {
  // Static, since LicenseText holds only views: a local string would be gone by the time the
  // caller reads it.
  static const std::string port_title = "Licença do " + std::string(kEnginePortName);
  static const std::string port_sub = "MIT · " + std::string(kEnginePortWhere);
  static const std::string dxvk_sub = "zlib · " + std::string(kDxvkAddress);
  if (which == Licence::dxvk) return {"Licença do DXVK", dxvk_sub, kDxvkLicense};
  return {port_title, port_sub, kEnginePortLicense};
}

WhatsNewClose draw_whats_new(App& app, Gui& gui, const Theme& theme, double now) {
  if (!app.views.whats_new) return WhatsNewClose::none;
  // The release stays in app.views meanwhile, so the view can still appear on a later frame.
  if (whats_new_waits(app.snapshot.startup_done, env_is_set("TAMBERLUNE_NO_SPLASH"))) return WhatsNewClose::none;
  Canvas& canvas = *app.canvas;
  ImGuiContext& ui = *ImGui::GetCurrentContext();
  const Release& release = *app.views.whats_new;
  const Painter p = overlay(app);

  // Items and title, laid out first.
  std::vector<const std::string*> items;
  // The panel's height depends on the list's total, so the items are laid out before the panel is
  // painted.
  collect_items(release.sections, items);
  std::vector<std::shared_ptr<const Galley>> laid;
  float total = 0;
  for (const std::string* item : items) {
    laid.push_back(canvas.type().layout(markup_job(*item, 13.6f, theme.muted, theme.accent_live, kItemWrap, 19.0f)));
    total += laid.back()->size.y + kItemGap;
  }
  std::shared_ptr<const Galley> title;
  if (!release.title.empty())
    title = canvas.type().layout(
        text_job(release.title, TextWeight::w800, 15.2f, theme.accent_live, 0, kTitleWrap, 20.0f));
  const WhatsNewLayout l = whats_new_layout(total, title != nullptr, title ? title->size.y : 0);
  const float top = l.panel.min.y, v = l.visible;
  paint_panel(p, l.panel, theme);

  // Icon and heading.
  paint_rect(p, {{366, top + 24}, {402, top + 60}}, fade_color(theme.accent_live, 0.16f));
  paint_icon(p, "check", {{374, top + 32}, {394, top + 52}}, theme.accent_live);
  LayoutJob heading;
  heading.append("Atualizado para a ", {TextWeight::disp, 22, kTextColor});
  heading.append(release.version, {TextWeight::disp, 22, theme.accent_live});
  paint_galley(p, {kHeadingX, top + 24}, *canvas.type().layout(heading));
  float y = top + 54;
  if (title) {
    paint_galley(p, {kHeadingX, y}, *title);
    y += title->size.y + 10;
  }
  y += 12;

  // The list, scrolled by the wheel over it.
  const Rect area{{kListLeft, y - 4}, {kListRight, y + v}};
  app.views.whats_new_scroll -= wheel_over(app, gui, p, area, now);
  // A list that fits has an upper bound of 0 and so stays put.
  app.views.whats_new_scroll = std::clamp(app.views.whats_new_scroll, 0.0f, std::max(total - v, 0.0f));
  const Painter list = p.with_clip(area);
  float iy = y - app.views.whats_new_scroll;
  for (const auto& g : laid) {
    // Items wholly outside the area are skipped; those cut by its edge are clipped by list.
    if (iy + g->size.y >= area.min.y && iy <= area.max.y) {
      paint_rect(list, {{kHeadingX, iy + 7}, {kHeadingX + 6, iy + 13}}, theme.accent_live);
      paint_galley(list, {kItemX, iy}, *g);
    }
    iy += g->size.y + kItemGap;
  }
  if (total > v) {
    paint_rect(p, {{kListBarLeft, y}, {kListBarRight, y + v - kItemGap}}, fade_color(theme.muted, 0.18f));
    const ListThumb t = whats_new_thumb(y, v, total, app.views.whats_new_scroll);
    paint_rect(p, {{kListBarLeft, t.top}, {kListBarRight, t.top + t.height}}, theme.accent_live);
    // Once more than 1 point is hidden above, ten 2-point bands fade the list into the panel, from
    // 0.95 at the edge to 0.095. The block below mirrors this at the foot.
    if (app.views.whats_new_scroll > 1)
      for (int k = 0; k < 10; ++k)
        paint_rect(list, {{area.min.x, area.min.y + 2 * k}, {area.max.x, area.min.y + 2 * k + 2}},
                   fade_color(theme.panel_dark, float(10 - k) / 10 * 0.95f));
    if (app.views.whats_new_scroll < total - v - 1)
      for (int k = 0; k < 10; ++k)
        paint_rect(list, {{area.min.x, area.max.y - 20 + 2 * k}, {area.max.x, area.max.y - 18 + 2 * k}},
                   fade_color(theme.panel_dark, float(k + 1) / 10 * 0.95f));
  }

  // FECHAR and VER TUDO.
  const float by = l.panel.max.y - 54;
  const float close_x = kButtonsRight - button_w(p, "FECHAR");
  const bool close = id_button(ui, p, "wn-close", {close_x, by}, "FECHAR", theme.line, theme.accent_live, false);
  const float w_all = button_w(p, "VER TUDO");
  const Rect all{{close_x - 10 - w_all, by}, {close_x - 10, by + 32}};
  const AreaHit hit = hit_area(ui, p, ui_id("wn-all"), all);
  const float h = canvas.animations().animate(ui_id("wn-all-h"), hit.hovered, 0.15f, Easing::cubic_out, now);
  paint_rect(p, all, scale_rgb(theme.accent_live, 1 + 0.08f * h));
  paint_text(p, all.center(), {Anchor::hcenter, Anchor::vcenter}, "VER TUDO", TextWeight::w800, kButtonSize,
             theme.on_accent, kButtonSpacing);

  // Escape belongs to the view on top: the licence view, while it is open.
  return whats_new_close_action(close, hit.clicked, escape_pressed() && !app.views.license_open);
}

bool draw_license_view(App& app, Gui& gui, const Theme& theme, double now) {
  if (!app.views.license_open) return false;
  Canvas& canvas = *app.canvas;
  ImGuiContext& ui = *ImGui::GetCurrentContext();
  const Painter p = overlay(app);
  paint_panel(p, kLicensePanel, theme);
  paint_icon(p, "news", {{292, 116}, {312, 136}}, theme.accent_live);
  const LicenseText lt = license_text(app.views.license_which);
  paint_text(p, {322, 112}, {Anchor::left, Anchor::top}, lt.title, TextWeight::disp, 22, kTextColor, 0);
  paint_text(p, {322, 142}, {Anchor::left, Anchor::top}, lt.subtitle, TextWeight::w700, 12, theme.muted, 0);

  paint_rect(p, kLicenseArea, theme.bg_deep);
  const auto text =
      canvas.type().layout(text_job(trim_end(lt.text), TextWeight::mono, 11.6f, kTextColor, 0, 638, 17.5f));
  // The part of the text that does not fit; 0 for a short one, which then has no bar and cannot
  // scroll.
  const float o = std::max(text->size.y - kLicenseShown, 0.0f);
  app.views.license_scroll -= wheel_over(app, gui, p, kLicenseArea, now);
  app.views.license_scroll = std::clamp(app.views.license_scroll, 0.0f, o);
  paint_galley(p.with_clip(kLicenseClip), {308, 184 - app.views.license_scroll}, *text);
  if (o > 0) {
    paint_rect(p, {{961, 178}, {965, 528}}, theme.line);
    const ListThumb t = license_thumb(o, app.views.license_scroll);
    paint_rect(p, {{961, t.top}, {965, t.top + t.height}}, theme.accent_live);
  }

  const float w = button_w(p, "FECHAR");
  const bool close = id_button(ui, p, "license-close", {968 - w, 556}, "FECHAR", theme.line, theme.accent_live, false);
  return close || escape_pressed();
}

// Call it after both views are drawn. Clearing license_open before draw_whats_new runs would let
// the Escape that closes the licence view close the what's-new view in the same frame.
void apply_view_closes(App& app, Gui& gui, WhatsNewClose whats_new, bool close_license) {
  close_whats_new(app, whats_new);
  if (close_license) app.views.license_open = false;
  if (whats_new != WhatsNewClose::none || close_license) gui.request_repaint_after(0);
}

}  // namespace tl
