/*
 * Draws the scrolling area behind the launcher's titled pages: the page itself, a scroll bar, a
 * header band and the tabs of the page's group. A static table gives texts, tabs and kind for a
 * page number; the kind picks the drawing function and the place where the height is kept.
 * draw_page_area works with the height known before the page draws, so a page that reports a new
 * one asks for another frame. The scroll functions are plain arithmetic, while offsets, the drag
 * and the wheel's remainder live in App between frames.
 */
#include "app/page_area.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <string>

#include "app/app.h"
#include "app/pages.h"
#include "app/start_switches.h"
#include "platform/env.h"

namespace tl {

namespace {

namespace pa = page_area;

constexpr std::array<PageTab, 2> kNewsTabs{{{kPageNews, "LANÇADAS"}, {kPageUpcoming, "EM BREVE"}}};
constexpr std::array<PageTab, 2> kAboutTabs{{{kPageAbout, "SOBRE"}, {kPageCredits, "CRÉDITOS"}}};
constexpr std::array<PageTab, 5> kCommunityTabs{{{kPageExplore, "EXPLORAR"},
                                                 {kPageMyColours, "MINHAS CORES"},
                                                 {kPagePublish, "PUBLICAR"},
                                                 {kPageCreate, "CRIAR"},
                                                 {kPageEffects, "EFEITOS"}}};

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

// A number past the table falls back to the options row. draw_page_area makes the same choice for
// its scroll slot, so texts, height and offset stay on one page.
const PageRow& row(std::uint8_t page) { return kPages[page < kPageCount ? page : kPageOptions]; }

// The about page has no stored height, so this constant alone sets how far it scrolls;
// about_page.cpp lays out for the same 470.
constexpr float kAboutHeight = 470;
constexpr float kOptionsHeight = 1047, kOptionsPickerHeight = 1227;
constexpr float kWheelPointsPerNotch = 50;
constexpr double kWheelTau = 0.03;  // seconds; about 96 % of a notch within 0.1 s

// The stored height a page reports into; null for fixed heights.
float* stored_height(App& app, std::uint8_t page) {
  // Pages 7 to 10 share one slot: after a switch between them, the first frame scrolls by the
  // other page's height until the new page reports its own.
  switch (page_kind(page)) {
    case PageKind::News: return &app.news_height;
    case PageKind::Upcoming: return &app.upcoming_height;
    case PageKind::Clips: return &app.clips.clips_height;
    case PageKind::Credits: return &app.credits_height;
    case PageKind::Community: return &app.community.community_height;
    case PageKind::Hours: return &app.hours_height;
    case PageKind::Effects: return &app.effects.effects_height;
    case PageKind::Options:
    case PageKind::About: return nullptr;
  }
  return nullptr;
}

// Text in the toolkit's default font, until the launcher's own faces are
// registered; sizes are points as the layout gives them.
ImVec2 text_size(std::string_view s, float size) {
  return ImGui::GetFont()->CalcTextSizeA(size, FLT_MAX, 0, s.data(), s.data() + s.size());
}
void paint_text_at(ImDrawList* dl, ImVec2 at, std::string_view s, float size, Color c) {
  dl->AddText(ImGui::GetFont(), size, at, c.packed(), s.data(), s.data() + s.size());
}

void fill(ImDrawList* dl, ImVec2 a, ImVec2 b, Color c) { dl->AddRectFilled(a, b, c.packed()); }
// Top to bottom from `top` to `bottom` colours.
void fill_vertical(ImDrawList* dl, ImVec2 a, ImVec2 b, Color top, Color bottom) {
  dl->AddRectFilledMultiColor(a, b, top.packed(), top.packed(), bottom.packed(), bottom.packed());
}

constexpr Color kClear{0, 0, 0, 0};

// The tab row: one segment per page of the group, the current one filled.
// Returns the clicked tab's index.
std::optional<std::size_t> draw_tabs(ImDrawList* dl, const Theme& theme, float x, float y,
                                     std::span<const PageTab> tabs, std::size_t selected, bool enabled) {
  constexpr float kSize = 11.52f, kSpacing = 0.46f;
  std::vector<float> widths;
  float total = 4;
  for (const PageTab& t : tabs) {
    float w = text_size(t.label, kSize).x + kSpacing * float(t.label.size()) + 18;
    widths.push_back(w);
    total += w;
  }
  dl->AddRect(ImVec2(x + 1, y + 1), ImVec2(x + total - 1, y + 29), theme.line.packed(), 0, 0, 2.0f);
  std::optional<std::size_t> clicked;
  float sx = x + 2;
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    ImVec2 a(sx, y + 2), b(sx + widths[i], y + 28);
    ImGui::SetCursorScreenPos(a);
    ImGui::PushID(int(i));
    bool hit = ImGui::InvisibleButton("page-tabs", ImVec2(b.x - a.x, b.y - a.y));
    bool hovered = ImGui::IsItemHovered() && enabled;
    ImGui::PopID();
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (hit && enabled) clicked = i;
    Color label = i == selected ? theme.on_accent : mix_rgba(theme.muted, kTextColor, hovered ? 1.0f : 0.0f);
    if (i == selected) fill(dl, a, b, theme.accent_live);
    ImVec2 ts = text_size(tabs[i].label, kSize);
    paint_text_at(dl, ImVec2(a.x + (widths[i] - ts.x) / 2, a.y + (26 - ts.y) / 2), tabs[i].label, kSize, label);
    sx += widths[i];
  }
  return clicked;
}

}  // namespace

