/*
 * Draws the scrollable page area and keeps the rules behind it: the title, tabs, kind and height
 * of a page, the mapping between scroll offset and thumb, and the smoothing of the wheel.
 * draw_page_area runs a frame in a fixed order: pending and wheel scrolling, clamping, the page
 * itself, scroll-bar input, then the header painted over the content. Offsets, stored heights,
 * wheel and drag live in App and so carry over between frames. A height that a page returns takes
 * effect one frame later. A clicked tab is only returned; go_to_page is what changes the current
 * page.
 */
#include "app/frame/page_area.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "app/app.h"
#include "app/frame/pages.h"
#include "app/frame/start_switches.h"
#include "gfx/painter.h"
#include "gfx/shapes.h"
#include "gfx/text.h"
#include "gfx/widgets.h"
#include "platform/env.h"

namespace tl {

namespace {

namespace pa = page_area;

// In each tab group the first entry is the page rail_parent gives for the group, so the two must
// change together.
constexpr std::array<PageTab, 2> kNewsTabs{{{Page::news, "LANÇADAS"}, {Page::upcoming, "EM BREVE"}}};
constexpr std::array<PageTab, 2> kAboutTabs{{{Page::about, "SOBRE"}, {Page::credits, "CRÉDITOS"}}};
constexpr std::array<PageTab, 5> kCommunityTabs{{{Page::explore, "EXPLORAR"},
                                                 {Page::my_colours, "MINHAS CORES"},
                                                 {Page::publish, "PUBLICAR"},
                                                 {Page::create, "CRIAR"},
                                                 {Page::effects, "EFEITOS"}}};

// The views and spans point at literals and at the constant tables above, so a PageInfo copied
// from a row stays valid for the whole run.
struct PageRow {
  std::string_view title, subtitle;
  std::span<const PageTab> tabs;
  PageKind kind;
};

// Indexed by page; 0, the play page, is drawn elsewhere.
const std::array<PageRow, kPageCount> kPages{{
    {"", "", {}, PageKind::Options},
    {"Novidades", "O que mudou em cada atualização", kNewsTabs, PageKind::News},
    {"Novidades", "O que está sendo preparado", kNewsTabs, PageKind::Upcoming},
    {"Clipes", "Seus melhores momentos, em vídeo", {}, PageKind::Clips},
    {"Opções", "Ficam salvas neste PC", {}, PageKind::Options},
    {"Sobre", "Tamberlune Launcher 1.0.18", kAboutTabs, PageKind::About},
    {"Sobre", "Quem tornou o Tamberlune possível", kAboutTabs, PageKind::Credits},
    {"Comunidade", "Cores feitas pelos players", kCommunityTabs, PageKind::Community},
    {"Comunidade", "As cores neste PC", kCommunityTabs, PageKind::Community},
    {"Comunidade", "A tua cor pra todo mundo", kCommunityTabs, PageKind::Community},
    {"Comunidade", "Crie a tua cor", kCommunityTabs, PageKind::Community},
    {"Horas", "Quem mais joga no Tamberlune", {}, PageKind::Hours},
    {"Comunidade", "Dash e pulo dos players", kCommunityTabs, PageKind::Effects},
}};

// A number past the table, such as the 255 of kRailSeparator, reads the options row instead of
// running off the array.
const PageRow& row(Page page) {
  const std::size_t i = std::size_t(page);
  return kPages[i < kPageCount ? i : std::size_t(Page::options)];
}

constexpr float kAboutHeight = 470;
// The open picker adds 180 points. Fixed heights like these have no slot in stored_height, so what
// such a page returns is not stored and these constants must follow its layout.
constexpr float kOptionsHeight = 1047, kOptionsPickerHeight = 1227;
constexpr float kWheelPointsPerNotch = 50;
constexpr double kWheelTau = 0.03;  // seconds; about 96 % of a notch within 0.1 s

// The stored height a page reports into; null for fixed heights.
float* stored_height(App& app, Page page) {
  // The four pages of kind Community share one stored height but have separate scroll offsets. On
  // the first frame after switching between them, the scroll range still comes from the tab drawn
  // before.
  switch (page_kind(page)) {
    case PageKind::News: return &app.news_height;
    case PageKind::Upcoming: return &app.upcoming_height;
    case PageKind::Clips: return &app.clips.clips_height;
    case PageKind::Credits: return &app.credits_height;
    case PageKind::Community: return &app.community.community_height;
    case PageKind::Hours: return &app.hours.height;
    case PageKind::Effects: return &app.effects.effects_height;
    case PageKind::Options:
    case PageKind::About: return nullptr;
  }
  return nullptr;
}

constexpr Color kClear{0, 0, 0, 0};
// Serves both as the clip of everything painted here and as the region where the wheel counts.
const Rect kPageRect{{page_area::kLeft, page_area::kTop}, {page_area::kRight, page_area::kBottom}};

}  // namespace

PageInfo page_info(Page page) {
  const PageRow& r = row(page);
  return {r.title, r.subtitle, r.tabs};
}

// Falling back to 0 also covers an empty span, so the result must not be used as an index before
// checking that there are tabs.
std::size_t tab_index(std::span<const PageTab> tabs, Page page) {
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    if (tabs[i].page == page) return i;
  }
  return 0;
}

