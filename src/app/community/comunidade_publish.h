#pragma once
// The publish form's logic: filling it from a palette, the palettes that may
// be published, the known tag words, the checks and the request body, and
// the grid of legends that the publish form and the explore filter share.
// Window thread.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/community/comunidade_cards.h"
#include "app/community/comunidade_state.h"
#include "comunidade/community.h"
#include "core/result.h"
#include "gfx/theme.h"

struct ImGuiContext;

namespace tl {

class Painter;


inline constexpr const char* kNameTooShort = "Dê um nome para a cor (2 a 32 letras).";
inline constexpr const char* kChooseLegend = "Escolha a legend, ou TODAS AS LEGENDS.";

// Name, palette, server id and legend from the palette; description and tags stay.
void load_publish_form(CommunityUi& ui, const LocalPalette& palette);
// The palettes made here (source "criada"), in store order.
std::vector<LocalPalette> own_palettes(const std::vector<LocalPalette>& palettes);
// The known tags among the comma-separated parts (exact matches, blanks
// count), in order, at most limit of them.
std::vector<std::string> known_tags_in(std::string_view text, std::size_t limit);

// The request body for the form and that palette, or the form's error text.
Result<nlohmann::json> publish_body(const CommunityUi& ui, const LocalPalette& palette);
// Checks the form and starts the publish worker; errors go to the shared
// message. Without a token nothing happens.
void publish_palette(CommunityUi& ui, CommunityPageState& page, const CommunityEnv& env, const LocalPalette& palette);

// The legends grid: x 222..222 + width from top.
struct LegendPick {
  bool clicked = false;
  std::int64_t legend = 0;
  float height = 0;
};
struct LegendCell {
  Rect rect;
  std::int64_t id = 0;
  std::string name;
};
// Entries sorted by name (bytes; equal names keep their order), "TODAS" first with_all.
std::vector<LegendRow> legend_picker_entries(const nlohmann::json& info, bool with_all);
float legend_picker_height(std::size_t entries, std::size_t columns);
std::vector<LegendCell> legend_picker_cells(const std::vector<LegendRow>& entries, float top, float width,
                                            std::size_t columns);
LegendPick draw_legend_picker(CommunityShared& shared, ImGuiContext& ui, const Painter& p, const Theme& theme,
                              std::string_view id, float top, float width, std::size_t columns,
                              std::int64_t selected, bool with_all);

}  // namespace tl