PageInfo page_info(std::uint8_t page) {
  const PageRow& r = row(page);
  return {r.title, r.subtitle, r.tabs};
}

std::size_t tab_index(std::span<const PageTab> tabs, std::uint8_t page) {
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    if (tabs[i].page == page) return i;
  }
  return 0;
}

// Folds a page of a tab group onto the group's first tab, so credits gives about; a page outside
// the groups, or a number out of range, maps to itself.
std::uint8_t rail_parent(std::uint8_t page) {
  switch (page) {
    case kPageUpcoming: return kPageNews;
    case kPageCredits: return kPageAbout;
    case kPageMyColours:
    case kPagePublish:
    case kPageCreate:
    case kPageEffects: return kPageExplore;
    default: return page;
  }
}

PageKind page_kind(std::uint8_t page) { return row(page).kind; }

// The two kinds for which stored_height returns null are handled first, so the dereference has a
// slot. The const_cast serves only to read through the shared lookup; nothing is written here.
float page_content_height(const App& app, std::uint8_t page) {
  switch (page_kind(page)) {
    case PageKind::Options: return app.picker_open ? kOptionsPickerHeight : kOptionsHeight;
    case PageKind::About: return kAboutHeight;
    default: return *stored_height(const_cast<App&>(app), page);
  }
}

// Ignores changes of half a point or less, so small rounding differences in a page's layout do not
// keep asking for frames. The negated comparison also turns away a NaN height, which would
// otherwise spoil the scroll range.
bool store_page_height(App& app, std::uint8_t page, float height) {
  float* slot = stored_height(app, page);
  if (!slot || !(std::fabs(height - *slot) > 0.5f)) return false;
  *slot = height;
  return true;
}

float clamp_scroll(float offset, float max_scroll) { return std::min(std::max(offset, 0.0f), max_scroll); }

ScrollBar scroll_bar(float h, float offset, float t) {
  ScrollBar b;
  b.max_scroll = std::max(h - pa::kVisible, 0.0f);
  // The thumb takes the visible share of the content: at a height of twice kVisible it is half the
  // track, unless kMinThumb is larger. A page that has not reported yet has height 0; it gets a
  // full-length thumb with no travel instead of a division by zero.
  b.thumb_height = h > 0 ? std::clamp(pa::kTrackLength * pa::kVisible / h, pa::kMinThumb, pa::kTrackLength)
                         : pa::kTrackLength;
  b.free = pa::kTrackLength - b.thumb_height;
  b.thumb_top = pa::kTrackTop + (b.max_scroll > 0 ? offset / b.max_scroll * b.free : 0);
  b.x0 = pa::kBarRight - (5 + 4 * t);
  return b;
}

float track_click(float offset, float y, const ScrollBar& bar) {
  if (y < bar.thumb_top) return clamp_scroll(offset - pa::kPageStep, bar.max_scroll);
  if (y > bar.thumb_top + bar.thumb_height) return clamp_scroll(offset + pa::kPageStep, bar.max_scroll);
  return offset;
}

// Distance from the thumb's top to the pointer, kept for the whole drag so the thumb does not jump
// when grabbed. A press outside the thumb takes its middle, which centres the thumb under the
// pointer.
float drag_grab(float y, const ScrollBar& bar) {
  bool inside = y >= bar.thumb_top && y <= bar.thumb_top + bar.thumb_height;
  return inside ? y - bar.thumb_top : bar.thumb_height / 2;
}

// Maps the thumb's travel onto the scroll range: with free 400 and max_scroll 800, a thumb top 100
// points below the track's top gives 100 / 400 * 800 = 200.
float drag_offset(float y, float grab, const ScrollBar& bar) {
  if (!(bar.free > 0)) return 0;
  return std::clamp(y - grab - pa::kTrackTop, 0.0f, bar.free) / bar.free * bar.max_scroll;
}

// Notches add to what is still owed, so quick turns pile up and opposite turns cancel out.
void SmoothWheel::add_notches(float notches) { remaining_ += notches * kWheelPointsPerNotch; }

