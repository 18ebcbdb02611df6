/*
 * Paints the navigation rail and reports what was clicked on it. rail_rows, news_badge,
 * update_line and heart_beat work out what to show from plain values, and the paint functions turn
 * their results into shapes and hit areas. draw_rail collects clicks in a RailAction without
 * changing the current page, so the whole rail is painted for one selection; apply_rail_action
 * then carries the clicks out. Repaints are requested only for a page change and while the heart
 * is beating.
 */
#include "app/frame/rail.h"

#include <fmt/format.h>
#include <imgui.h>

#include <array>
#include <cmath>

#include "app/app.h"
#include "app/report/report_handoff.h"
#include "app/frame/status_strip.h"
#include "core/version.h"
#include "gfx/painter.h"
#include "gfx/shapes.h"
#include "gfx/text.h"
#include "gfx/widgets.h"

namespace tl {

namespace {

struct RailEntry {
  Page page;
  std::string_view label;
};

// A row's position in this table is part of its hit and animation ids. The separator takes a place
// too, although its page value is not a real page.
constexpr std::array<RailEntry, 8> kEntries{{
    {Page::play, "Jogar"},
    {Page::news, "Novidades"},
    {Page::clips, "Clipes"},
    {Page::explore, "Comunidade"},
    {Page::hours, "Horas"},
    {kRailSeparator, ""},
    {Page::options, "Opções"},
    {Page::about, "Sobre"},
}};

// Geometry, window points.
constexpr float kRailRight = 200, kRailBottom = 700;
// A separator advances the next row by 17 instead of 42 points.
constexpr float kFirstRowY = 77, kRowStep = 42, kRowHeight = 40, kSeparatorStep = 17;
constexpr float kEntryLeft = 12, kEntryRight = 187;
constexpr float kLabelX = 27, kSelectedBarRight = 15;
constexpr float kBadgeLeft = 156, kBadgeRight = 175, kBadgeTop = 11.5f, kBadgeBottom = 28.5f;
constexpr float kBrandX = 64;  // the name and the word below it, right of the logo
const Rect kReportRect{{12, 530}, {187, 564}};
constexpr float kFooterX = 18, kRuleRight = 181;  // rules and footer texts span these
constexpr float kCreditY = 666.3f;
const Rect kCreditHover{{kFooterX, 664}, {kRuleRight, 684}};
constexpr float kHover = 0.15f;

constexpr std::string_view kAuthorCredit = "Tamberlune";

float animate(Canvas& c, std::uint64_t id, bool on, double now) {
  return c.animations().animate(id, on, kHover, Easing::cubic_out, now);
}

Color tone_color(FooterTone tone, const Theme& theme) {
  switch (tone) {
    case FooterTone::accent: return theme.accent_live;
    case FooterTone::gold: return kGold;
    case FooterTone::danger: return kDanger;
    // Muted leaves the switch and shares the return below with any value outside the enumeration.
    case FooterTone::muted: break;
  }
  return theme.muted;
}

// The logo's two layers over a square, on whole pixels of the screen.
void paint_logo(const Painter& p, const MarkImage& mark, const Theme& theme) {
  // With no sizes there is no image to index below, so the logo is left out.
  if (mark.sizes.empty()) return;
  // Rounding in screen pixels and dividing back keeps the logo's edges sharp. At a scale of 1.5,
  // the top of 14.5 points becomes 21.75 pixels, is rounded to 22 and comes back as about 14.67
  // points.
  const float px = std::max(ImGui::GetIO().DisplayFramebufferScale.x, 1.0f);
  const ImVec2 at(std::round(14 * px) / px, std::round(14.5f * px) / px);
  const Rect r{at, {at.x + 42, at.y + 42}};
  // One index serves both layers, so the colour and gold images must be stored in the same order
  // as sizes.
  const std::size_t i = pick_image_size(mark.sizes, 42 * px);
  const Rect uv{{0, 0}, {1, 1}};
  paint_clipped_texture(p, mark.colour[i], r, uv, theme.accent_live, {});
  paint_clipped_texture(p, mark.gold[i], r, uv, kLogoGold, {});
}

void paint_entries(const App& app, const Painter& p, const Theme& theme, double now, RailAction& out) {
  Canvas& canvas = p.canvas();
  ImGuiContext& ui = *ImGui::GetCurrentContext();
  // Sub-pages such as credits highlight the entry of their group.
  const Page selected_page = rail_parent(app.page);
  const auto badge = news_badge(*app.snapshot.changelog, app.news_seen_current);
  for (const RailRow& row : rail_rows(hours_available(*app.hours.shared))) {
    const float y = row.y;
    if (row.page == kRailSeparator) {
      // The line is one point high, near the middle of the separator's 17 points.
      paint_rect(p, {{kFooterX, y + 7}, {kRuleRight, y + 8}}, theme.line);
      continue;
    }
    const Rect r{{kEntryLeft, y}, {kEntryRight, y + kRowHeight}};
    // Uses the table index rather than the position on screen, so entries below \"Horas\" keep
    // their ids when that row comes or goes.
    const AreaHit hit = hit_area(ui, p, ui_id("nav", std::int64_t(row.index)), r);
    const bool selected = row.page == selected_page;
    // Selection holds the highlight on as hovering does, so the selected entry stays lit after the
    // pointer leaves.
    const float h = animate(canvas, ui_id("nav-h", std::int64_t(row.index)), hit.hovered || selected, now);
    paint_rect(p, r, fade_color(theme.panel_dark, h));
    // Painted after the row's panel, which would otherwise cover this 3-point bar.
    if (selected) paint_rect(p, {{kEntryLeft, y}, {kSelectedBarRight, y + kRowHeight}}, theme.accent_live);
    paint_text(p, {kLabelX, y + kRowHeight / 2}, {Anchor::left, Anchor::vcenter}, row.label, TextWeight::w800, 14.72f,
               mix_rgba(theme.muted, kTextColor, h), 0.29f);
    if (row.page == Page::news && badge) {
      paint_rect(p, {{kBadgeLeft, y + kBadgeTop}, {kBadgeRight, y + kBadgeBottom}}, kGold);
      paint_text(p, {(kBadgeLeft + kBadgeRight) / 2, y + kRowHeight / 2}, {Anchor::hcenter, Anchor::vcenter}, *badge, TextWeight::w800, 11.2f,
                 theme.on_accent, 0);
    }
    if (hit.clicked) out.page = row.page;
  }
}

// True when clicked.
bool paint_report_button(const Painter& p, const Theme& theme, double now) {
  ImGuiContext& ui = *ImGui::GetCurrentContext();
  const AreaHit hit = hit_area(ui, p, ui_id("rail-report"), kReportRect);
  const float h = animate(p.canvas(), ui_id("rail-report-h"), hit.hovered, now);
  paint_rect_inner_outline(p, kReportRect, 1, mix_rgba(theme.line, theme.accent_live, h));
  // Shrunk by the outline's width so that the fill does not cover it.
  paint_rect(p, kReportRect.shrink(1), fade_color(theme.panel_dark, h));
  const Color icon = mix_rgba(theme.muted, theme.accent_live, h);
  const Color mark = mix_rgba(theme.muted, kTextColor, h);
  // The icon is a speech bubble with a tail at its lower left; the line and the small square below
  // form an exclamation mark centred on x 32.
  paint_rect_inner_outline(p, {{24, 540}, {40, 552}}, 1.5f, icon);
  paint_triangle(p, {27, 552}, {32, 552}, {27, 556}, icon);
  {
    Painter::Draw d(p);
    // This call goes straight to the draw list, so the painter's tint has to be applied to the
    // colour by hand.
    d->AddLine({32, 542.5f}, {32, 547.5f}, p.tint(mark).packed(), 1.6f);
  }
  paint_rect(p, {{31.2f, 548.7f}, {32.8f, 550.3f}}, mark);
  paint_text(p, {50, 547}, {Anchor::left, Anchor::vcenter}, "REPORTAR PROBLEMA", TextWeight::w800, 11, mark, 0.2f);
  return hit.clicked;
}

void paint_footer(App& app, Gui& gui, const Painter& p, const Theme& theme, double now) {
  paint_text(p, {kFooterX, 582.7f}, {Anchor::left, Anchor::top}, fmt::format("Launcher {}", kLauncherVersion),
             TextWeight::w600, 12, theme.muted, 0);
  const UpdateLine line = update_line(app.snapshot.update_status);
  paint_text(p, {kFooterX, 604.7f}, {Anchor::left, Anchor::top}, line.text, TextWeight::w800, 12,
             tone_color(line.tone, theme), 0);
  paint_rect(p, {{kFooterX, 635.7f}, {kRuleRight, 636.7f}}, theme.line);

  // The credit line is laid out from left to right, each piece starting from the measured right
  // edge of the text before it.
  const Rect made = paint_text(p, {kFooterX, kCreditY}, {Anchor::left, Anchor::top}, "Made with", TextWeight::w600,
                               11.2f, theme.muted, 0);
  float s = 1;
  // Frames are requested only while the pointer is over the line; otherwise the heart rests at
  // scale 1 and costs no repaints.
  if (p.hovered(kCreditHover)) {
    s = heart_beat(now);
    gui.request_repaint_after(0);
  }
  const ImVec2 c{made.max.x + 8.75f, made.center().y + 0.5f};
  // Scaling both halves about the centre makes the heart grow evenly in place.
  const float hw = 9.5f * s / 2, hh = 8.5f * s / 2;
  paint_heart(p, {{c.x - hw, c.y - hh}, {c.x + hw, c.y + hh}}, kDanger);
  // Uses the resting half width of 4.75 rather than hw, so the words to the right stay still while
  // the heart beats.
  const Rect by = paint_text(p, {c.x + 4.75f + 3, kCreditY}, {Anchor::left, Anchor::top}, "by", TextWeight::w600, 11.2f,
                             theme.muted, 0);
  paint_text(p, {by.max.x + 3, kCreditY}, {Anchor::left, Anchor::top}, kAuthorCredit, TextWeight::w800, 11.2f,
             kTextColor, 0);
}

}  // namespace

std::vector<RailRow> rail_rows(bool hours) {
  std::vector<RailRow> out;
  float y = kFirstRowY;
  for (std::size_t i = 0; i < kEntries.size(); ++i) {
    const RailEntry& e = kEntries[i];
    // Skipped before y advances, so the rows below close the gap: \"Opções\" moves from y 304 to
    // 262.
    if (e.page == Page::hours && !hours) continue;
    out.push_back({i, e.page, e.label, y});
    y += e.page == kRailSeparator ? kSeparatorStep : kRowStep;
  }
  return out;
}

std::optional<std::string> news_badge(const std::vector<Release>& changelog, bool news_seen_current) {
  if (news_seen_current) return std::nullopt;
  std::size_t count = 0;
  // Each comparison adds 0 or 1; releases with an empty tag are not counted.
  for (const Release& r : changelog) count += !r.tag.empty();
  if (count == 0) return std::nullopt;
  // The cap keeps the badge to a single digit: 12 tagged releases show as 9.
  return std::to_string(std::min<std::size_t>(count, 9));
}

UpdateLine update_line(const std::optional<UpdateStatus>& status) {
  // A job that has not reported yet reads the same as one that is checking, so the line does not
  // change when the check begins.
  if (!status) return {"Procurando atualização…", FooterTone::muted};
  // One overload for each state: std::visit needs them all, so a state added to the variant does
  // not compile until it has a line here.
  struct Visit {
    UpdateLine operator()(const UpdateStatus::Checking&) const { return {"Procurando atualização…", FooterTone::muted}; }
    UpdateLine operator()(const UpdateStatus::Unavailable&) const {
      return {"Sem conexão de atualização", FooterTone::muted};
    }
    UpdateLine operator()(const UpdateStatus::UpToDate&) const { return {"Tudo atualizado", FooterTone::accent}; }
    UpdateLine operator()(const UpdateStatus::Downloading& d) const {
      // With a total of 0 there is nothing to take a percentage of, so the text goes without one.
      if (d.total == 0) return {"Baixando…", FooterTone::gold};
      return {fmt::format("Baixando… {}%", download_percent(d.done, d.total)), FooterTone::gold};
    }
    UpdateLine operator()(const UpdateStatus::Installed& i) const {
      return {fmt::format("{} pronta", i.version), FooterTone::gold};
    }
    UpdateLine operator()(const UpdateStatus::Restarting& r) const {
      return {fmt::format("Abrindo a {}…", r.version), FooterTone::gold};
    }
    UpdateLine operator()(const UpdateStatus::Failed&) const { return {"Atualização falhou", FooterTone::danger}; }
  };
  return std::visit(Visit{}, status->state);
}

// One cycle lasts 1.6 s: a beat up to 1.22, a weaker one up to 1.14, then rest from 0.96 s on. At
// now = 0.12, q is 0.075 and the scale 1.11. Neighbouring pieces meet at the same value, so the
// size does not jump.
float heart_beat(double now) {
  // The remainder is taken in double before narrowing, because a large time held in a float would
  // lose the fine steps.
  const float q = float(std::fmod(now, 1.6) / 1.6);
  if (q < 0.15f) return 1 + 0.22f * q / 0.15f;
  if (q < 0.3f) return 1.22f - 0.22f * (q - 0.15f) / 0.15f;
  if (q < 0.45f) return 1 + 0.14f * (q - 0.3f) / 0.15f;
  if (q < 0.6f) return 1.14f - 0.14f * (q - 0.45f) / 0.15f;
  return 1;
}

RailAction draw_rail(App& app, Gui& gui, const Theme& theme, double now) {
  RailAction out;
  const Painter p = app.canvas->painter(Layer::normal);
  // The background goes first because everything after it is painted on top.
  paint_rect(p, {{0, 0}, {kRailRight, kRailBottom}}, theme.bg_deep);
  paint_rect(p, {{kRailRight - 1, 0}, {kRailRight, kRailBottom}}, theme.line);
  paint_logo(p, app.mark, theme);
  paint_text(p, {kBrandX, 19}, {Anchor::left, Anchor::top}, "TAMBERLUNE", TextWeight::disp, 16, kTextColor, 0.16f);
  paint_text(p, {kBrandX, 40}, {Anchor::left, Anchor::top}, "LAUNCHER", TextWeight::w700, 10.88f, theme.muted, 0.87f);
  paint_entries(app, p, theme, now, out);
  out.report = paint_report_button(p, theme, now);
  paint_footer(app, gui, p, theme, now);
  return out;
}

void apply_rail_action(App& app, Gui& gui, const RailAction& action) {
  if (action.page) {
    go_to_page(app, *action.page);
    // The rail that returned this action was painted with the old selection, so another frame is
    // needed to show the new page.
    gui.request_repaint_after(0);
  }
  // Tested separately from the page, so an action that carries both does both.
  if (action.report) open_report_form(app, gui, "");
}

}  // namespace tl
