#pragma once
// The editor's preview box (x 222..454, 372 high): a skin of the game
// recoloured live with the palette being edited, with LEGEND and SKIN
// choosers and tone picking by click; else a flat preview of the palette.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "comunidade/community.h"
#include "comunidade/palette.h"
#include "gfx/color.h"
#include "gfx/geometry.h"
#include "skins/index.h"
#include "skins/skin_file.h"

namespace tl {

struct App;
class Gui;
class Painter;
struct Theme;
struct PageView;

// The skins index of the inspected game file (none without one).
std::shared_ptr<const SkinsIndex> current_skins_index(const App& app);

// The (legend, skin) to show: the stored choice while its skin is in the
// index, else the editor's legend, else BÖDVAR (or BODVAR), else the first legend.
std::optional<std::pair<std::int64_t, std::int64_t>> live_preview_choice(
    const std::vector<SkinRow>& rows, const std::optional<std::pair<std::int64_t, std::int64_t>>& stored,
    std::int64_t editor_legend);

// Where the image lies in the box of top t: draw_image_card's place in (222, t)-(454, t + 298).
Rect live_image_place(float t, const DecodedSkin& skin);
// The palette slot (1..30) under a point of the image: an opaque pixel whose
// first layer names a slot with a weight above 95; none otherwise.
std::optional<std::size_t> tone_under(const DecodedSkin& skin, const Rect& place, ImVec2 point);

// A skin recoloured for a card or the detail view (the frame's budget applies).
TextureHandle recoloured_preview(App& app, const Gui& gui, const SkinsIndex& index, std::int64_t skin,
                                 const PaletteColours& colours, double now);

void draw_live_preview(App& app, Gui& gui, const Theme& theme, const PageView& view, float t);
void draw_editor_preview(const Painter& p, Color muted, const Rect& r, const PaletteColours& colours);

}  // namespace tl