// Pays out an exponential share of the remainder, so the speed hardly depends on the frame rate.
// One notch at 60 frames a second: 50 * (1 - exp(-0.0167 / 0.03)) is about 21.3, leaving 28.7 for
// later frames.
float SmoothWheel::take(double now) {
  // The first call has no earlier time and assumes one 60 Hz frame; the clamp covers a clock that
  // steps back and a long pause.
  double dt = last_ ? std::clamp(now - *last_, 0.0, 0.25) : 1.0 / 60;
  last_ = now;
  if (remaining_ == 0) return 0;
  float step = remaining_ * float(1 - std::exp(-dt / kWheelTau));
  // The decay alone would trail on in ever smaller steps. Once less than half a point would be
  // left, the rest goes at once, which ends the repaint requests.
  if (std::fabs(remaining_ - step) < 0.5f) step = remaining_;
  remaining_ -= step;
  return step;
}

// While this holds, the page area ignores the wheel, the bar and the tabs. The report notice
// counts only once start-up is done, or earlier when TAMBERLUNE_NO_SPLASH is set.
bool page_input_blocked(const App& app) {
  const WorkSnapshot& s = app.snapshot;
  bool dialog = s.classic_launch || s.modal_message || app.window_fix_request;
  bool splash = !app.splash.no_splash && app.splash.splash_shown_at.has_value();
  bool report_notice = app.report_notice && !dialog && !app.whats_new && !app.report_form &&
                       (s.startup_done || env_is_set("TAMBERLUNE_NO_SPLASH"));
  return dialog || app.whats_new || app.license_open || app.report_form || app.clips.player_open || splash ||
         report_notice;
}

