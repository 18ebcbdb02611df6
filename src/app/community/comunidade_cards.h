#pragma once
// What every community page shares: the card backgrounds (preview image or
// the faceted gem drawn from the palette's own colours), the ground shadow,
// the tag chip, the publish form's numbered headings, and the Brazilian
// number, count and date texts with the item and legend lookups behind the
// previews. Stateless; window thread (the lookups take the shared lock only
// to copy one value).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "comunidade/community.h"
#include "comunidade/palette.h"
#include "gfx/color.h"
#include "gfx/fonts.h"
#include "gfx/geometry.h"
#include "gfx/texture.h"
#include "gfx/theme.h"
#include "skins/index.h"

namespace tl {

class Painter;

// A picture for a card: the texture and its pixel size.
struct CardImage {
  TextureId texture = nullptr;
  float width = 0, height = 0;
};

// ---- Texts ----

// 999, "1 mil", "1,9 mil", "2,5 mi": cut (never rounded up) to one decimal.
std::string format_compact_count(std::int64_t n);
// "1 download", "0 downloads", the number through the formatter.
std::string format_count_noun(std::uint64_t n, std::string_view singular, std::string_view plural,
                              const std::function<std::string(std::int64_t)>& number);
// "14 nov 2023": the day in Brasília time (UTC−3, no daylight saving).
std::string format_date_brt(std::int64_t unix_seconds);
// "1.234.567", "-1.500".
std::string group_thousands(std::int64_t n);
// "{KB} KB" of a file size: raised to the next whole KB, 0 bytes counting as 1.
std::uint64_t size_in_kb(std::uint64_t bytes);

// ---- Lookups ----

// (legend, skin) to show an item on: its own legend, else one picked from its id.
std::optional<std::pair<std::int64_t, std::int64_t>> item_legend_id(const std::vector<SkinRow>& catalog,
                                                                     const nlohmann::json& item);
// The LEGEND (step_the_legend) or SKIN arrows: the next or previous entry, wrapping.
std::pair<std::int64_t, std::int64_t> step_legend(const std::vector<SkinRow>& catalog, std::int64_t legend,
                                                  std::int64_t skin, bool step_the_legend, int step);
// "TODAS" for 0, the info reply's name, else "#{id}".
std::string legend_name_from_info(CommunityShared& shared, std::int64_t legend);

struct LegendRow {
  std::int64_t id = 0;
  std::string name;
};
// The usable rows of the info reply's "legends" in reply order: an integer
// id, a text name, and not the one named "RANDOM".
std::vector<LegendRow> legend_rows(const nlohmann::json& info);
// The item's "previews" when it is a cached item with a non-negative integer there, else 0.
std::uint64_t item_preview_count(CommunityShared& shared, std::int64_t id);

// A JSON member as a signed 64-bit integer, or the fallback.
std::int64_t json_i64(const nlohmann::json& object, const char* key, std::int64_t fallback = 0);
// A JSON member as text, or "".
std::string json_text(const nlohmann::json& object, const char* key);

// ---- Painters ----

// The gem's box in a card without an image, and the shadow radius under it.
struct GemPlace {
  Rect box;
  float shadow_r = 0;
};
GemPlace gem_place(const Rect& card);

void draw_step_heading(const Painter& p, float top, std::uint64_t step, std::string_view label, const Theme& theme);
void draw_palette_card(const Painter& p, const Rect& r, const PaletteColours& colours,
                       const std::optional<CardImage>& image, Color card, Color bottom);
void draw_image_card(const Painter& p, const Rect& r, std::uint32_t tint, const std::optional<CardImage>& image,
                     Color card, Color bottom);
// Where draw_image_card puts an image of that size.
Rect image_card_place(const Rect& r, float w, float h);
void draw_palette_figure(const Painter& p, const Rect& r, const PaletteColours& colours);
void paint_card_shadow(const Painter& p, float x, float y, float r);
// Two runs on one line from its top-left corner (a run's trailing blanks keep their width).
Rect paint_two_runs(const Painter& p, ImVec2 at, std::string_view a, TextWeight wa, Color ca, std::string_view b,
                    TextWeight wb, Color cb, float size, float spacing);
// The chip's width (text + 16); it is 22 high.
float draw_chip(const Painter& p, float x, float y, std::string_view text, Color text_color, Color fill);

// Shared colours of the community pages.
inline constexpr Color kInk = rgb(0x0B0918);
inline constexpr Color kBlack160{0, 0, 0, 160};

}  // namespace tl