// The rail has no entry for these sub-pages; without the mapping no entry would be highlighted
// while one of them is open.
Page rail_parent(Page page) {
  switch (page) {
    case Page::upcoming: return Page::news;
    case Page::credits: return Page::about;
    case Page::my_colours:
    case Page::publish:
    case Page::create:
    case Page::effects: return Page::explore;
    default: return page;
  }
}

PageKind page_kind(Page page) { return row(page).kind; }

float page_content_height(const App& app, Page page) {
  switch (page_kind(page)) {
    case PageKind::Options: return app.picker_open ? kOptionsPickerHeight : kOptionsHeight;
    case PageKind::About: return kAboutHeight;
    // The const_cast only lets the const App share stored_height with the writer; the value is
    // just read. The dereference holds because both kinds with a null slot are handled above, so a
    // new fixed-height kind needs a case here too.
    default: return *stored_height(const_cast<App&>(app), page);
  }
}

bool store_page_height(App& app, Page page, float height) {
  float* slot = stored_height(app, page);
  // Written as a negated comparison so that a NaN height is refused as well. With 900 stored,
  // 900.4 is ignored and 901 replaces it, which keeps tiny layout differences from requesting
  // repaints endlessly.
  if (!slot || !(std::fabs(height - *slot) > 0.5f)) return false;
  *slot = height;
  return true;
}

float clamp_scroll(float offset, float max_scroll) { return std::min(std::max(offset, 0.0f), max_scroll); }

// For h = 1226, max_scroll is 613, the thumb is 531 × 613 / 1226 = 265.5 high and free is 265.5;
// an offset of 306.5 then puts thumb_top at 291.75. Content that fits gives a full-length thumb
// with max_scroll and free both 0.
ScrollBar scroll_bar(float h, float offset, float t) {
  ScrollBar b;
  b.max_scroll = std::max(h - pa::kVisible, 0.0f);
  // The lower bound keeps the thumb large enough to grab on very long pages; it takes over above a
  // height of about 8138.
  b.thumb_height = h > 0 ? std::clamp(pa::kTrackLength * pa::kVisible / h, pa::kMinThumb, pa::kTrackLength)
                         : pa::kTrackLength;
  b.free = pa::kTrackLength - b.thumb_height;
  b.thumb_top = pa::kTrackTop + (b.max_scroll > 0 ? offset / b.max_scroll * b.free : 0);
  b.x0 = pa::kBarRight - (5 + 4 * t);
  return b;
}

// One step is 521.05 of the 613 visible points, so about 92 points of the old view stay on screen.
// A click on the thumb, edges included, leaves the offset alone.
float track_click(float offset, float y, const ScrollBar& bar) {
  if (y < bar.thumb_top) return clamp_scroll(offset - pa::kPageStep, bar.max_scroll);
  if (y > bar.thumb_top + bar.thumb_height) return clamp_scroll(offset + pa::kPageStep, bar.max_scroll);
  return offset;
}

float drag_grab(float y, const ScrollBar& bar) {
  bool inside = y >= bar.thumb_top && y <= bar.thumb_top + bar.thumb_height;
  // A press outside the thumb grabs it by its middle, so the thumb centres on the pointer once the
  // drag starts.
  return inside ? y - bar.thumb_top : bar.thumb_height / 2;
}

// Inverse of the thumb_top formula in scroll_bar. With h = 1226, a grab of 10 and y = 301.75, the
// thumb sits 132.75 down the track, half of free, which gives an offset of 306.5.
float drag_offset(float y, float grab, const ScrollBar& bar) {
  // A full-length thumb has no travel, and the division below would be by zero.
  if (!(bar.free > 0)) return 0;
  return std::clamp(y - grab - pa::kTrackTop, 0.0f, bar.free) / bar.free * bar.max_scroll;
}

void SmoothWheel::add_notches(float notches) { remaining_ += notches * kWheelPointsPerNotch; }

