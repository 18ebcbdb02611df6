#pragma once
// Page 7's list: the published colours as a grid of cards with search,
// sort, legend filter and paging.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/explore_bar.h"
#include "gfx/geometry.h"

namespace tl {

struct App;
class Gui;
struct Theme;
struct PageView;

inline constexpr std::int64_t kNewFor = 259200;  // 3 days

// "{sort}|{legend}|{trimmed search}|{page}"
std::string list_query_key(std::size_t sort, std::int64_t legend, std::string_view search, std::uint64_t page);
// Card i's rectangle under the header's bottom y.
Rect card_rect(std::size_t i, float y);
// The grid's height for n items.
float grid_height(std::size_t n);
// The "NOVA" badge: approved less than 3 days ago.
bool is_new_item(std::int64_t approved, std::int64_t now_unix);
// The empty reply's text.
const char* empty_list_text(std::string_view search, std::int64_t legend);
// The paging row, from the reply's "pages".
Paging list_paging(const nlohmann::json& reply, std::uint64_t page);

float draw_explore_list(App& app, Gui& gui, const Theme& theme, const PageView& view, float y0);

}  // namespace tl
