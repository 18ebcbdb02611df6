#pragma once
// Page 7's list: the published colours as a grid of cards with search,
// sort, legend filter and paging.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "gfx/geometry.h"

namespace tl {

struct App;
class Gui;
struct Theme;
struct PageView;

inline constexpr double kSearchPause = 0.45;  // s without typing before a search query
inline constexpr std::int64_t kNewFor = 259200;  // 3 days

// "{sort}|{legend}|{trimmed search}|{page}"
std::string list_query_key(std::size_t sort, std::int64_t legend, std::string_view search, std::uint64_t page);
// Whether the key's query starts now, or waits (a repaint in 120 ms) for the typing to pause.
enum class QueryStep { none, start, wait };
QueryStep query_step(const std::string& key, const std::string& last_key, double now, double search_edited_at);
// Card i's rectangle under the header's bottom y.
Rect card_rect(std::size_t i, float y);
// The grid's height for n items.
float grid_height(std::size_t n);
// The "NOVA" badge: approved less than 3 days ago.
bool is_new_item(std::int64_t approved, std::int64_t now_unix);
// The empty reply's text.
const char* empty_list_text(std::string_view search, std::int64_t legend);
// The paging row: shown, and which arrows work.
struct Paging {
  bool shown = false;
  bool prev = false, next = false;
  std::string text;
};
Paging list_paging(const nlohmann::json& reply, std::uint64_t page);

float draw_explore_list(App& app, Gui& gui, const Theme& theme, const PageView& view, float y0);

}  // namespace tl