float SmoothWheel::take(double now) {
  // The first frame after a reset counts as 1/60 s. The lower bound stops a clock that steps back
  // from giving a negative share, and the upper one limits a long pause to a quarter second.
  double dt = last_ ? std::clamp(now - *last_, 0.0, 0.25) : 1.0 / 60;
  // Updated even when nothing is left to move, so the next notch is timed from the latest frame
  // and not from the previous scroll.
  last_ = now;
  if (remaining_ == 0) return 0;
  float step = remaining_ * float(1 - std::exp(-dt / kWheelTau));
  // An exponential share alone would never quite finish. Taking the last half point whole brings
  // remaining_ to exactly 0, which ends the repaint requests in draw_page_area.
  if (std::fabs(remaining_ - step) < 0.5f) step = remaining_;
  remaining_ -= step;
  return step;
}

bool page_input_blocked(const App& app) {
  const WorkSnapshot& s = app.snapshot;
  bool dialog = s.classic_launch || s.modal_message || app.window_fix_request;
  // The splash blocks input only once it has a shown time and has not been turned off.
  bool splash = !app.splash.no_splash && app.splash.splash_shown_at.has_value();
  // A pending notice does not block before startup is done, unless the environment variable is
  // set. Dialogs, the what's-new view and the report form come before it and block input by
  // themselves.
  bool report_notice = app.report_notice && !dialog && !app.views.whats_new && !app.report_form &&
                       (s.startup_done || env_is_set("TAMBERLUNE_NO_SPLASH"));
  return dialog || app.views.whats_new || app.views.license_open || app.report_form || app.clips.player_open || splash ||
         report_notice;
}