// The order matters: the offset is settled before the page draws, the bar comes after the page,
// and the header is painted last so that it lies over scrolled content. A move of the bar
// therefore reaches the page a frame later and requests a repaint.
void draw_page_area(App& app, Gui& gui, const Theme& theme, std::uint8_t page, double now) {
  const std::size_t slot = page < kPageCount ? page : kPageOptions;
  float& offset = app.scroll[slot];
  const bool blocked = page_input_blocked(app);

  // 1-2. Height and the pending scroll.
  float h = page_content_height(app, page);
  // Taken once and not checked here; the clamp in step 4 brings it into range.
  if (auto p = std::exchange(app.pending_scroll, std::nullopt)) offset = *p;

  ImGui::SetNextWindowPos(ImVec2(pa::kLeft, pa::kTop));
  ImGui::SetNextWindowSize(ImVec2(pa::kRight - pa::kLeft, pa::kBottom - pa::kTop));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::BeginChild("page-area", ImVec2(pa::kRight - pa::kLeft, pa::kBottom - pa::kTop), false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                        ImGuiWindowFlags_NoBackground);
  ImGui::PopStyleVar();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const bool hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) && !blocked;

  // 3. Wheel, smoothed; never under an overlay or while the thumb is dragged.
  ImGuiIO& io = ImGui::GetIO();
  if (hovered && !app.scrollbar_drag && !app.license_open && !app.whats_new && io.MouseWheel != 0)
    app.page_wheel.add_notches(io.MouseWheel);
  // A fresh SmoothWheel drops the unpaid remainder, so the page does not glide on when the overlay
  // closes or the drag ends.
  if (blocked || app.scrollbar_drag) app.page_wheel = SmoothWheel{};
  if (float dy = app.page_wheel.take(now); dy != 0) {
    // ImGui reports an upward turn as positive, and scrolling up means a smaller offset.
    offset -= dy;
    gui.request_repaint_after(0);
  }

  // 4. Clamp.
  ScrollBar bar = scroll_bar(h, offset, 0);
  offset = clamp_scroll(offset, bar.max_scroll);

  // 5. The page, clipped to the area.
  dl->PushClipRect(ImVec2(pa::kLeft, pa::kTop), ImVec2(pa::kRight, pa::kBottom), true);
  PageView view{dl, -offset, page, now};
  float returned = page_function(page_kind(page))(app, gui, theme, view);
  if (store_page_height(app, page, returned)) gui.request_repaint_after(0);

  // 6. Scroll bar.
  if (bar.max_scroll >= 1) {
    if (offset < bar.max_scroll - 1)
      fill_vertical(dl, ImVec2(pa::kLeft, 656), ImVec2(1046, pa::kBottom), kClear, theme.bg);
    ImGui::SetCursorScreenPos(ImVec2(pa::kHitLeft, pa::kTrackTop));
    ImGui::PushID("sbar");
    ImGui::PushID(int(slot));
    ImGui::InvisibleButton("hit", ImVec2(pa::kRight - pa::kHitLeft, pa::kTrackBottom - pa::kTrackTop));
    ImGui::PopID();
    ImGui::PopID();
    const bool sbar_hover = ImGui::IsItemHovered() && !blocked;
    const bool active = ImGui::IsItemActive() && !blocked;
    float t = app.sbar_hover[slot].update(sbar_hover || active, now);
    if (app.sbar_hover[slot].moving(now)) gui.request_repaint_after(0);
    bar = scroll_bar(h, offset, t);
    const float y = io.MousePos.y;
    const bool released = ImGui::IsItemDeactivated();
    // Until the pointer has moved 2 points the press still counts as a click. The grab is measured
    // from where the button went down, not from where the pointer has got to.
    if (active && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 2.0f) && !app.scrollbar_drag)
      app.scrollbar_drag = drag_grab(io.MouseClickedPos[0].y, bar);
    // The frame of the release still follows the pointer: its last move may
    // come with the release.
    if (app.scrollbar_drag && (active || released)) {
      float next = drag_offset(y, *app.scrollbar_drag, bar);
      if (std::fabs(next - offset) > 0.01f) {
        offset = clamp_scroll(next, bar.max_scroll);
        gui.request_repaint_after(0);
      }
    }
    if (released) {
      if (!app.scrollbar_drag && !blocked && sbar_hover) {
        offset = track_click(offset, io.MouseClickedPos[0].y, bar);
        gui.request_repaint_after(0);
      }
      app.scrollbar_drag.reset();
    }
    // The drag or click may have moved the offset, so the thumb is placed afresh before painting.
    bar = scroll_bar(h, offset, t);
    Color track = mix_rgba(theme.line, mix_rgb(theme.accent_live, 0.25f, theme.line), t);
    Color thumb = mix_rgba(mix_rgb(theme.accent_live, 0.85f, theme.line), scale_rgb(theme.accent_live, 1.15f), t);
    fill(dl, ImVec2(bar.x0, pa::kTrackTop), ImVec2(pa::kBarRight, pa::kTrackBottom), track);
    fill(dl, ImVec2(bar.x0, bar.thumb_top), ImVec2(pa::kBarRight, bar.thumb_top + bar.thumb_height), thumb);
  } else {
    // Content that shrinks in mid-drag takes the bar away; a drag left set would keep the wheel
    // disabled.
    app.scrollbar_drag.reset();
  }

  // 7. Header band: content scrolled under the header fades out.
  const float band_solid = pa::kTop + 0.86f * 80;
  // Solid for 68.8 points, then fading out down to 167. Both parts stop at kHitLeft, which leaves
  // the scroll bar's strip uncovered.
  fill(dl, ImVec2(pa::kLeft, pa::kTop), ImVec2(pa::kHitLeft, band_solid), theme.bg);
  fill_vertical(dl, ImVec2(pa::kLeft, band_solid), ImVec2(pa::kHitLeft, 167), theme.bg, kClear);

  // 8-9. Title with its drop shadow, subtitle right-aligned on its baseline.
  const PageInfo info = page_info(page);
  constexpr float kTitleSize = 36.04f, kSubtitleSize = 13.12f;
  paint_text_at(dl, ImVec2(222, 110), info.title, kTitleSize, Color{0, 0, 0, 0x59});
  paint_text_at(dl, ImVec2(222, 107), info.title, kTitleSize, kTextColor);
  ImVec2 title = text_size(info.title, kTitleSize);
  ImVec2 sub = text_size(info.subtitle, kSubtitleSize);
  paint_text_at(dl, ImVec2(1038 - sub.x, 107 + title.y - 6 - sub.y), info.subtitle, kSubtitleSize, theme.muted);

  // 10. Tabs of the page's group.
  if (!info.tabs.empty()) {
    auto clicked = draw_tabs(dl, theme, 222 + title.x + 20, 112, info.tabs, tab_index(info.tabs, page), !blocked);
    if (clicked && info.tabs[*clicked].page != page) {
      // This call finishes with the old page number; the new page shows from the next frame.
      go_to_page(app, info.tabs[*clicked].page);
      gui.request_repaint_after(0);
    }
  }
  dl->PopClipRect();
  ImGui::EndChild();
}

// Opening the news page for the first time records the version as seen and saves at once; the flag
// keeps later visits from saving again. The upcoming tab does not count as a visit.
void go_to_page(App& app, std::uint8_t page) {
  app.page = page;
  if (page == kPageNews && !app.news_seen_current) {
    app.news_seen_current = true;
    set_setting(app.settings, "news_seen", first_new_release_version(*app.snapshot.changelog));
    save_settings(app.settings);
  }
}

void show_toast(App& app, double now, std::string_view text) { app.toast = Toast{std::string(text), now}; }

}  // namespace tl
