#pragma once
// The page area: every page but the play page is drawn into (200, 87)-(1060,
// 700) with its own scroll offset, wheel and scroll-bar scrolling, the
// header band with title and subtitle, and its group's tabs.
//
// Page contract. A page function gets the App, the GUI, the Theme and a
// PageView. It lays its content out in window coordinates as if unscrolled
// (content from y 171), adds view.y_offset (the negated scroll offset) when
// it paints, and returns its content height: the largest scroll offset is
// that height − 613. Pages paint through view.painter, clipped to the page
// rectangle on the normal layer, and take input through the widget kit with
// view.ui, so an overlay above the page takes the input it covers.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "gfx/theme.h"

struct ImGuiContext;

namespace tl {

struct App;
class Gui;
class Painter;

// The pages, by the number the launcher has always given them.
enum class Page : std::uint8_t {
  play = 0, news, upcoming, clips, options, about, credits, explore, my_colours, publish, create, hours, effects
};
inline constexpr std::size_t kPageCount = 13;

struct PageView {
  ImGuiContext& ui;
  const Painter& painter;  // clipped to the page rectangle, normal layer
  float y_offset;          // add to content y: the scroll offset, negated
  Page page;
  double now;           // frame time, seconds
};
using PageFn = float (*)(App& app, Gui& gui, const Theme& theme, const PageView& view);

// Geometry of the area, in window points.
namespace page_area {
inline constexpr float kLeft = 200, kTop = 87, kRight = 1060, kBottom = 700;
inline constexpr float kVisible = 613;         // 700 − 87
inline constexpr float kContentTop = 171;      // where a page's content starts, unscrolled
inline constexpr float kTrackTop = 159, kTrackBottom = 690, kTrackLength = 531;
inline constexpr float kHitLeft = 1044;        // scroll-bar hit area x 1044..1060
inline constexpr float kBarRight = 1056;
inline constexpr float kPageStep = 521.05f;    // 0.85 × 613
inline constexpr float kMinThumb = 40;

// The content column every page lays out in (the play page too): cards span
// its edges, their texts and buttons sit kInset inside them.
inline constexpr float kColumnLeft = 222, kColumnRight = 1038;
inline constexpr float kColumnWidth = kColumnRight - kColumnLeft;  // 816
inline constexpr float kInset = 15;
inline constexpr float kInnerLeft = kColumnLeft + kInset;    // 237
inline constexpr float kInnerRight = kColumnRight - kInset;  // 1023

// Rows of the header band above the content.
inline constexpr float kTitleTop = 107;      // the page title's top; its shadow 3 points below
inline constexpr float kTitleShadow = 3;
inline constexpr float kTabsTop = 112;       // the group's tabs, 20 right of the title
inline constexpr float kTabsGap = 20;
inline constexpr float kBandBottom = 167;    // content scrolled above this fades under the band
}  // namespace page_area

struct PageTab {
  Page page;
  std::string_view label;
};

// Title, subtitle and tab group of a page; above 12 reads as the options page.
struct PageInfo {
  std::string_view title;
  std::string_view subtitle;
  std::span<const PageTab> tabs;  // empty: no tab row
};
PageInfo page_info(Page page);

// The tab of the page in its group (0 when it is in none).
std::size_t tab_index(std::span<const PageTab> tabs, Page page);

// The rail entry a page belongs to: 2 → 1, 6 → 5, 8, 9, 10 and 12 → 7, else itself.
Page rail_parent(Page page);

// Which drawing a page number gets.
enum class PageKind { News, Upcoming, Clips, Options, About, Credits, Community, Hours, Effects };
PageKind page_kind(Page page);  // 0 is drawn by the play page, not here

// The content height the area scrolls a page by: its stored height from the
// previous frame, or its fixed value.
float page_content_height(const App& app, Page page);
// Stores a page's new height when it differs by more than 0.5; true then.
bool store_page_height(App& app, Page page, float height);

// The scroll bar of one frame.
struct ScrollBar {
  float max_scroll;  // max(h − 613, 0)
  float thumb_height, free, thumb_top;
  float x0;          // left edge: the bar widens from 5 to 9 points toward the left
};
ScrollBar scroll_bar(float content_height, float offset, float hover_t);
float clamp_scroll(float offset, float max_scroll);
// A primary click on the track outside the thumb: one page step toward y.
float track_click(float offset, float y, const ScrollBar& bar);
// The pointer's offset inside the thumb when a drag starts at y.
float drag_grab(float y, const ScrollBar& bar);
// The offset for a drag at y with that grab.
float drag_offset(float y, float grab, const ScrollBar& bar);

// The wheel, smoothed: each notch adds its points to what is still to go,
// and every frame moves a share of the rest (most of it within 0.1 s).
class SmoothWheel {
public:
  void add_notches(float notches);  // positive: content moves down (scroll up)
  float take(double now);           // points to add to the offset's decrease this frame
  bool moving() const { return remaining_ != 0; }

private:
  float remaining_ = 0;
  std::optional<double> last_;
};

// An overlay that takes the page's input is open: a dialog, the what's-new
// or licence view, the splash, the report notice or form, the clip player.
bool page_input_blocked(const App& app);

// Draws the page area of the current page on the App's canvas; returns the
// page of a header tab that was clicked. Window thread.
std::optional<Page> draw_page_area(App& app, Gui& gui, const Theme& theme, Page page, double now);

// Makes the page current; the first visit to the released news marks them seen.
void go_to_page(App& app, Page page);

// Replaces the toast with the text, shown from now (seconds).
void show_toast(App& app, double now, std::string_view text);

}  // namespace tl