std::optional<Page> draw_page_area(App& app, Gui& gui, const Theme& theme, Page page,
                                           double now) {
  const std::size_t slot = std::size_t(page) < kPageCount ? std::size_t(page) : std::size_t(Page::options);
  // A reference into App: each assignment below is what the next frame starts from.
  float& offset = app.scroll[slot];
  Canvas& canvas = *app.canvas;
  const Painter area = canvas.painter(Layer::normal).with_clip(kPageRect);
  const bool blocked = page_input_blocked(app);
  ImGuiIO& io = ImGui::GetIO();

  // Height and the pending scroll.
  const float h = page_content_height(app, page);
  // The exchange empties the request, so it applies once; the clamp below brings it into range.
  if (auto p = std::exchange(app.pending_scroll, std::nullopt)) offset = *p;

  // Wheel, smoothed; not under an overlay, nor while the thumb is dragged.
  if (!blocked && !app.scrollbar_drag && !app.views.license_open && !app.views.whats_new && area.hovered(kPageRect) &&
      io.MouseWheel != 0)
    app.page_wheel.add_notches(io.MouseWheel);
  // Dropping the rest of the movement keeps the page from gliding on when the overlay closes or
  // the drag ends.
  if (blocked || app.scrollbar_drag) app.page_wheel = SmoothWheel{};
  if (float dy = app.page_wheel.take(now); dy != 0) {
    // A positive wheel value means scrolling up, hence the subtraction.
    offset -= dy;
    gui.request_repaint_after(0);
  }

  // Clamp.
  ScrollBar bar = scroll_bar(h, offset, 0);
  offset = clamp_scroll(offset, bar.max_scroll);

  // The page.
  PageView view{*ImGui::GetCurrentContext(), area, -offset, page, now};
  float returned = page_function(page_kind(page))(app, gui, theme, view);
  // The bar and clamp of this frame used the old height, so a changed one needs another frame.
  if (store_page_height(app, page, returned)) gui.request_repaint_after(0);

  // Scroll bar.
  if (bar.max_scroll >= 1) {
    // The bottom fade shows only while more than a point of content lies below. It ends at x 1046,
    // just short of the bar, whose left edge reaches 1047 at its widest.
    if (offset < bar.max_scroll - 1) {
      const GradientStop fade[] = {{0, kClear}, {1, theme.bg}};
      paint_gradient_rect(area, {{pa::kLeft, 656}, {1046, pa::kBottom}}, true, fade);
    }
    const Rect hit{{pa::kHitLeft, pa::kTrackTop}, {pa::kRight, pa::kTrackBottom}};
    ImGui::SetCursorScreenPos(hit.min);
    ImGui::PushID("sbar");
    // The slot in the id gives each page its own button, so a press held on one page does not
    // continue on another.
    ImGui::PushID(int(slot));
    ImGui::InvisibleButton("hit", ImVec2(hit.width(), hit.height()));
    ImGui::PopID();
    ImGui::PopID();
    // What the toolkit saw counts only where the page's input reaches.
    const bool reaches = !blocked && area.hits(canvas.mouse());
    // Tests where the press began, not where the pointer is now, so a drag goes on after the
    // pointer leaves the bar.
    const bool pressed_here = area.hits(io.MouseClickedPos[0]) && !blocked;
    const bool sbar_hover = ImGui::IsItemHovered() && reaches;
    const bool active = ImGui::IsItemActive() && pressed_here;
    const bool released = ImGui::IsItemDeactivated() && pressed_here;
    if (sbar_hover || active) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    float t = canvas.animations().animate(ui_id("sbar-h", std::int64_t(slot)), sbar_hover || active, 0.15f,
                                          Easing::cubic_out, now);
    bar = scroll_bar(h, offset, t);
    const float y = io.MousePos.y;
    // The 2-point threshold separates a drag from a click. The grab is measured from the press
    // position, so the thumb does not jump by the distance moved before the drag was recognised.
    if (active && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 2.0f) && !app.scrollbar_drag)
      app.scrollbar_drag = drag_grab(io.MouseClickedPos[0].y, bar);
    // The frame of the release still follows the pointer: its last move may
    // come with the release.
    if (app.scrollbar_drag && (active || released)) {
      float next = drag_offset(y, *app.scrollbar_drag, bar);
      // The page has already been painted with the old offset, so a real change asks for another
      // frame; a pointer held still does not.
      if (std::fabs(next - offset) > 0.01f) {
        offset = clamp_scroll(next, bar.max_scroll);
        gui.request_repaint_after(0);
      }
    }
    if (released) {
      // Only a release over the bar with no drag counts as a track click, and it uses the point of
      // the press.
      if (!app.scrollbar_drag && sbar_hover) {
        offset = track_click(offset, io.MouseClickedPos[0].y, bar);
        gui.request_repaint_after(0);
      }
      app.scrollbar_drag.reset();
    }
    // Also ends a drag whose button went inactive without a release counted above; a leftover drag
    // would keep the wheel disabled.
    if (!ImGui::IsItemActive()) app.scrollbar_drag.reset();
    // Rebuilt so that the thumb is painted at the offset just set.
    bar = scroll_bar(h, offset, t);
    Color track = mix_rgba(theme.line, mix_rgb(theme.accent_live, 0.25f, theme.line), t);
    Color thumb = mix_rgba(mix_rgb(theme.accent_live, 0.85f, theme.line), scale_rgb(theme.accent_live, 1.15f), t);
    paint_rect(area, {{bar.x0, pa::kTrackTop}, {pa::kBarRight, pa::kTrackBottom}}, track);
    paint_rect(area, {{bar.x0, bar.thumb_top}, {pa::kBarRight, bar.thumb_top + bar.thumb_height}}, thumb);
  } else {
    // Content may shrink to fit in the middle of a drag, and then no button is left to end it.
    app.scrollbar_drag.reset();
  }

  // Header band: content scrolled under the header fades out.
  const GradientStop band[] = {{0, theme.bg}, {0.86f, theme.bg}, {1, kClear}};
  paint_gradient_rect(area, {{pa::kLeft, pa::kTop}, {pa::kHitLeft, pa::kBandBottom}}, true, band);

  // Title with its drop shadow 3 points below, subtitle right-aligned above its bottom.
  const PageInfo info = page_info(page);
  paint_text(area, {pa::kColumnLeft, pa::kTitleTop + pa::kTitleShadow}, {Anchor::left, Anchor::top}, info.title, TextWeight::disp, 36.04f,
             Color{0, 0, 0, 0x59}, 0);
  // The measured title rectangle places both the subtitle and the tabs, so a longer title moves
  // the tabs right.
  const Rect title =
      paint_text(area, {pa::kColumnLeft, pa::kTitleTop}, {Anchor::left, Anchor::top}, info.title, TextWeight::disp, 36.04f, kTextColor, 0);
  paint_text(area, {pa::kColumnRight, title.max.y - 6}, {Anchor::right, Anchor::bottom}, info.subtitle, TextWeight::w600, 13.12f,
             theme.muted, 0);

  // Tabs of the page's group.
  if (!info.tabs.empty()) {
    std::vector<std::string_view> labels;
    for (const PageTab& t : info.tabs) labels.push_back(t.label);
    SegmentedChoice c = segmented_chooser(view.ui, area, theme, "page-tabs", title.max.x + pa::kTabsGap, pa::kTabsTop, labels,
                                          tab_index(info.tabs, page), true, false);
    // A click on the current page's own tab is dropped. The index refers to info.tabs, so the
    // labels must keep that order.
    if (c.clicked && !blocked && info.tabs[c.index].page != page) return info.tabs[c.index].page;
  }
  return std::nullopt;
}

void go_to_page(App& app, Page page) {
  app.page = page;
  // Marking the news seen also removes the rail's badge. The flag limits the save to the first
  // visit, and the snapshot must already hold a changelog because it is dereferenced here.
  if (page == Page::news && !app.news_seen_current) {
    app.news_seen_current = true;
    set_setting(app.settings, "news_seen", first_new_release_version(*app.snapshot.changelog));
    save_settings(app.settings);
  }
}

void show_toast(App& app, double now, std::string_view text) { app.toast = Toast{std::string(text), now}; }

}  // namespace tl
