/*
 * Draws the search-and-sort row and the pager, and holds the small rules behind them. These
 * functions keep no state between calls: the caller owns the search text, the selected sort, the
 * page number and the time of the last edit. It acts on what comes back, and feeds query_step the
 * key of the query it last started.
 */
#include "app/community/explore_bar.h"

#include <imgui.h>

#include <fmt/format.h>

#include "app/frame/page_area.h"
#include "gfx/painter.h"
#include "gfx/text.h"
#include "gfx/widgets.h"

namespace tl {

namespace {

namespace pa = page_area;

// The row's figures, in window points.
constexpr float kRowHeight = 32;
constexpr float kFieldInset = 20;            // the text starts right of the magnifier
constexpr std::size_t kSearchLimit = 40;     // characters
constexpr float kSortGap = 12;               // between the field and the chooser
constexpr float kGlassX = pa::kColumnLeft + 16, kGlassRadius = 5, kGlassStroke = 1.6f;
constexpr float kHandleFrom = 3.6f, kHandleStroke = 1.8f;
constexpr float kPagerButton = 120;          // ANTERIOR and PRÓXIMA, each
constexpr float kPagerCentre = (pa::kColumnLeft + pa::kColumnRight) / 2;

}  // namespace

// The caller must store the key once a query starts, or every later frame answers start again.
// With an edit at 10.0 s, a new key waits at 10.3 and starts at 10.5, since 0.5 exceeds the 0.45 s
// pause.
QueryStep query_step(const std::string& key, const std::string& last_key, double now, double search_edited_at) {
  if (key == last_key) return QueryStep::none;
  return now - search_edited_at > kSearchPause ? QueryStep::start : QueryStep::wait;
}

SearchBar draw_search_bar(ImGuiContext& ui, const Painter& p, const Theme& theme, std::string_view prefix,
                          const SearchBarLayout& layout, float y, std::string& search, std::string_view hint,
                          std::span<const std::string_view> sorts, std::size_t sort) {
  SearchBar out;
  // text_field edits the string in place, so a change shows only against a copy taken first.
  const std::string before = search;
  text_field(ui, p, theme, fmt::format("{}-q", prefix), {{pa::kColumnLeft, y}, {layout.field_right, y + kRowHeight}},
             kFieldInset, search, kSearchLimit, false, hint);
  out.search_changed = search != before;
  {
    Painter::Draw d(p);
    const ImVec2 c{kGlassX, y + layout.glass_y};
    d->AddCircle(c, kGlassRadius, p.tint(theme.muted).packed(), 16, kGlassStroke);
    d->AddLine({c.x + kHandleFrom, c.y + kHandleFrom}, {c.x + layout.glass_reach, c.y + layout.glass_reach},
               p.tint(theme.muted).packed(), kHandleStroke);
  }
  const float x = layout.field_right + kSortGap;
  const SegmentedChoice chosen =
      segmented_chooser(ui, p, theme, fmt::format("{}-sort", prefix), x, y + 1, sorts, sort, true, false);
  out.sort_clicked = chosen.clicked;
  out.sort = chosen.index;
  out.sort_right = x + chosen.width;
  return out;
}

// page counts from 0 but the text counts from 1: page 0 of 3 reads "página 1 de 3" with only next
// working.
Paging paging_of(std::uint64_t page, std::uint64_t pages) {
  if (pages <= 1) return {};
  return {true, page > 0, page + 1 < pages, fmt::format("página {} de {}", page + 1, pages)};
}

// Doesn't look at paging.shown, so the caller decides whether to draw the row. A click on an arrow
// that doesn't work is dropped by the second half of each condition.
int draw_pager(ImGuiContext& ui, const Painter& p, const Theme& theme, std::string_view prefix, float y,
               const Paging& paging) {
  paint_text(p, {kPagerCentre, y + kRowHeight / 2}, {Anchor::hcenter, Anchor::vcenter}, paging.text,
             TextWeight::w700, 12.8f, theme.muted, 0);
  int step = 0;
  if (accent_button(ui, p, theme, fmt::format("{}-prev", prefix),
                    {{pa::kColumnLeft, y}, {pa::kColumnLeft + kPagerButton, y + kRowHeight}}, "ANTERIOR",
                    paging.prev ? ButtonVariant::secondary : ButtonVariant::inactive) &&
      paging.prev)
    step = -1;
  if (accent_button(ui, p, theme, fmt::format("{}-next", prefix),
                    {{pa::kColumnRight - kPagerButton, y}, {pa::kColumnRight, y + kRowHeight}}, "PRÓXIMA",
                    paging.next ? ButtonVariant::secondary : ButtonVariant::inactive) &&
      paging.next)
    step = 1;
  return step;
}

}  // namespace tl
