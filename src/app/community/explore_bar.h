#pragma once
// The search-and-sort row and the pager that the community colours and the
// dash effects lists share, and the rule that holds a search query back
// while the player is still typing.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "gfx/geometry.h"
#include "gfx/theme.h"

struct ImGuiContext;

namespace tl {

class Painter;

inline constexpr double kSearchPause = 0.45;   // s without typing before a search query
inline constexpr double kSearchPoll = 0.12;    // s between repaints while it waits

// Whether the key's query starts now, or waits (a repaint in kSearchPoll)
// for the typing to pause.
enum class QueryStep { none, start, wait };
QueryStep query_step(const std::string& key, const std::string& last_key, double now, double search_edited_at);

// Where a list puts its search field and draws its magnifier. The field runs
// from the column's left edge to field_right; the sort chooser follows it.
struct SearchBarLayout {
  float field_right;
  float glass_y;      // the magnifier's centre, below the row's top
  float glass_reach;  // its handle runs from 3.6 to this far right and down of the centre
};

// The header row at y: the search field (id "{prefix}-q", text edited in
// place) and the sort chooser (id "{prefix}-sort") right of it.
struct SearchBar {
  bool search_changed = false;
  bool sort_clicked = false;   // a segment was clicked, the selected one included
  std::size_t sort = 0;        // the clicked segment
  float sort_right = 0;        // the chooser's right edge
};
SearchBar draw_search_bar(ImGuiContext& ui, const Painter& p, const Theme& theme, std::string_view prefix,
                          const SearchBarLayout& layout, float y, std::string& search, std::string_view hint,
                          std::span<const std::string_view> sorts, std::size_t sort);

// The paging row under a list: shown, and which arrows work.
struct Paging {
  bool shown = false;
  bool prev = false, next = false;
  std::string text;  // "página {} de {}"
};
Paging paging_of(std::uint64_t page, std::uint64_t pages);  // shown from 2 pages

inline constexpr float kPagerHeight = 44;  // the row and the gap under it

// Draws the row at y (ids "{prefix}-prev" and "{prefix}-next"): −1 for a
// click on a working ANTERIOR, +1 on a working PRÓXIMA, else 0.
int draw_pager(ImGuiContext& ui, const Painter& p, const Theme& theme, std::string_view prefix, float y,
               const Paging& paging);

}  // namespace tl
